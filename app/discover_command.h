// The discovery command (lumiro-wizard --discover [--json]): one search over every adapter, printed.
#pragma once

#include <cstdio>

enum class DiscoverOutput { Table, Json };

inline constexpr int DISCOVER_EXIT_OK = 0;       // the search ran, whatever it found
inline constexpr int DISCOVER_EXIT_FAILED = 1;   // no right to capture, or the wizard had to end

// Runs the search the way the wizard does: the adapter table is built, a CUIThread searches every
// adapter while this (user-interface) thread dispatches its messages, and the result is printed to
// out. The command's main window is a message-only window: a WM_CLOSE to it (the exchange engine
// could not open an adapter) ends the command at once with a message on err.
int RunDiscoverCommand(DiscoverOutput output, FILE* out, FILE* err);
