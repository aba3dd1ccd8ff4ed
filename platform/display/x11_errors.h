// X errors that SDL's own way of working makes harmless, kept from ending the program.
#pragma once

namespace lumiro::display {

// Installs a process-wide X error handler in front of the one in place (Xlib's default prints
// the error and ends the process). It lets through, without a word, BadWindow for the requests
// that only look at or wake a window, which SDL's own way of working makes to windows that may
// vanish at any moment:
// - SDL wakes its waiting thread by sending an event to one of its windows over a second
//   connection; when that window has just been destroyed over the first one, the server answers
//   BadWindow to the send, which may come as late as SDL's closing of that connection;
// - SDL asks for a window's parent (the window manager's frame around it) and then for that
//   frame's place on the screen; the window manager destroys the frame when the window is hidden,
//   which may fall between the two questions (BadWindow to QueryTree, TranslateCoords,
//   GetWindowAttributes or GetGeometry). A question that fails leaves SDL with no answer, as
//   for a window that is gone.
// Every other error goes to the former handler. Call before SDL's video starts (SDL puts back the
// handler it found when it ends); a second call does nothing.
void TolerateVanishedWindowErrors();

}  // namespace lumiro::display
