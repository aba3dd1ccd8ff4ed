// X errors that SDL's own way of working makes harmless, kept from ending the program.
#pragma once

namespace lumiro::display {

// Installs a process-wide X error handler in front of the one in place (Xlib's default prints
// the error and ends the process). It lets through, without a word, the one error SDL provokes by
// itself: SDL wakes its waiting thread by sending an event to one of its windows over a second
// connection, and when that window has just been destroyed over the first one, the server answers
// BadWindow to the send; the error may come as late as SDL's closing of that connection. Every
// other error goes to the former handler. Call before SDL's video starts (SDL puts back the
// handler it found when it ends); a second call does nothing.
void TolerateSdlWakeupErrors();

}  // namespace lumiro::display
