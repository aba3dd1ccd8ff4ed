// The wizard's start-up figures for the benchmarks: when LUMIRO_STARTUP_REPORT names a file, each
// milestone appends one line "NAME MS_SINCE_START RSS_KB CPU_MS" to it (CPU_MS: processor time
// used so far, all threads). Without the variable nothing is written. It is a test setting
// (platform/os/test_settings.h says which runs take it); the file is appended to only when it is a
// regular file of this user's with no other name, never through a link at its last step.
#pragma once

// Milestones, in the order they come: "main" (main() runs: the libraries are loaded),
// "display-open", "main-window" (the rights and single-instance checks are done and the main
// window is being made), "packet-driver" (the packet driver service was registered and started),
// "pages-created" (every page exists), "intro-first-paint" (the start-up page's first paint),
// "first-frame" (that paint reached the display server; real displays only), and whatever a page
// adds.
void NoteStartupMilestone(const char* name);
// Appends "first-frame" once the picture drawn so far has reached the screen: on a real display,
// when the next frame handed to it has been sent to the display server; on the headless display
// never.
void NoteFirstFrameOnScreen();
