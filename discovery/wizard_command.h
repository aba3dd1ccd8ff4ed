// WizardCommand: the single entry point that prepares the link context for a search and runs the quit sequence.
#pragma once

struct LinkContext;

inline constexpr int WC_DISCOVER = 1;
inline constexpr int WC_QUIT = 3;

// WC_DISCOVER: the queue of `context` becomes the one discovery search ("CC01", enciphered); called
// on the search worker, which owns the context while it searches. WC_QUIT: the quit sequence
// (discovery/quit_sequence.h), on the user-interface thread; it needs no context. Any other code,
// or WC_DISCOVER without a context, does nothing.
void WizardCommand(int code, LinkContext* context = nullptr);
