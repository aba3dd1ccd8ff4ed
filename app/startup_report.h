// The wizard's start-up figures for the benchmarks: when LUMIRO_STARTUP_REPORT names a file, each
// milestone appends one line "NAME MS_SINCE_START RSS_KB CPU_MS" to it (CPU_MS: processor time
// used so far, all threads). Without the variable nothing is written.
#pragma once

// Milestones: "intro-first-paint" (the start-up page's first paint), "pages-created" (every page
// exists), and whatever a page adds.
void NoteStartupMilestone(const char* name);
