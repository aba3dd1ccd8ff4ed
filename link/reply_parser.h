// The reply parser: turns accepted answers into device records, configuration values and list files.
#pragma once

#include <cstddef>

#include "link/answer_sink.h"
#include "link/device_record.h"
#include "link/frame.h"
#include "link/key_value.h"
#include "platform/core/types.h"

struct RequestEntry;
class CWpcap;

inline constexpr std::size_t HOSTNAME_MAX_BYTES = 63;
inline constexpr DWORD AUTH_ANSWER_PAUSE_MS = 3000;
// The most one list request may write into its list file; what a device sends beyond it is dropped.
inline constexpr std::size_t LIST_FILE_MAX_BYTES = 256 * 1024;

// The reply parser of one exchange: the sink the exchange engine hands its answers to. Discovery
// answers become records of the table it is given; configuration answers change that table's chosen
// record; list answers go to their list files.
//
// The request the running exchange waits on: anyone on the segment can send an answer with the right
// sequence number, so configuration values are applied, and list data written, only while a request
// of ours to one device is outstanding and only when the answer comes from that device's MAC; during
// a search (or with no request at all) such answers count as answers and nothing of them is kept.
//
// Ownership: made by whoever runs an exchange (the search worker, for each adapter) and kept for
// that exchange; it borrows the table it fills and the link object, whose adapter MAC tells which
// answers are meant for this adapter and which keeps, for the whole process, whether any discovery
// answer has been taken yet. Threading: the thread that runs the exchange only, without locks; the
// table's readers wait until that thread has finished with it.
class ReplyParser : public AnswerSink {
public:
    ReplyParser(CWpcap& link, DeviceTable& table);
    ReplyParser(const ReplyParser&) = delete;
    ReplyParser& operator=(const ReplyParser&) = delete;

    void BeginRequest(const RequestEntry& entry, const BYTE device_mac[FRAME_MAC_LENGTH]) override;
    void EndRequest() override;
    // Hands an answer to its handler by msg_type: 1 to HandleDiscoveryAnswer, 2 to HandleAuthAnswer,
    // 3 to HandleConfigAnswer, 6 to HandleListAnswer; of other types nothing is kept.
    void DispatchAnswer(const AnswerFrame& answer) override;

    // The handlers take an answer that passed CheckAnswer; they read only its checked payload.
    void HandleDiscoveryAnswer(const AnswerFrame& frame);
    void HandleAuthAnswer(const AnswerFrame& frame);
    void HandleConfigAnswer(const AnswerFrame& frame);
    // A raw list answer (msg_type 6 with FLAG_RAW): its payload goes to WriteListData when it comes
    // from the device of the outstanding request.
    void HandleListAnswer(const AnswerFrame& frame);
    // Writes the bytes to the list file of the code ("C:\mac_list.txt" and others) when the
    // outstanding request is a list request for that file: the request's first data starts the file
    // afresh, later data is appended, and nothing beyond LIST_FILE_MAX_BYTES is written. Codes
    // without a list file, list data nobody asked for, and files that cannot be opened write nothing.
    void WriteListData(int code, const BYTE* bytes, std::size_t length);

private:
    struct OutstandingRequest {
        bool to_device = false;  // a request of ours to one device, not a search
        BYTE device_mac[FRAME_MAC_LENGTH] = {};
        const char* list_file = nullptr;  // the list file the request's code names, if any
        std::size_t list_bytes = 0;       // written into list_file for this request so far
        bool list_started = false;        // the request's first list data has started the file afresh
    };

    bool FromAskedDevice(const AnswerFrame& frame) const;

    CWpcap& m_link;
    DeviceTable& m_table;
    OutstandingRequest m_request;
};

// The list file path of a code, or nullptr.
const char* ListFileForCode(int code);

// Test seam: the pause after an authentication answer (3000 ms unless changed).
void SetAuthAnswerPause(DWORD milliseconds);
