/* The capture helper's messages: what the program and lumiro-capture say to each other over their
 * socket pair (SOCK_SEQPACKET, one message a packet). Plain C, shared by the helper and the program.
 *
 * Every message is an 8-byte header and a payload:
 *   byte 0     kind (a request below, or a reply)
 *   byte 1     slot: which of the helper's capture handles a request is about (< CAPTURE_SLOTS)
 *   bytes 2-3  zero
 *   bytes 4-7  the payload's length, little-endian; it must equal the bytes received after the header
 *
 * Requests and their replies:
 *   ASK_RIGHT  no payload            -> DONE with one byte: 1 when the helper may capture, else 0
 *   OPEN       the adapter's name    -> DONE with the adapter's 6-byte MAC, or FAILED
 *   SEND       one Ethernet frame    -> DONE, or FAILED (refused by the sending rules, or by the adapter)
 *   NEXT       no payload            -> FRAME, NOTHING (no frame within about 1 ms) or FAILED
 *   CLOSE      no payload            -> DONE
 * FAILED carries a short text (no NUL); FRAME carries the frame's length on the wire (4 bytes,
 * little-endian) and the captured bytes. */
#ifndef LUMIRO_CAPTURE_WIRE_H
#define LUMIRO_CAPTURE_WIRE_H

#define CAPTURE_HEADER_BYTES 8
#define CAPTURE_SLOTS 4
#define CAPTURE_DEVICE_NAME_MAX 15      /* IFNAMSIZ - 1 */
#define CAPTURE_FRAME_MIN 14            /* an Ethernet header */
#define CAPTURE_FRAME_MAX 1514          /* Ethernet without its check sum */
#define CAPTURE_TEXT_MAX 255
#define CAPTURE_PAYLOAD_MAX (4 + CAPTURE_FRAME_MAX)
#define CAPTURE_MESSAGE_MAX (CAPTURE_HEADER_BYTES + CAPTURE_PAYLOAD_MAX)

/* The link protocol's EtherType: the only one the helper captures or sends. */
#define CAPTURE_ETHERTYPE 0x887E
/* Frames the helper sends in any one second, whoever asks. */
#define CAPTURE_FRAMES_PER_SECOND 100
/* The socket the program hands the helper. */
#define CAPTURE_SOCKET_FD 3
/* The helper's only argument: it may only restrict (capture opens only inside the test network lab). */
#define CAPTURE_LAB_ONLY_ARGUMENT "--lab-only"

enum capture_kind {
    CAPTURE_ASK_RIGHT = 1,
    CAPTURE_OPEN = 2,
    CAPTURE_SEND = 3,
    CAPTURE_NEXT = 4,
    CAPTURE_CLOSE = 5,
    CAPTURE_DONE = 0x81,
    CAPTURE_FAILED = 0x82,
    CAPTURE_FRAME = 0x83,
    CAPTURE_NOTHING = 0x84
};

#endif
