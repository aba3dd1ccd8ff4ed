// Choosing and starting the display backend that shows the program's top-level windows.
#pragma once

#include <string>

namespace lumiro::display {

enum class DisplayKind {
    Headless,  // shows nothing; input is injected and windows are read back as pictures (tests)
    Sdl,       // one borderless SDL window per visible top-level window
};

// Starts the backend the environment asks for: LUMIRO_DISPLAY=headless or =sdl; when it is unset,
// SDL on the display the session has. Installs it as the window system's display sink. Returns
// false with a message for the user when no display can be opened (SDL's silent fall-back to an
// off-screen driver counts as no display). Call once, before the first window is shown.
bool StartDisplay(std::string* error);
bool StartDisplay(DisplayKind kind, std::string* error);
// Removes the sink and closes the backend's windows. Safe to call when none was started.
void StopDisplay();

// Calls `shown` once, on the SDL backend's thread, right after the next picture of a window that
// the window system hands the display from now on has reached the display server (the start-up
// figures' "first frame on the screen"). A later call replaces a callback not yet made. The
// headless backend shows nothing and never calls it.
using FrameShownCallback = void (*)();
void CallWhenNextFrameShown(FrameShownCallback shown);

// For a program's main(): StartDisplay, and on failure prints "PROGRAM: MESSAGE" to standard error.
bool StartDisplayOrExplain(const char* program);

}  // namespace lumiro::display
