// Link frames: the checked reader, the frame builder and the four answer tests.
#include "link/frame.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "link/link_context.h"

// ---- FrameReader ----

std::optional<BYTE> FrameReader::U8(std::size_t offset) const {
    // Has(offset, 1) holds only for offset below the captured length, so reading the byte just
    // past the end returns no value.
    if (!Has(offset, 1)) return std::nullopt;
    return m_pData[offset];
}

std::optional<WORD> FrameReader::BeU16(std::size_t offset) const {
    if (!Has(offset, 2)) return std::nullopt;
    // The high byte comes first: bytes 0x88 0x7E read as 0x887E, the order ether_type has on the
    // wire.
    return static_cast<WORD>((m_pData[offset] << 8) | m_pData[offset + 1]);
}

std::optional<DWORD> FrameReader::LeU32(std::size_t offset) const {
    if (!Has(offset, 4)) return std::nullopt;
    // The lowest-addressed byte is least significant: bytes 01 02 00 00 read as 513.
    return static_cast<DWORD>(m_pData[offset]) | (static_cast<DWORD>(m_pData[offset + 1]) << 8) |
           (static_cast<DWORD>(m_pData[offset + 2]) << 16) | (static_cast<DWORD>(m_pData[offset + 3]) << 24);
}

bool FrameReader::Bytes(std::size_t offset, std::size_t count, BYTE* out) const {
    // The check comes before any copy, so out is left untouched on failure; a count of 0 succeeds
    // for any offset up to the captured length.
    if (!Has(offset, count)) return false;
    // A zero count skips memcpy entirely, so no pointer reaches it when there is nothing to copy.
    if (count > 0) std::memcpy(out, m_pData + offset, count);
    return true;
}

std::span<const BYTE> FrameReader::Slice(std::size_t offset, std::size_t max_count) const {
    // An offset at or past the end gives an empty view instead of a pointer beyond the data;
    // otherwise the view is clipped to what remains, e.g. length 40, offset 30, max 1024 gives 10
    // bytes.
    if (offset >= m_nLength) return {};
    return std::span<const BYTE>(m_pData + offset, std::min(max_count, m_nLength - offset));
}

// ---- LinkFrame ----

LinkFrame::LinkFrame() {
    // Zeroing the whole buffer gives every unset field and the padding up to 60 bytes the value
    // zero.
    std::memset(m_bytes, 0, sizeof m_bytes);
    // ether_type is stored big-endian, unlike the little-endian 32-bit header fields.
    m_bytes[FRAME_OFF_ETHER_TYPE] = static_cast<BYTE>(LINK_ETHER_TYPE >> 8);
    m_bytes[FRAME_OFF_ETHER_TYPE + 1] = static_cast<BYTE>(LINK_ETHER_TYPE & 0xFF);
}

void LinkFrame::PutLe32(std::size_t offset, DWORD value) {
    // The bound is the header, so these helpers reach only header fields, never the payload.
    assert(offset + 4 <= FRAME_HEADER_LENGTH);
    // Byte i takes bits 8*i to 8*i+7: 1030 (0x406) is stored as 06 04 00 00.
    for (int i = 0; i < 4; ++i) m_bytes[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

DWORD LinkFrame::GetLe32(std::size_t offset) const {
    assert(offset + 4 <= FRAME_HEADER_LENGTH);
    DWORD value = 0;
    // Shifting in from the highest byte down undoes PutLe32 exactly.
    for (int i = 3; i >= 0; --i) value = (value << 8) | m_bytes[offset + i];
    return value;
}

void LinkFrame::SetDestination(const BYTE mac[FRAME_MAC_LENGTH]) {
    std::memcpy(m_bytes + FRAME_OFF_DST_MAC, mac, FRAME_MAC_LENGTH);
}

void LinkFrame::SetSource(const BYTE mac[FRAME_MAC_LENGTH]) {
    std::memcpy(m_bytes + FRAME_OFF_SRC_MAC, mac, FRAME_MAC_LENGTH);
}

void LinkFrame::SetMsgType(BYTE value) { m_bytes[FRAME_OFF_MSG_TYPE] = value; }
void LinkFrame::SetMsgSubtype(BYTE value) { m_bytes[FRAME_OFF_MSG_SUBTYPE] = value; }
void LinkFrame::SetFlags(BYTE value) { m_bytes[FRAME_OFF_FLAGS] = value; }
void LinkFrame::SetCommand(BYTE value) { m_bytes[FRAME_OFF_COMMAND] = value; }
// The signed total is stored as its 32-bit pattern and TotalLength casts it back, so a negative
// value survives the round trip.
void LinkFrame::SetTotalLength(std::int32_t value) { PutLe32(FRAME_OFF_TOTAL_LENGTH, static_cast<DWORD>(value)); }
void LinkFrame::SetSequence(DWORD value) { PutLe32(FRAME_OFF_SEQUENCE, value); }

// Unlike SetPayload and PlanTurn, nothing here clamps the value to 1024.
void LinkFrame::SetFragmentLength(DWORD value) { PutLe32(FRAME_OFF_FRAGMENT_LENGTH, value); }

std::int32_t LinkFrame::TotalLength() const { return static_cast<std::int32_t>(GetLe32(FRAME_OFF_TOTAL_LENGTH)); }
DWORD LinkFrame::FragmentLength() const { return GetLe32(FRAME_OFF_FRAGMENT_LENGTH); }
DWORD LinkFrame::Sequence() const { return GetLe32(FRAME_OFF_SEQUENCE); }

DWORD LinkFrame::PlanTurn(std::int32_t total_length, std::int32_t sent_offset) {
    // The difference is taken in 64 bits so two int32 values cannot overflow it, and it is clamped
    // at 0 once sent_offset has passed the total.
    const std::int64_t remaining = std::max<std::int64_t>(
        0, static_cast<std::int64_t>(total_length) - static_cast<std::int64_t>(sent_offset));
    DWORD fragment = 0;
    // With total 2500 and sent 1024, 1476 bytes remain, so this turn carries 1024 with FLAG_MORE;
    // at sent 2048, 452 remain, FLAG_MORE is cleared and 452 go. Exactly 1024 remaining fits one
    // turn without FLAG_MORE.
    if (remaining > static_cast<std::int64_t>(FRAME_MAX_FRAGMENT)) {
        AddFlags(FLAG_MORE);
        fragment = FRAME_MAX_FRAGMENT;
    } else {
        ClearFlags(FLAG_MORE);
        fragment = static_cast<DWORD>(remaining);
    }
    PutLe32(FRAME_OFF_FRAGMENT_LENGTH, fragment);
    // The full 1024-byte area is cleared, not just this fragment, so bytes of an earlier turn
    // cannot leak into the padding.
    std::memset(m_bytes + FRAME_OFF_PAYLOAD, 0, FRAME_MAX_FRAGMENT);
    return fragment;
}

std::span<BYTE> LinkFrame::Payload() {
    // The clamp matters because SetFragmentLength may have stored more than 1024; the span never
    // leaves the buffer.
    return std::span<BYTE>(m_bytes + FRAME_OFF_PAYLOAD, std::min<std::size_t>(FragmentLength(), FRAME_MAX_FRAGMENT));
}

void LinkFrame::SetPayload(std::span<const BYTE> bytes) {
    // Input beyond 1024 bytes is dropped without notice.
    const std::size_t n = std::min(bytes.size(), FRAME_MAX_FRAGMENT);
    // Zeroing first keeps every byte after a shorter payload at zero.
    std::memset(m_bytes + FRAME_OFF_PAYLOAD, 0, FRAME_MAX_FRAGMENT);
    if (n > 0) std::memcpy(m_bytes + FRAME_OFF_PAYLOAD, bytes.data(), n);
    PutLe32(FRAME_OFF_FRAGMENT_LENGTH, static_cast<DWORD>(n));
}

std::size_t LinkFrame::Length() const {
    const std::size_t fragment = std::min<std::size_t>(FragmentLength(), FRAME_MAX_FRAGMENT);
    // A 10-byte fragment gives 40, raised to 60; a full 1024-byte fragment gives 1054.
    return std::max(FRAME_HEADER_LENGTH + fragment, FRAME_MIN_LENGTH);
}

LinkFrame BuildWizardFrame(const RequestEntry& entry, const BYTE source_mac[FRAME_MAC_LENGTH],
                           const BYTE chosen_device_mac[FRAME_MAC_LENGTH]) {
    LinkFrame frame;
    // The same test as ReplyParser::BeginRequest: only a discovery request other than SUB_DIRECT
    // is broadcast.
    const bool broadcast = entry.msg_type == MSG_DISCOVERY && entry.msg_subtype != SUB_DIRECT;
    frame.SetDestination(broadcast ? BROADCAST_MAC : chosen_device_mac);
    frame.SetSource(source_mac);
    frame.SetMsgType(entry.msg_type);
    frame.SetMsgSubtype(entry.msg_subtype);
    frame.SetFlags(entry.flags);
    frame.SetCommand(entry.command);
    frame.SetTotalLength(entry.total_length);
    // Every frame built here starts at sequence 1, whatever the entry's last_sent_sequence holds.
    frame.SetSequence(1);
    return frame;
}

// ---- Answer tests ----

AnswerCheck CheckAnswer(const BYTE* bytes, std::size_t captured_length, std::size_t wire_length,
                        const BYTE own_mac[FRAME_MAC_LENGTH], DWORD current_sequence, AnswerFrame* out) {
    // Every read is bounded by captured_length, which can be shorter than wire_length when the
    // capture was cut.
    const FrameReader reader(bytes, captured_length);
    AnswerFrame answer{};

    // 1. Our own frames come back through the capture; only full-size ones are recognised as ours.
    const bool has_src = reader.Bytes(FRAME_OFF_SRC_MAC, FRAME_MAC_LENGTH, answer.src_mac);
    // A frame under 64 wire bytes is never compared with our MAC, so a short frame of our own goes
    // on to the remaining tests.
    if (wire_length >= FRAME_OWN_MIN_WIRE_LENGTH) {
        if (!has_src) return AnswerCheck::Truncated;
        if (std::memcmp(answer.src_mac, own_mac, FRAME_MAC_LENGTH) == 0) return AnswerCheck::OwnFrame;
    }
    // 2. Only devices set FLAG_REPLY.
    const auto flags = reader.U8(FRAME_OFF_FLAGS);
    if (!flags) return AnswerCheck::Truncated;
    if ((*flags & FLAG_REPLY) == 0) return AnswerCheck::NotReply;
    // 3. A late answer to an earlier turn is not this turn's answer.
    const auto sequence = reader.LeU32(FRAME_OFF_SEQUENCE);
    if (!sequence) return AnswerCheck::Truncated;
    // Only an exact match counts; there is no window of nearby sequences.
    if (*sequence != current_sequence) return AnswerCheck::WrongSequence;
    // 4. Ours is the only EtherType we take.
    const auto ether_type = reader.BeU16(FRAME_OFF_ETHER_TYPE);
    if (!ether_type) return AnswerCheck::Truncated;
    if (*ether_type != LINK_ETHER_TYPE) return AnswerCheck::WrongEtherType;

    // The tests above read through offset 29, so the whole header is captured from here on.
    const auto fragment_field = reader.LeU32(FRAME_OFF_FRAGMENT_LENGTH);
    // src_mac is checked again because a frame under 64 wire bytes skipped the check above;
    // dst_mac is read only once all four tests have passed.
    if (!has_src || !fragment_field || !reader.Bytes(FRAME_OFF_DST_MAC, FRAME_MAC_LENGTH, answer.dst_mac))
        return AnswerCheck::Truncated;
    answer.ether_type = *ether_type;
    // These reads lie inside the 30 bytes already proven captured, so value_or(0) never takes
    // effect.
    answer.msg_type = reader.U8(FRAME_OFF_MSG_TYPE).value_or(0);
    answer.msg_subtype = reader.U8(FRAME_OFF_MSG_SUBTYPE).value_or(0);
    answer.flags = *flags;
    answer.command = reader.U8(FRAME_OFF_COMMAND).value_or(0);
    answer.sequence = *sequence;
    // The field is the device's claim; use only what was actually captured, and never over 1024.
    answer.payload = reader.Slice(FRAME_OFF_PAYLOAD, std::min<std::size_t>(*fragment_field, FRAME_MAX_FRAGMENT));
    answer.fragment_length = static_cast<DWORD>(answer.payload.size());
    // out may be null when the caller needs only the verdict.
    if (out != nullptr) *out = answer;
    return AnswerCheck::Answer;
}
