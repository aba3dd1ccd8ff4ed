// The discovery command (lumiro-wizard --discover [--json]): one search over every adapter, printed.
#pragma once

#include <cstdio>

#include "adapters/adapter_inventory.h"

enum class DiscoverOutput { Table, Json };

inline constexpr int DISCOVER_EXIT_OK = 0;       // the search ran, whatever it found
inline constexpr int DISCOVER_EXIT_FAILED = 1;   // no right to capture, or the wizard had to end

// Runs the search the way the wizard does: the adapter table is built, a CUIThread searches every
// adapter while this (user-interface) thread dispatches its messages, and the result is printed to
// out. The command's main window is a message-only window: a WM_CLOSE to it (the exchange engine
// could not open an adapter) ends the command at once with a message on err.
// After the search, queues of remembered boxes found at a new address are repaired
// (printing/queue_repair.h) and each repair is listed: a line after the table, or "repaired_queues"
// in the JSON document.
int RunDiscoverCommand(DiscoverOutput output, FILE* out, FILE* err);

// The search alone, for every command that needs one: fills `adapters` as the wizard's search does.
// DISCOVER_EXIT_OK when it ran; DISCOVER_EXIT_FAILED with a message on err when it could not.
int SearchEveryAdapter(AdapterTable& adapters, FILE* out, FILE* err);
