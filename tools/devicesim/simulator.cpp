// The simulated boxes' answers and confirmations, behaviour by behaviour.
#include "tools/devicesim/simulator.h"

#include <cstdio>
#include <cstring>

#include "link/cipher.h"
#include "link/frame.h"

namespace devicesim {
namespace {

constexpr std::size_t SHORT_ANSWER_LENGTH = 24;  // cut inside the header, before the sequence field
constexpr DWORD OVERSIZED_FRAGMENT_LENGTH = 65535;
constexpr int FLOOD_FRAMES = 64;
constexpr BYTE FLOOD_LIST_CODE = 5;  // the MAC list

std::string Hex2(unsigned value) {
    char text[8];
    // Masked to one byte so the text always fits "0x" plus two digits.
    std::snprintf(text, sizeof text, "0x%02x", value & 0xFF);
    return text;
}

// Applied to answers and confirmations alike, since every reply kind takes its sequence from
// ReplyHeader.
DWORD ReplySequence(const Box& box, DWORD request_sequence) {
    return box.behaviour == Behaviour::PreviousSequence ? request_sequence - 1 : request_sequence;
}

// Copies exactly Length() bytes of the serialised frame so the malformed behaviours can edit the
// wire form afterwards.
std::vector<BYTE> WireBytes(const LinkFrame& frame) { return {frame.Data(), frame.Data() + frame.Length()}; }

void PutLe32(std::vector<BYTE>& bytes, std::size_t offset, DWORD value) {
    // Little-endian: 65535 becomes FF FF 00 00 at offset..offset+3; the caller must leave four
    // bytes there.
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

// Common header of every reply; the forged builders then override type, subtype and flags.
LinkFrame ReplyHeader(const Box& box, const BYTE* request_source, DWORD request_sequence) {
    LinkFrame frame;
    frame.SetDestination(box.behaviour == Behaviour::AnswerToBroadcast ? BROADCAST_MAC : request_source);
    frame.SetSource(box.mac);
    frame.SetMsgType(MSG_DISCOVERY);
    frame.SetMsgSubtype(SUB_ANSWER);
    frame.SetSequence(ReplySequence(box, request_sequence));
    return frame;
}

std::vector<BYTE> Answer(const Box& box, const BYTE* request_source, DWORD request_sequence) {
    LinkFrame frame = ReplyHeader(box, request_source, request_sequence);
    BYTE flags = FLAG_REPLY;
    if (box.auth) flags |= FLAG_AUTH;
    // Only the answer to sequence 1 gets FLAG_MORE; later searches are answered plainly.
    if (box.behaviour == Behaviour::MoreFirst && request_sequence == 1) flags |= FLAG_MORE;
    frame.SetFlags(flags);
    std::vector<BYTE> payload = EncipherText(box.answer_text);
    if (box.behaviour == Behaviour::MalformedBadCipher) {
        // Damages only the lead-in, bounded by the payload size, so the frame length and header
        // stay valid.
        for (std::size_t i = 0; i < CIPHER_LEAD_LENGTH && i < payload.size(); ++i) payload[i] ^= 0xA5;
    }
    frame.SetPayload(payload);
    frame.SetTotalLength(static_cast<std::int32_t>(payload.size()));
    std::vector<BYTE> bytes = WireBytes(frame);
    // Damage is applied to the finished wire bytes, after the header was built with the true
    // lengths.
    if (box.behaviour == Behaviour::MalformedShort) bytes.resize(SHORT_ANSWER_LENGTH);
    if (box.behaviour == Behaviour::MalformedOversizedFragmentLength)
        PutLe32(bytes, FRAME_OFF_FRAGMENT_LENGTH, OVERSIZED_FRAGMENT_LENGTH);
    return bytes;
}

// A configuration answer with the box's text, addressed like an answer to the search.
std::vector<BYTE> ForgedConfigAnswer(const Box& box, const BYTE* request_source, DWORD request_sequence) {
    // Uses the answer addressing, so the forged frame reaches the searcher with the search's
    // sequence.
    LinkFrame frame = ReplyHeader(box, request_source, request_sequence);
    frame.SetMsgType(MSG_CONFIG);
    frame.SetMsgSubtype(1);
    frame.SetFlags(FLAG_REPLY);
    const std::vector<BYTE> payload = EncipherText(box.answer_text);
    frame.SetPayload(payload);
    frame.SetTotalLength(static_cast<std::int32_t>(payload.size()));
    return WireBytes(frame);
}

// One full raw list frame: the box's text repeated over 1024 bytes.
std::vector<BYTE> ForgedListAnswer(const Box& box, const BYTE* request_source, DWORD request_sequence) {
    LinkFrame frame = ReplyHeader(box, request_source, request_sequence);
    frame.SetMsgType(MSG_LIST);
    frame.SetMsgSubtype(1);
    frame.SetFlags(FLAG_REPLY | FLAG_RAW);
    frame.SetCommand(FLOOD_LIST_CODE);
    std::vector<BYTE> payload(FRAME_MAX_FRAGMENT, 'x');
    // With an empty text the 'x' fill stays; otherwise the text repeats, e.g. "ab" gives "abab..."
    // over the whole fragment.
    for (std::size_t i = 0; !box.answer_text.empty() && i < payload.size(); ++i)
        payload[i] = static_cast<BYTE>(box.answer_text[i % box.answer_text.size()]);
    frame.SetPayload(payload);
    frame.SetTotalLength(static_cast<std::int32_t>(payload.size()));
    return WireBytes(frame);
}

std::vector<BYTE> Confirmation(const Box& box, const BYTE* request_source, DWORD request_sequence) {
    LinkFrame frame = ReplyHeader(box, request_source, request_sequence);
    frame.SetFlags(FLAG_REPLY | FLAG_FINAL);
    // No payload: a confirmation is only a header with reply and final flags.
    return WireBytes(frame);
}

}  // namespace

Simulator::Simulator(std::vector<Box> boxes) : m_boxes(std::move(boxes)) {}

bool Simulator::IsOwnMac(const BYTE mac[6]) const {
    for (const Box& box : m_boxes) {
        if (std::memcmp(box.mac, mac, 6) == 0) return true;
    }
    return false;
}

std::vector<Reply> Simulator::Receive(const BYTE* data, std::size_t length, Received* received) const {
    Received local;
    // Lets callers pass null and still use one code path; the reset means early returns keep only
    // the default kind and a summary.
    Received& out = received != nullptr ? *received : local;
    out = Received{};
    std::vector<Reply> replies;

    const FrameReader reader(data, length);
    BYTE dst[6];
    BYTE src[6];
    // Frames too short even for the two MACs get only a length in the summary.
    if (!reader.Bytes(FRAME_OFF_DST_MAC, 6, dst) || !reader.Bytes(FRAME_OFF_SRC_MAC, 6, src)) {
        out.summary = "ignored: " + std::to_string(length) + " bytes";
        return replies;
    }
    const std::optional<WORD> ether_type = reader.BeU16(FRAME_OFF_ETHER_TYPE);
    const std::optional<DWORD> sequence = reader.LeU32(FRAME_OFF_SEQUENCE);
    out.summary = "src=" + MacText(src) + " dst=" + MacText(dst) + " bytes=" + std::to_string(length);
    if (ether_type != LINK_ETHER_TYPE) {
        out.summary = "ignored: not the link protocol, " + out.summary;
        return replies;
    }
    // A missing sequence field means the frame is shorter than the header, so none of the later
    // fields are read.
    if (!sequence) {
        out.summary = "ignored: shorter than the header, " + out.summary;
        return replies;
    }
    const BYTE type = *reader.U8(FRAME_OFF_MSG_TYPE);
    const BYTE subtype = *reader.U8(FRAME_OFF_MSG_SUBTYPE);
    const BYTE flags = *reader.U8(FRAME_OFF_FLAGS);
    out.summary = out.summary + " type=" + std::to_string(type) + " sub=" + std::to_string(subtype) +
                  " flags=" + Hex2(flags) + " cmd=" + std::to_string(*reader.U8(FRAME_OFF_COMMAND)) +
                  " seq=" + std::to_string(*sequence) +
                  " frag=" + std::to_string(*reader.LeU32(FRAME_OFF_FRAGMENT_LENGTH));
    // Frames already marked as replies, or sent from one of the boxes' own MACs, are never
    // answered, so boxes do not answer each other.
    if ((flags & FLAG_REPLY) != 0 || IsOwnMac(src)) {
        out.summary = "ignored: an answer, " + out.summary;
        return replies;
    }
    // Other protocol frames are logged with their kind but get no reply.
    if (type != MSG_DISCOVERY || subtype != SUB_SEARCH) {
        out.kind = ReceivedKind::Other;
        return replies;
    }
    const bool closing = (flags & FLAG_FINAL) != 0;
    out.kind = closing ? ReceivedKind::Closing : ReceivedKind::Search;
    const bool broadcast = std::memcmp(dst, BROADCAST_MAC, 6) == 0;
    for (const Box& box : m_boxes) {
        // A unicast search reaches only the box with that MAC; a broadcast reaches every box, in
        // file order.
        if (!broadcast && std::memcmp(dst, box.mac, 6) != 0) continue;
        if (box.behaviour == Behaviour::Silent) continue;
        // The closing check comes before the forge branches, so forging boxes confirm closing
        // frames like normal ones.
        if (closing) {
            if (box.behaviour == Behaviour::NeverConfirm) continue;
            // The reply keeps a pointer into m_boxes, so replies must not outlive this Simulator.
            replies.push_back({Confirmation(box, src, *sequence), &box, true});
        } else if (box.behaviour == Behaviour::ForgeConfig) {
            replies.push_back({ForgedConfigAnswer(box, src, *sequence), &box, false});
        } else if (box.behaviour == Behaviour::ForgeListFlood) {
            const std::vector<BYTE> list = ForgedListAnswer(box, src, *sequence);
            // The frame is built once and copied 64 times.
            for (int i = 0; i < FLOOD_FRAMES; ++i) replies.push_back({list, &box, false});
        } else if (box.behaviour == Behaviour::ForgeFinal) {
            replies.push_back({Confirmation(box, src, *sequence), &box, true});
        } else {
            replies.push_back({Answer(box, src, *sequence), &box, false});
            // The second answer is an exact copy of the first, sequence included.
            if (box.behaviour == Behaviour::AnswerTwice) replies.push_back(replies.back());
        }
    }
    return replies;
}

std::string DescribeReply(const Reply& reply) {
    const FrameReader reader(reply.bytes.data(), reply.bytes.size());
    std::string text = std::string(reply.confirmation ? "confirm" : "answer") + " box=" + reply.box->name +
                       " behaviour=" + BehaviourName(reply.box->behaviour);
    BYTE dst[6];
    // Source comes from the box, not the frame bytes; fields a 24-byte malformed-short reply lacks
    // are simply left out of the text.
    if (reader.Bytes(FRAME_OFF_DST_MAC, 6, dst)) text += " src=" + MacText(reply.box->mac) + " dst=" + MacText(dst);
    if (const std::optional<BYTE> flags = reader.U8(FRAME_OFF_FLAGS)) text += " flags=" + Hex2(*flags);
    if (const std::optional<DWORD> seq = reader.LeU32(FRAME_OFF_SEQUENCE)) text += " seq=" + std::to_string(*seq);
    if (const std::optional<DWORD> frag = reader.LeU32(FRAME_OFF_FRAGMENT_LENGTH)) text += " frag=" + std::to_string(*frag);
    return text + " bytes=" + std::to_string(reply.bytes.size());
}

}  // namespace devicesim
