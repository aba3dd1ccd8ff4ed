// Pictures of the pages a run passes through, for the demo and the whole-program tests: when the
// environment names a folder in LUMIRO_PAGE_SHOTS (a test setting: platform/os/test_settings.h says
// which runs take it), each page that is shown is written there as a PNG of the main window
// ("01-intro.png", ...), and its name is appended to "pages.log" in that folder. The folder must be
// this user's and writable by no one else, and nothing in it is written through a link
// (platform/os/output_files.h). Without the variable nothing is written.
#pragma once

#include "platform/core/types.h"

// Notes that `page` (a short ASCII name) has just been shown; the picture is taken a moment later
// on the user-interface thread, once the page and its pictures have painted. The picture is of the
// main window, or of `window` when given and still there then (a popup laid over the main window).
void NotePageShown(const char* page, HWND window = nullptr);
