// Link frames: byte-exact wizard frames, turn planning, the answer tests and reading truncated answers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "link/frame.h"
#include "link/link_context.h"
#include "link/request_composer.h"
#include "link_test_support.h"

namespace {

using namespace linktest;

constexpr Mac CHOSEN_MAC = {0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};

// The search entry as the discovery worker queues it: "CC01", enciphered.
RequestEntry SearchEntry() {
    // The context is allocated and zeroed by hand, so ComposeRequest starts from all-zero fields,
    // and the composed request is read back from entries[0].
    auto context = std::make_unique<LinkContext>();
    std::memset(context.get(), 0, sizeof(LinkContext));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value; on failure the test still receives entries[0].
    EXPECT_TRUE(ComposeRequest(*context, SUB_SEARCH, "CC01"));
    return context->entries[0];
}

// The frame of one turn, filled from the entry's in-memory payload as the engine does.
LinkFrame TurnFrame(const RequestEntry& entry, DWORD sequence, BYTE extra_flags) {
    // The builder gets the adapter as source and CHOSEN_MAC as the directed destination;
    // DestinationFollowsTypeAndSubtype shows when that destination is replaced by broadcast.
    LinkFrame frame = BuildWizardFrame(entry, ADAPTER_MAC.data(), CHOSEN_MAC.data());
    // Sequence and extra flags are set before PlanTurn, which may add FLAG_MORE itself, so
    // AddFlags must combine bits rather than replace them.
    frame.SetSequence(sequence);
    frame.AddFlags(extra_flags);
    // PlanTurn returns this turn's fragment size from the total and the offset already sent. For
    // the 14-byte search entry at offset 0 it returns 14.
    const DWORD fragment = frame.PlanTurn(entry.total_length, entry.sent_offset);
    // Copies `fragment` bytes from the start of payload_bytes into the frame's payload area, which
    // begins after the 30 header bytes.
    std::memcpy(frame.Payload().data(), entry.payload_bytes, fragment);
    return frame;
}

// "CC01" enciphered: the 10 lead-in bytes, then 4 bytes of text.
#define CC01_PAYLOAD 0xF3, 0x99, 0x59, 0x43, 0x86, 0x6B, 0x45, 0x41, 0x8A, 0xDA, 0x8E, 0xF5, 0x00, 0x3F

// The header is 6+6+2+1+1+1+1+4+4+4 = 30 bytes. With the 14-byte payload the frame is 44 bytes, so
// 16 zero bytes pad it to the 60-byte minimum.
TEST(FrameTest, SearchFrameIsByteExact) {
    const BYTE golden[60] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // dst_mac: broadcast
        0x02, 0x00, 0x00, 0x00, 0x00, 0x01,  // src_mac: the adapter
        0x88, 0x7E,                          // ether_type, big-endian
        0x01,                                // msg_type: MSG_DISCOVERY
        0x01,                                // msg_subtype: SUB_SEARCH
        0x00,                                // flags
        0x00,                                // command: none
        0x0E, 0x00, 0x00, 0x00,              // total_length 14, little-endian
        0x0E, 0x00, 0x00, 0x00,              // fragment_length 14
        0x01, 0x00, 0x00, 0x00,              // sequence 1
        CC01_PAYLOAD,                        // payload, 14 bytes
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // padding to 60
    };
    // Sequence 1 with no extra flags is the first search turn.
    const LinkFrame frame = TurnFrame(SearchEntry(), 1, 0);
    // The comparison covers frame.Length() bytes, so any length other than 60 also fails.
    EXPECT_TRUE(SameBytes(golden, std::span<const BYTE>(frame.Data(), frame.Length())));

    // Read back through the checked reader, field by field.
    const FrameReader reader(frame.Data(), frame.Length());
    // The reader returns optionals, so each EXPECT_EQ also fails if a read falls outside the
    // frame.
    EXPECT_EQ(reader.BeU16(FRAME_OFF_ETHER_TYPE), LINK_ETHER_TYPE);
    EXPECT_EQ(reader.U8(FRAME_OFF_MSG_TYPE), MSG_DISCOVERY);
    EXPECT_EQ(reader.U8(FRAME_OFF_MSG_SUBTYPE), SUB_SEARCH);
    EXPECT_EQ(reader.LeU32(FRAME_OFF_TOTAL_LENGTH), 14u);
    EXPECT_EQ(reader.LeU32(FRAME_OFF_FRAGMENT_LENGTH), 14u);
    EXPECT_EQ(reader.LeU32(FRAME_OFF_SEQUENCE), 1u);
    EXPECT_EQ(reader.Slice(FRAME_OFF_PAYLOAD, 14).size(), 14u);
}

// This frame differs from the search frame only in the flags byte (FLAG_FINAL) and the sequence
// (2); the payload is the same search entry's.
TEST(FrameTest, ClosingFrameIsByteExact) {
    const BYTE golden[60] = {
        0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // dst_mac: broadcast
        0x02, 0x00, 0x00, 0x00, 0x00, 0x01,  // src_mac: the adapter
        0x88, 0x7E,                          // ether_type
        0x01,                                // msg_type: MSG_DISCOVERY
        0x01,                                // msg_subtype: SUB_SEARCH
        0x40,                                // flags: FLAG_FINAL
        0x00,                                // command
        0x0E, 0x00, 0x00, 0x00,              // total_length 14
        0x0E, 0x00, 0x00, 0x00,              // fragment_length 14
        0x02, 0x00, 0x00, 0x00,              // sequence 2
        CC01_PAYLOAD,                        // the same 14 payload bytes
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // padding to 60
    };
    const LinkFrame frame = TurnFrame(SearchEntry(), 2, FLAG_FINAL);
    EXPECT_TRUE(SameBytes(golden, std::span<const BYTE>(frame.Data(), frame.Length())));
}

// Only discovery search and answer frames are broadcast. MSG_AUTH with the SUB_SEARCH subtype
// still goes to CHOSEN_MAC, so the rule depends on the type and subtype together.
TEST(FrameTest, DestinationFollowsTypeAndSubtype) {
    struct Case {
        BYTE msg_type;
        BYTE msg_subtype;
        Mac expected;
    } const cases[] = {
        {MSG_DISCOVERY, SUB_SEARCH, BROADCAST},  {MSG_DISCOVERY, SUB_ANSWER, BROADCAST},
        {MSG_DISCOVERY, SUB_DIRECT, CHOSEN_MAC}, {MSG_AUTH, SUB_SEARCH, CHOSEN_MAC},
        {MSG_CONFIG, SUB_DIRECT, CHOSEN_MAC},    {MSG_FIRMWARE, 2, CHOSEN_MAC},
    };
    for (const Case& c : cases) {
        RequestEntry entry{};
        entry.msg_type = c.msg_type;
        entry.msg_subtype = c.msg_subtype;
        // The flags, command and total length are nonzero markers, used to check that the builder
        // copies each into the header unchanged.
        entry.flags = 0x01;
        entry.command = 17;
        entry.total_length = 3000;
        const LinkFrame frame = BuildWizardFrame(entry, ADAPTER_MAC.data(), CHOSEN_MAC.data());
        SCOPED_TRACE(testing::Message() << "type " << int(c.msg_type) << " subtype " << int(c.msg_subtype));
        EXPECT_EQ(std::memcmp(frame.Data(), c.expected.data(), 6), 0);
        EXPECT_EQ(std::memcmp(frame.Data() + 6, ADAPTER_MAC.data(), 6), 0);
        EXPECT_EQ(frame.Flags(), 0x01);
        EXPECT_EQ(frame.Command(), 17);
        EXPECT_EQ(frame.TotalLength(), 3000);
        // A freshly built frame starts at sequence 1 before any SetSequence call.
        EXPECT_EQ(frame.Sequence(), 1u);
    }
}

// Per the table, the fragment is total minus sent, at most 1024, and 0 once sent reaches or passes
// total. FLAG_MORE is set only when bytes remain after the fragment. The wire length is 30 plus
// the fragment, at least 60. Example: 1500 at offset 1024 gives 476 bytes, no FLAG_MORE, and
// 30+476 = 506.
TEST(FrameTest, TurnsSplitThePayloadAt1024) {
    struct Case {
        std::int32_t total;
        std::int32_t sent;
        DWORD fragment;
        bool more;
        std::size_t wire_length;
    } const cases[] = {
        {1500, 0, 1024, true, 1054},   // first of two turns
        {1500, 1024, 476, false, 506}, // the rest, FLAG_MORE cleared
        {3000, 2048, 952, false, 982},
        {1025, 0, 1024, true, 1054},
        {1024, 0, 1024, false, 1054},  // exactly one full frame
        {14, 0, 14, false, 60},
        {0, 0, 0, false, 60},
        {100, 400, 0, false, 60},      // an offset past the end sends nothing rather than a wrapped length
    };
    for (const Case& c : cases) {
        RequestEntry entry{};
        entry.msg_type = MSG_CONFIG;
        entry.total_length = c.total;
        LinkFrame frame = BuildWizardFrame(entry, ADAPTER_MAC.data(), CHOSEN_MAC.data());
        SCOPED_TRACE(testing::Message() << "total " << c.total << " sent " << c.sent);
        // PlanTurn's return value must agree with the header field it writes, checked on the next
        // line.
        EXPECT_EQ(frame.PlanTurn(c.total, c.sent), c.fragment);
        EXPECT_EQ(frame.FragmentLength(), c.fragment);
        EXPECT_EQ((frame.Flags() & FLAG_MORE) != 0, c.more);
        EXPECT_EQ(frame.TotalLength(), c.total);
        EXPECT_EQ(frame.Payload().size(), c.fragment);
        // The zero-fragment and 14-byte cases both come out at the 60-byte minimum.
        EXPECT_EQ(frame.Length(), c.wire_length);
    }
}

// The first SetPayload writes 0xAB well past byte 60 (30+40 = 70). The second, 5-byte payload must
// clear that padding again.
TEST(FrameTest, ShorterPayloadLeavesZeroPaddingBehind) {
    LinkFrame frame;
    const std::vector<BYTE> long_payload(40, 0xAB);
    frame.SetPayload(long_payload);
    frame.SetPayload(std::vector<BYTE>(5, 0xCD));
    ASSERT_EQ(frame.Length(), FRAME_MIN_LENGTH);
    // Every byte from the end of the new payload up to the 60-byte minimum must read zero.
    for (std::size_t i = FRAME_OFF_PAYLOAD + 5; i < FRAME_MIN_LENGTH; ++i) EXPECT_EQ(frame.Data()[i], 0) << i;

    // Oversized payloads are cut to FRAME_MAX_FRAGMENT, giving the 1054-byte maximum frame.
    frame.SetPayload(std::vector<BYTE>(2000, 0x11));  // more than a frame holds
    EXPECT_EQ(frame.FragmentLength(), FRAME_MAX_FRAGMENT);
    EXPECT_EQ(frame.Length(), FRAME_MAX_LENGTH);

    // SetFragmentLength stores the raw field, while Length() and Payload() stay within the frame's
    // buffer.
    frame.SetFragmentLength(5000);  // a field that lies: the frame still ends at 1054 bytes
    EXPECT_EQ(frame.FragmentLength(), 5000u);
    EXPECT_EQ(frame.Length(), FRAME_MAX_LENGTH);
    EXPECT_EQ(frame.Payload().size(), FRAME_MAX_FRAGMENT);
}

// ---- Answer tests ----

TEST(AnswerCheckTest, TestsRunInOrder) {
    struct Case {
        const char* what;
        Answer answer;
        // In the case table, a zero here is replaced by the encoded frame's own size in the loop
        // below.
        std::size_t wire_length;  // 0: the frame's own length
        DWORD sequence;
        AnswerCheck expected;
    };
    // Each case starts from the same valid discovery answer and changes only what the case names.
    auto with = [](auto change) {
        Answer a = DiscoveryAnswer("cups_port=631&cups_name=P&cups_product=L&pad=0123456789");
        change(a);
        return a;
    };
    // The table fixes the order of the checks. The own-frame test applies only from 64 wire bytes,
    // then come the reply flag, the sequence and the ether type; the message type itself is never
    // tested.
    const Case cases[] = {
        {"a device's answer", with([](Answer&) {}), 0, 1, AnswerCheck::Answer},
        {"own frame of 64 bytes", with([](Answer& a) { a.src = ADAPTER_MAC; }), 64, 1, AnswerCheck::OwnFrame},
        {"own frame of 63 bytes passes test 1", with([](Answer& a) { a.src = ADAPTER_MAC; }), 63, 1,
         AnswerCheck::Answer},
        {"own short frame without reply flag", with([](Answer& a) { a.src = ADAPTER_MAC; a.flags = 0; }), 63, 1,
         AnswerCheck::NotReply},
        {"no reply flag", with([](Answer& a) { a.flags = FLAG_FINAL; }), 0, 1, AnswerCheck::NotReply},
        {"late answer to the previous turn", with([](Answer&) {}), 0, 2, AnswerCheck::WrongSequence},
        {"other ether type", with([](Answer& a) { a.ether_type = 0x0800; }), 0, 1, AnswerCheck::WrongEtherType},
        {"reply flag tested before sequence", with([](Answer& a) { a.flags = 0; a.sequence = 9; }), 0, 1,
         AnswerCheck::NotReply},
        {"sequence tested before ether type", with([](Answer& a) { a.sequence = 9; a.ether_type = 0x0800; }), 0, 1,
         AnswerCheck::WrongSequence},
        {"unknown type 0 is still an answer", with([](Answer& a) { a.msg_type = 0; }), 0, 1, AnswerCheck::Answer},
        {"unknown type 7 is still an answer", with([](Answer& a) { a.msg_type = 7; }), 0, 1, AnswerCheck::Answer},
    };
    for (const Case& c : cases) {
        const std::vector<BYTE> bytes = Bytes(c.answer);
        const std::size_t wire = c.wire_length != 0 ? c.wire_length : bytes.size();
        // Capture is limited to the encoded bytes. For the 63-byte cases the frame is cut to 63;
        // the 64-byte case reads no more than the encoding holds.
        const std::size_t captured = std::min(bytes.size(), wire);
        // The null last argument asks for the verdict alone, with no answer view filled in.
        EXPECT_EQ(CheckAnswer(bytes.data(), captured, wire, ADAPTER_MAC.data(), c.sequence, nullptr), c.expected)
            << c.what;
    }
}

TEST(AnswerCheckTest, ViewCarriesTheHeader) {
    Answer a = DiscoveryAnswer("x=1", DEVICE_MAC, FLAG_REPLY | FLAG_AUTH | FLAG_MORE);
    a.dst = BROADCAST;
    a.command = 28;
    a.sequence = 7;
    const std::vector<BYTE> bytes = Bytes(a);
    // Accept is given sequence 7 to match a.sequence, so the answer passes the sequence check.
    const AnswerFrame frame = Accept(bytes, 7);
    EXPECT_EQ(std::memcmp(frame.dst_mac, BROADCAST.data(), 6), 0);
    EXPECT_EQ(std::memcmp(frame.src_mac, DEVICE_MAC.data(), 6), 0);
    EXPECT_EQ(frame.ether_type, 0x887E);
    EXPECT_EQ(frame.msg_type, MSG_DISCOVERY);
    EXPECT_EQ(frame.msg_subtype, SUB_ANSWER);
    EXPECT_EQ(frame.flags, FLAG_REPLY | FLAG_AUTH | FLAG_MORE);
    EXPECT_EQ(frame.command, 28);
    EXPECT_EQ(frame.sequence, 7u);
    EXPECT_EQ(frame.fragment_length, 13u);
    ASSERT_EQ(frame.payload.size(), 13u);
    // The payload is a view into the captured bytes at offset 30, not a separate buffer.
    EXPECT_EQ(frame.payload.data(), bytes.data() + 30);
}

// Each length is copied into a buffer of exactly that size, so a read past the capture is an
// AddressSanitizer report, not a silent pass.
TEST(AnswerCheckTest, AnswerCutAtEveryLengthStaysInsideTheCapture) {
    const std::vector<BYTE> whole = Bytes(DiscoveryAnswer("cups_port=631&cups_name=Office&cups_product=Laser"));
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        // For length 0 a one-byte buffer keeps the pointer non-null, while the passed length of 0
        // still says nothing was captured.
        const auto captured = std::make_unique<BYTE[]>(length == 0 ? 1 : length);
        if (length > 0) std::memcpy(captured.get(), whole.data(), length);
        AnswerFrame frame{};
        // The wire length says the whole frame was sent; only `length` bytes were captured.
        const AnswerCheck check = CheckAnswer(captured.get(), length, whole.size(), ADAPTER_MAC.data(), 1, &frame);
        // Below the header length the frame is Truncated. From there on it is an Answer whose
        // fragment shrinks to what was captured, e.g. 35 captured bytes give 5 payload bytes,
        // though the wire length claims the whole frame.
        if (length < FRAME_HEADER_LENGTH) {
            EXPECT_EQ(check, AnswerCheck::Truncated) << length;
            continue;
        }
        ASSERT_EQ(check, AnswerCheck::Answer) << length;
        EXPECT_EQ(frame.fragment_length, length - FRAME_HEADER_LENGTH);
        EXPECT_EQ(frame.payload.size(), frame.fragment_length);
        std::size_t sum = 0;
        // Reading each byte lets AddressSanitizer catch a view that reaches past the exactly sized
        // buffer.
        for (BYTE b : frame.payload) sum += b;  // touches every byte the view claims
        (void)sum;
    }
}

// In every case the fragment length is the smallest of the field, the captured payload and 1024.
// For example, a 2000-byte claim over 1200 captured bytes gives 1024.
TEST(AnswerCheckTest, OversizedFragmentLengthIsLimited) {
    struct Case {
        std::size_t payload;
        DWORD field;
        DWORD expected;
    } const cases[] = {
        {100, 5000, 100},         // claims more than was captured
        {100, 0xFFFFFFFF, 100},   // a length that would wrap
        {1200, 2000, 1024},       // more captured than a frame may carry
        {1200, 1100, 1024},
        {100, 40, 40},            // claims less: only the claimed bytes
        {0, 64, 0},
    };
    for (const Case& c : cases) {
        Answer a;
        a.payload.assign(c.payload, 0x5A);
        a.fragment_length = c.field;
        const std::vector<BYTE> bytes = Bytes(a);
        const AnswerFrame frame = Accept(bytes);
        EXPECT_EQ(frame.fragment_length, c.expected) << c.payload << " / " << c.field;
        EXPECT_EQ(frame.payload.size(), c.expected);
    }
}

// Six bytes: BeU16(0) reads 0x88 0x7E in big-endian order, and LeU32(2) reads bytes 2 to 5 in
// little-endian order as 0x04030201.
TEST(FrameReaderTest, ReadsFailAtTheEndOfTheCapture) {
    const BYTE data[6] = {0x88, 0x7E, 0x01, 0x02, 0x03, 0x04};
    const FrameReader reader(data, sizeof data);
    EXPECT_EQ(reader.BeU16(0), 0x887E);
    EXPECT_EQ(reader.LeU32(2), 0x04030201u);
    // Bytes 3 to 6 would run one byte past the capture, so the read fails instead of returning
    // three bytes.
    EXPECT_EQ(reader.LeU32(3), std::nullopt);
    EXPECT_EQ(reader.U8(6), std::nullopt);
    EXPECT_EQ(reader.U8(SIZE_MAX), std::nullopt);
    EXPECT_EQ(reader.LeU32(SIZE_MAX - 1), std::nullopt);  // offset + width would wrap
    BYTE out[4] = {};
    // A copy that does not fit reports false rather than a partial result.
    EXPECT_FALSE(reader.Bytes(4, 4, out));
    // Slice, unlike Bytes, is cut to what remains: offset 4 of 6 leaves 2 bytes.
    EXPECT_EQ(reader.Slice(4, 100).size(), 2u);
    EXPECT_TRUE(reader.Slice(6, 1).empty());
    // A null buffer yields no value even when the stated length is nonzero.
    EXPECT_EQ(FrameReader(nullptr, 50).U8(0), std::nullopt);
}

}  // namespace
