/* The capture helper's request reader and sending rules (see capture_rules.h). */
#include "platform/capture_helper/capture_rules.h"

#include <string.h>

/* Judges each request from the program before the helper acts on it, writes reply headers, and
   keeps the two sending rules. capture_read_request checks the header (zero reserved bytes, a
   length equal to the bytes received, a slot below CAPTURE_SLOTS) and then the payload against its
   kind, filling *out only when every check passes. capture_note_received fills the answered table
   from received frames and capture_check_send consults it, so a unicast send to a station passes
   only after a frame from that station was noted on the same adapter. A passing send also counts
   against a one-second window capped at CAPTURE_FRAMES_PER_SECOND. */
static uint32_t read_u32_le(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static int valid_device_name(const uint8_t* name, uint32_t length) {
    if (length < 1 || length > CAPTURE_DEVICE_NAME_MAX) return 0;
    for (uint32_t i = 0; i < length; ++i) {
        /* Interface names are printable ASCII; '/' and ':' never name a capturable interface. */
        if (name[i] <= ' ' || name[i] >= 0x7f || name[i] == '/' || name[i] == ':') return 0;
    }
    return 1;
}

const char* capture_read_request(const uint8_t* bytes, size_t received, int truncated, struct capture_request* out) {
    if (bytes == NULL || out == NULL) return "no message";
    /* Truncation is refused before anything is parsed, so a partial buffer is never read as a
       message. */
    if (truncated || received > CAPTURE_MESSAGE_MAX) return "message too long";
    if (received < CAPTURE_HEADER_BYTES) return "message shorter than its header";
    if (bytes[2] != 0 || bytes[3] != 0) return "reserved header bytes are not zero";
    const uint32_t length = read_u32_le(bytes + 4);
    /* Safe to subtract because received is at least the header size here; for example, 14 bytes
       received with a header length of 6 passes. */
    if (length != received - CAPTURE_HEADER_BYTES) return "payload length does not match the message";
    /* The slot is bounded for every kind, so callers may index their slot array with it directly. */
    if (bytes[1] >= CAPTURE_SLOTS) return "no such capture slot";
    const uint8_t* payload = bytes + CAPTURE_HEADER_BYTES;
    switch (bytes[0]) {
    case CAPTURE_ASK_RIGHT:
    case CAPTURE_NEXT:
    case CAPTURE_CLOSE:
        if (length != 0) return "unexpected payload";
        break;
    case CAPTURE_OPEN:
        if (!valid_device_name(payload, length)) return "not an adapter name";
        break;
    case CAPTURE_SEND:
        if (length < CAPTURE_FRAME_MIN || length > CAPTURE_FRAME_MAX) return "frame size out of bounds";
        break;
    default:
        return "unknown request";
    }
    /* Reached only after every check, so on failure *out is left as it was. */
    out->kind = bytes[0];
    out->slot = bytes[1];
    out->payload = payload;
    out->length = length;
    return NULL;
}

size_t capture_put_header(uint8_t* message, uint8_t kind, uint8_t slot, uint32_t payload_length) {
    message[0] = kind;
    message[1] = slot;
    message[2] = 0;
    message[3] = 0;
    /* Little-endian: a 1518-byte payload is written as 0xEE, 0x05, 0, 0. */
    message[4] = (uint8_t)payload_length;
    message[5] = (uint8_t)(payload_length >> 8);
    message[6] = (uint8_t)(payload_length >> 16);
    message[7] = (uint8_t)(payload_length >> 24);
    return CAPTURE_HEADER_BYTES + (size_t)payload_length;
}

static int ethertype_is_link(const uint8_t* frame) {
    /* Bytes 12 and 13 are the EtherType, high byte first; every caller checks for at least 14
       bytes before this runs. */
    return frame[12] == (CAPTURE_ETHERTYPE >> 8) && frame[13] == (CAPTURE_ETHERTYPE & 0xff);
}

int capture_is_link_frame(const uint8_t* frame, size_t length) {
    return frame != NULL && length >= CAPTURE_FRAME_MIN && length <= CAPTURE_FRAME_MAX && ethertype_is_link(frame);
}

static int is_broadcast(const uint8_t mac[6]) {
    static const uint8_t BROADCAST[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
    return memcmp(mac, BROADCAST, 6) == 0;
}

int capture_is_for_adapter(const uint8_t* frame, size_t length, const uint8_t own_mac[6]) {
    return capture_is_link_frame(frame, length) && (memcmp(frame, own_mac, 6) == 0 || is_broadcast(frame));
}

/* The low bit of the first octet marks a group address, and broadcast is one of them. */
static int is_group(const uint8_t mac[6]) { return (mac[0] & 1) != 0; }

int capture_has_answered(const struct capture_answered* answered, int ifindex, const uint8_t mac[6]) {
    /* Clamped, so a count larger than the table never reads past its entries. */
    const unsigned count = answered->count < CAPTURE_ANSWERED_MAX ? answered->count : CAPTURE_ANSWERED_MAX;
    for (unsigned i = 0; i < count; ++i) {
        if (answered->entries[i].ifindex == ifindex && memcmp(answered->entries[i].mac, mac, 6) == 0) return 1;
    }
    return 0;
}

void capture_note_received(struct capture_answered* answered, int ifindex, const uint8_t* frame, size_t length) {
    if (!capture_is_link_frame(frame, length)) return;
    const uint8_t* source = frame + 6;
    /* Group senders and repeats are skipped, so each station on an adapter takes at most one
       entry. */
    if (is_group(source) || capture_has_answered(answered, ifindex, source)) return;
    unsigned at;
    if (answered->count < CAPTURE_ANSWERED_MAX) {
        at = answered->count++;
    } else {
        /* Once full, entries are replaced in turn: the 513th new station overwrites entry 0 and
           next becomes 1. */
        at = answered->next % CAPTURE_ANSWERED_MAX;
        answered->next = (at + 1) % CAPTURE_ANSWERED_MAX;
    }
    answered->entries[at].ifindex = ifindex;
    memcpy(answered->entries[at].mac, source, 6);
}

const char* capture_check_send(const struct capture_answered* answered, struct capture_rate* rate, int ifindex,
                               const uint8_t own_mac[6], const uint8_t* frame, size_t length, uint64_t now_ms) {
    if (frame == NULL || length < CAPTURE_FRAME_MIN || length > CAPTURE_FRAME_MAX) return "frame size out of bounds";
    if (!ethertype_is_link(frame)) return "not a link-protocol frame";
    if (memcmp(frame + 6, own_mac, 6) != 0) return "source is not the adapter's own address";
    const uint8_t* destination = frame;
    if (!is_broadcast(destination) && !capture_has_answered(answered, ifindex, destination)) {
        return "destination has not answered on this adapter";
    }
    /* The window is fixed, not sliding: frames at 0 ms and 999 ms share one window, and 1000 ms
       starts a new one. A clock earlier than the window's start also resets it. */
    if (now_ms < rate->window_start_ms || now_ms - rate->window_start_ms >= 1000) {
        rate->window_start_ms = now_ms;
        rate->sent = 0;
    }
    /* With 100 already counted in the window, the 101st frame is refused and is not counted. */
    if (rate->sent >= CAPTURE_FRAMES_PER_SECOND) return "too many frames this second";
    ++rate->sent;
    return NULL;
}
