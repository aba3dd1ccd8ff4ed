// X errors that SDL's own way of working makes harmless, kept from ending the program.
#pragma once

namespace lumiro::display {

// Installs a process-wide X error handler in front of the one in place (Xlib's default prints
// the error and ends the process). It lets through, without a word, the one error SDL provokes by
// itself: SDL wakes its waiting thread by sending an event to one of its windows over a second
// connection, and when that window has just been destroyed over the first one, the server answers
// BadWindow to the send. Every other error goes to the former handler. Call once, on the display's
// thread, after SDL's video is up on X11.
void TolerateSdlWakeupErrors();

}  // namespace lumiro::display
