// The quit sequence: how the wizard ends when a person asks it to.
#pragma once

// Dispatches the calling thread's messages for QUIT_PUMP_MS, re-registers the packet driver service
// (its quit form, which keeps dispatching while it waits) and destroys the application's main
// window, which ends the wizard. User-interface thread only. A search may still be running on the
// worker: the sequence leaves the link context to it (the worker ends on its own and is joined by
// the page that started it).
void RunQuitSequence();

inline constexpr unsigned QUIT_PUMP_MS = 100;
