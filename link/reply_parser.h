// The reply parser: turns accepted answers into device records, configuration values and list files.
#pragma once

#include <cstddef>

#include "link/device_record.h"
#include "link/frame.h"
#include "link/key_value.h"
#include "platform/core/types.h"

// The process-wide working table, zeroed by the discovery worker before each adapter's run.
extern DeviceTable g_deviceTable;
// False at program start; set by the first discovery answer the process handles, never reset.
extern bool answer_seen;

inline constexpr std::size_t HOSTNAME_MAX_BYTES = 63;
inline constexpr DWORD AUTH_ANSWER_PAUSE_MS = 3000;

// The handlers take an answer that passed CheckAnswer; they read only its checked payload.
void HandleDiscoveryAnswer(const AnswerFrame& frame);
void HandleAuthAnswer(const AnswerFrame& frame);
void HandleConfigAnswer(const AnswerFrame& frame);
// Appends the bytes to the list file of the code ("C:\mac_list.txt" and others); codes without a
// list file, and files that cannot be opened, write nothing.
void WriteListData(int code, const BYTE* bytes, std::size_t length);
// The list file path of a code, or nullptr.
const char* ListFileForCode(int code);

// Test seam: the pause after an authentication answer (3000 ms unless changed).
void SetAuthAnswerPause(DWORD milliseconds);
