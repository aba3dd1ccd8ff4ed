/* The capture helper's judgement of what it is asked: the request reader and the sending rules.
 * Pure functions over the caller's state (no system calls), so that they can be fuzzed and tested
 * alone. Ownership: every structure belongs to its caller. Threading: the helper is single-threaded;
 * none of this locks. */
#ifndef LUMIRO_CAPTURE_RULES_H
#define LUMIRO_CAPTURE_RULES_H

#include <stddef.h>
#include <stdint.h>

#include "platform/capture_helper/capture_wire.h"

#ifdef __cplusplus
extern "C" {
#endif

struct capture_request {
    uint8_t kind;
    uint8_t slot;
    const uint8_t* payload; /* points into the bytes read */
    uint32_t length;
};

/* Reads one message of `received` bytes (`truncated`: the packet was longer than the buffer) as a
 * request. NULL when it is one, with *out filled; else why not. A request's payload is checked
 * against its kind: an adapter name of 1 to 15 characters without '/', blanks or control
 * characters; a frame of 14 to 1514 bytes; nothing for the others. */
const char* capture_read_request(const uint8_t* bytes, size_t received, int truncated, struct capture_request* out);

/* Writes a reply's header before its payload; returns the message's whole length. */
size_t capture_put_header(uint8_t* message, uint8_t kind, uint8_t slot, uint32_t payload_length);

/* The stations that have answered: source MACs of link-protocol frames received on an adapter.
 * When full, the oldest entry gives way. */
#define CAPTURE_ANSWERED_MAX 512
struct capture_answered {
    struct {
        int ifindex;
        uint8_t mac[6];
    } entries[CAPTURE_ANSWERED_MAX];
    unsigned count;
    unsigned next; /* the slot the next new entry takes once full */
};

/* Records the sender of a frame received on the adapter, when it is a link-protocol frame from a
 * unicast address. */
void capture_note_received(struct capture_answered* answered, int ifindex, const uint8_t* frame, size_t length);
int capture_has_answered(const struct capture_answered* answered, int ifindex, const uint8_t mac[6]);

/* The sending rate: frames sent in the current one-second window. */
struct capture_rate {
    uint64_t window_start_ms;
    unsigned sent;
};

/* NULL when the frame may be sent on the adapter (ifindex, own MAC) at now_ms, and then counts it
 * against the rate; else why not, and nothing is counted. */
const char* capture_check_send(const struct capture_answered* answered, struct capture_rate* rate, int ifindex,
                               const uint8_t own_mac[6], const uint8_t* frame, size_t length, uint64_t now_ms);

/* True for a link-protocol frame of a size the helper passes on. */
int capture_is_link_frame(const uint8_t* frame, size_t length);
/* True for a link-protocol frame addressed to the adapter (own MAC) or to broadcast. */
int capture_is_for_adapter(const uint8_t* frame, size_t length, const uint8_t own_mac[6]);

#ifdef __cplusplus
}
#endif

#endif
