// WizardCommand: the single entry point that prepares the link context for a search and runs the quit sequence.
#pragma once

inline constexpr int WC_DISCOVER = 1;
inline constexpr int WC_QUIT = 3;

// WC_DISCOVER: the link context's queue becomes the one discovery search ("CC01", enciphered).
// WC_QUIT: dispatches the calling thread's messages for 100 ms, empties the queue, re-registers
// the packet driver service (its quit form, which keeps dispatching while it waits) and destroys
// the application's main window, which ends the wizard. Called on the user-interface thread for
// WC_QUIT, on the discovery worker for WC_DISCOVER; does nothing without the link object.
void WizardCommand(int code);
