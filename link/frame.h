// Link frames: wire constants, the one checked reader for captured bytes, the frame builder and the answer tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/core/types.h"

struct RequestEntry;

// Frame layout, the same in both directions (offsets from the first byte of the Ethernet header):
//
//   offset  width  order          field            meaning
//   0       6      wire           dst_mac          destination MAC address
//   6       6      wire           src_mac          source MAC address
//   12      2      big-endian     ether_type       always 0x887E
//   14      1      -              msg_type         MSG_* below
//   15      1      -              msg_subtype      SUB_* below
//   16      1      -              flags            FLAG_* below
//   17      1      -              command          request code (0 in a discovery request)
//   18      4      little-endian  total_length     whole payload of the request, over all fragments
//   22      4      little-endian  fragment_length  payload bytes in this frame, 0 to 1024
//   26      4      little-endian  sequence         turn number; an answer carries the turn it answers
//   30      frag   -              payload          this frame's slice of the payload
//
// Frames shorter than 60 bytes go out padded with zeros to 60; no frame check sequence is added.
// The wizard never reads total_length of an answer.

inline constexpr WORD LINK_ETHER_TYPE = 0x887E;

inline constexpr std::size_t FRAME_OFF_DST_MAC = 0;
inline constexpr std::size_t FRAME_OFF_SRC_MAC = 6;
inline constexpr std::size_t FRAME_OFF_ETHER_TYPE = 12;
inline constexpr std::size_t FRAME_OFF_MSG_TYPE = 14;
inline constexpr std::size_t FRAME_OFF_MSG_SUBTYPE = 15;
inline constexpr std::size_t FRAME_OFF_FLAGS = 16;
inline constexpr std::size_t FRAME_OFF_COMMAND = 17;
inline constexpr std::size_t FRAME_OFF_TOTAL_LENGTH = 18;
inline constexpr std::size_t FRAME_OFF_FRAGMENT_LENGTH = 22;
inline constexpr std::size_t FRAME_OFF_SEQUENCE = 26;
inline constexpr std::size_t FRAME_OFF_PAYLOAD = 30;

inline constexpr std::size_t FRAME_MAC_LENGTH = 6;
inline constexpr std::size_t FRAME_HEADER_LENGTH = FRAME_OFF_PAYLOAD;  // addresses, type and the 16-byte header
inline constexpr std::size_t FRAME_MAX_FRAGMENT = 1024;
inline constexpr std::size_t FRAME_MAX_LENGTH = FRAME_HEADER_LENGTH + FRAME_MAX_FRAGMENT;  // 1054
inline constexpr std::size_t FRAME_MIN_LENGTH = 60;
inline constexpr int FRAME_SNAPLEN = 1514;
// A captured frame from our own MAC counts as our own only from this wire length on.
inline constexpr std::size_t FRAME_OWN_MIN_WIRE_LENGTH = 64;

// Flag bits (offset 16). 0x08, 0x10 and 0x20 are neither set nor read.
inline constexpr BYTE FLAG_AUTH = 0x01;   // device: record gets auth_mark / payload carries "auth"
inline constexpr BYTE FLAG_MORE = 0x02;   // both: more payload follows in another turn
inline constexpr BYTE FLAG_RAW = 0x04;    // device: payload is raw list data, not enciphered
inline constexpr BYTE FLAG_FINAL = 0x40;  // both: closing turn / exchange complete
inline constexpr BYTE FLAG_REPLY = 0x80;  // device: the frame is an answer; the wizard never sets it

// Message types (offset 14).
inline constexpr BYTE MSG_DISCOVERY = 1;
inline constexpr BYTE MSG_AUTH = 2;
inline constexpr BYTE MSG_CONFIG = 3;
inline constexpr BYTE MSG_FIRMWARE = 4;
inline constexpr BYTE MSG_CLOSE = 5;
inline constexpr BYTE MSG_LIST = 6;

// Message subtypes (offset 15).
inline constexpr BYTE SUB_SEARCH = 1;  // broadcast search
inline constexpr BYTE SUB_ANSWER = 2;  // a device's discovery answer
inline constexpr BYTE SUB_DIRECT = 3;  // text command to the chosen device

inline constexpr BYTE BROADCAST_MAC[FRAME_MAC_LENGTH] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The one way to read captured bytes: every read names an offset and fails when the bytes are not
// all there. Nothing else indexes a captured frame.
class FrameReader {
public:
    FrameReader(const BYTE* data, std::size_t length) : m_pData(data), m_nLength(data != nullptr ? length : 0) {}

    std::size_t Length() const { return m_nLength; }
    std::optional<BYTE> U8(std::size_t offset) const;
    std::optional<WORD> BeU16(std::size_t offset) const;
    std::optional<DWORD> LeU32(std::size_t offset) const;
    // Copies count bytes; false (and nothing copied) when they are not all captured.
    bool Bytes(std::size_t offset, std::size_t count, BYTE* out) const;
    // Up to max_count bytes from offset: fewer (possibly none) when the capture ends earlier.
    std::span<const BYTE> Slice(std::size_t offset, std::size_t max_count) const;

private:
    bool Has(std::size_t offset, std::size_t count) const { return offset <= m_nLength && count <= m_nLength - offset; }

    const BYTE* m_pData;
    std::size_t m_nLength;
};

// One frame being built for sending: up to 1054 bytes, of which Length() go on the wire. The header
// fields are written through the setters only; bytes after the payload up to 60 are always zero.
class LinkFrame {
public:
    LinkFrame();  // all zero except ether_type 0x887E

    void SetDestination(const BYTE mac[FRAME_MAC_LENGTH]);
    void SetSource(const BYTE mac[FRAME_MAC_LENGTH]);
    void SetMsgType(BYTE value);
    void SetMsgSubtype(BYTE value);
    void SetFlags(BYTE value);
    void AddFlags(BYTE bits) { SetFlags(static_cast<BYTE>(Flags() | bits)); }
    void ClearFlags(BYTE bits) { SetFlags(static_cast<BYTE>(Flags() & ~bits)); }
    void SetCommand(BYTE value);
    void SetTotalLength(std::int32_t value);
    void SetSequence(DWORD value);
    // Writes the field as given, even beyond 1024 (Length() and Payload() still stop at 1024); for
    // simulated devices that send odd frames.
    void SetFragmentLength(DWORD value);

    BYTE MsgType() const { return m_bytes[FRAME_OFF_MSG_TYPE]; }
    BYTE MsgSubtype() const { return m_bytes[FRAME_OFF_MSG_SUBTYPE]; }
    BYTE Flags() const { return m_bytes[FRAME_OFF_FLAGS]; }
    BYTE Command() const { return m_bytes[FRAME_OFF_COMMAND]; }
    std::int32_t TotalLength() const;
    DWORD FragmentLength() const;
    DWORD Sequence() const;

    // Starts a turn: from the payload not yet sent (total_length - sent_offset, never below 0) sets
    // fragment_length (at most 1024) and FLAG_MORE (set when more than 1024 bytes are left), and
    // zeroes the payload area. Returns fragment_length.
    DWORD PlanTurn(std::int32_t total_length, std::int32_t sent_offset);
    // The fragment_length bytes of payload, to be filled by the caller after PlanTurn.
    std::span<BYTE> Payload();
    // Sets the payload to these bytes (at most 1024; fragment_length follows) with zeros after it.
    void SetPayload(std::span<const BYTE> bytes);

    const BYTE* Data() const { return m_bytes; }
    // Bytes that go on the wire: 30 + fragment_length, at least 60.
    std::size_t Length() const;

private:
    void PutLe32(std::size_t offset, DWORD value);
    DWORD GetLe32(std::size_t offset) const;

    BYTE m_bytes[FRAME_MAX_LENGTH];
};

// The header of a wizard frame from a request entry: source = our adapter's MAC; destination =
// broadcast for msg_type 1 unless the subtype is SUB_DIRECT, else the chosen device's MAC; type,
// subtype, flags, command and total_length from the entry; sequence 1; no payload planned yet.
LinkFrame BuildWizardFrame(const RequestEntry& entry, const BYTE source_mac[FRAME_MAC_LENGTH],
                           const BYTE chosen_device_mac[FRAME_MAC_LENGTH]);

// A captured frame that passed the answer tests. payload points into the captured bytes and holds
// exactly fragment_length bytes: the frame's field limited to what was captured after the header
// and to 1024. The view is valid only as long as the captured bytes are.
struct AnswerFrame {
    BYTE dst_mac[FRAME_MAC_LENGTH];
    BYTE src_mac[FRAME_MAC_LENGTH];
    WORD ether_type;
    BYTE msg_type;
    BYTE msg_subtype;
    BYTE flags;
    BYTE command;
    DWORD sequence;
    DWORD fragment_length;
    std::span<const BYTE> payload;
};

// Why a captured frame is or is not an answer; the tests run in this order and the first failure counts.
enum class AnswerCheck {
    Answer,
    OwnFrame,        // >= 64 wire bytes from our own MAC
    NotReply,        // no FLAG_REPLY
    WrongSequence,   // not the current turn's sequence
    WrongEtherType,  // not 0x887E
    Truncated,       // a field a test needs (or the 30-byte header) was not captured
};

// Runs the four answer tests on a captured frame (captured_length bytes at bytes; wire_length as the
// capture header reports it). On Answer, *out (if given) holds the checked view.
AnswerCheck CheckAnswer(const BYTE* bytes, std::size_t captured_length, std::size_t wire_length,
                        const BYTE own_mac[FRAME_MAC_LENGTH], DWORD current_sequence, AnswerFrame* out);
