// The reply parser: turns accepted answers into device records, configuration values and list files.
#pragma once

#include <cstddef>

#include "link/device_record.h"
#include "link/frame.h"
#include "link/key_value.h"
#include "platform/core/types.h"

struct RequestEntry;

// The process-wide working table, zeroed by the discovery worker before each adapter's run.
extern DeviceTable g_deviceTable;
// False at program start; set by the first discovery answer the process handles, never reset.
extern bool answer_seen;

inline constexpr std::size_t HOSTNAME_MAX_BYTES = 63;
inline constexpr DWORD AUTH_ANSWER_PAUSE_MS = 3000;
// The most one list request may write into its list file; what a device sends beyond it is dropped.
inline constexpr std::size_t LIST_FILE_MAX_BYTES = 256 * 1024;

// The request the running exchange waits on. Anyone on the segment can send an answer with the
// right sequence number, so configuration values are applied, and list data written, only while a
// request of ours to one device is outstanding and only when the answer comes from that device's
// MAC; during a search (or with no request at all) such answers count as answers and nothing of
// them is kept. The exchange engine begins a request before its first frame and ends it when it
// returns; device_mac is the device the request is addressed to (the chosen record's MAC).
void BeginRequest(const RequestEntry& entry, const BYTE device_mac[FRAME_MAC_LENGTH]);
void EndRequest();

// The handlers take an answer that passed CheckAnswer; they read only its checked payload.
void HandleDiscoveryAnswer(const AnswerFrame& frame);
void HandleAuthAnswer(const AnswerFrame& frame);
void HandleConfigAnswer(const AnswerFrame& frame);
// A raw list answer (msg_type 6 with FLAG_RAW): its payload goes to WriteListData when it comes from
// the device of the outstanding request.
void HandleListAnswer(const AnswerFrame& frame);
// Writes the bytes to the list file of the code ("C:\mac_list.txt" and others) when the outstanding
// request is a list request for that file: the request's first data starts the file afresh, later
// data is appended, and nothing beyond LIST_FILE_MAX_BYTES is written. Codes without a list file,
// list data nobody asked for, and files that cannot be opened write nothing.
void WriteListData(int code, const BYTE* bytes, std::size_t length);
// The list file path of a code, or nullptr.
const char* ListFileForCode(int code);

// Test seam: the pause after an authentication answer (3000 ms unless changed).
void SetAuthAnswerPause(DWORD milliseconds);
