// The link context (adapter and request queue), its owner CWpcap, and the message-pumping wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/core/types.h"
#include "platform/mfc/object.h"

inline constexpr int LINK_MAX_ENTRIES = 30;
inline constexpr std::size_t LINK_PAYLOAD_CAPACITY = 1024;
inline constexpr std::size_t LINK_PATH_CAPACITY = 1024;
inline constexpr std::size_t LINK_DEVICE_CAPACITY = 1024;

// One request to carry over the link. Field order and widths are fixed.
struct RequestEntry {
    BYTE msg_type;
    BYTE msg_subtype;
    BYTE flags;    // initial frame flags
    BYTE command;  // request code
    std::int32_t last_sent_sequence;
    BYTE payload_bytes[LINK_PAYLOAD_CAPACITY];  // enciphered payload held in memory
    char payload_file[LINK_PATH_CAPACITY];      // payload file, used only when payload_bytes[0] is 0
    std::int32_t total_length;
    std::int32_t sent_offset;  // payload handed over in earlier turns
};

static_assert(offsetof(RequestEntry, last_sent_sequence) == 4);
static_assert(offsetof(RequestEntry, payload_bytes) == 8);
static_assert(offsetof(RequestEntry, payload_file) == 1032);
static_assert(offsetof(RequestEntry, total_length) == 2056);
static_assert(offsetof(RequestEntry, sent_offset) == 2060);
static_assert(sizeof(RequestEntry) == 2064);

// The adapter the next exchange runs on and the request queue. One block per process, owned by
// CWpcap. No lock: the discovery worker and the user-interface thread never use it at the same time
// (the user-interface thread sits in the searching popup's modal loop while the worker runs).
struct LinkContext {
    std::int32_t entry_count;
    char device[LINK_DEVICE_CAPACITY];  // capture device name of the adapter
    BYTE source_mac[6];                 // that adapter's MAC address
    RequestEntry entries[LINK_MAX_ENTRIES];
};

static_assert(offsetof(LinkContext, device) == 4);
static_assert(offsetof(LinkContext, source_mac) == 1028);
static_assert(offsetof(LinkContext, entries) == 1036);
static_assert(sizeof(LinkContext) == 1036 + 30 * 2064);

// The link object: the link context and what the link remembers for the whole process.
// Ownership: one per process, made by the start-up page (or by a command that searches) and handed
// by reference to those that run exchanges on it; constructing it allocates a zeroed LinkContext.
// Threading: no lock; the search worker uses it while the user-interface thread waits in the
// searching popup, and nobody else touches it during a search.
class CWpcap : public CObject {
public:
    CWpcap();
    ~CWpcap() override;
    CWpcap(const CWpcap&) = delete;
    CWpcap& operator=(const CWpcap&) = delete;

    LinkContext& Context() { return *m_pContext; }
    const LinkContext& Context() const { return *m_pContext; }

    // False until the first discovery answer the process takes, then true for good: from then on an
    // answer meant for another adapter's MAC is dropped (the reply parser reads and sets it).
    bool m_bAnswerSeen = false;

private:
    std::unique_ptr<LinkContext> m_pContext;
};

// Waits the given time while dispatching the calling thread's window messages: each round takes
// and dispatches everything queued, then sleeps on the queue until a message arrives or the time
// is up, so the wait costs no processor time. 0 returns at once without dispatching. A WM_QUIT met
// on the way is not dispatched but posted again when the wait ends.
void PumpMessagesFor(DWORD milliseconds);
