// Pictures of the pages a run passes through, for the demo and the whole-program tests: when the
// environment names a folder in LUMIRO_PAGE_SHOTS, each page that is shown is written there as a
// PNG of the main window ("01-intro.png", ...), and its name is appended to "pages.log" in that
// folder. Without the variable nothing is written.
#pragma once

#include "platform/core/types.h"

// Notes that `page` (a short ASCII name) has just been shown; the picture is taken a moment later
// on the user-interface thread, once the page and its pictures have painted. The picture is of the
// main window, or of `window` when given and still there then (a popup laid over the main window).
void NotePageShown(const char* page, HWND window = nullptr);
