// The capture helper's judgement alone: which requests it reads, and which frames it agrees to send.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/capture_helper/capture_rules.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Tests the capture helper's rule functions one at a time, feeding them hand-built frames and
// request messages with no adapter behind them. Frame and Message assemble the bytes, and Judged
// holds the answered-station table and the rate state across calls, as the helper keeps them
// between frames. A station enters the answered table only through capture_note_received, so a
// send test must note the answer before its checks. The named addresses and IFINDEX are used only
// by their names, for own, answering, unknown, broadcast and group destinations.
constexpr std::uint8_t OWN[6] = {0x02, 0x4c, 0x00, 0x00, 0x00, 0x10};
constexpr std::uint8_t BOX[6] = {0x02, 0x4c, 0x10, 0x00, 0x00, 0x01};
constexpr std::uint8_t STRANGER[6] = {0x02, 0x4c, 0x10, 0x00, 0x00, 0x99};
constexpr std::uint8_t BROADCAST[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
constexpr std::uint8_t MULTICAST[6] = {0x01, 0x00, 0x5e, 0x00, 0x00, 0x01};
constexpr int IFINDEX = 7;

// Builds a zero-filled frame of the given size with destination, source and a big-endian
// EtherType; for example type 0x0800 puts 0x08 at byte 12 and 0x00 at byte 13.
Bytes Frame(const std::uint8_t* to, const std::uint8_t* from, std::uint16_t type = CAPTURE_ETHERTYPE, std::size_t size = 60) {
    Bytes frame(size, 0);
    // Below 14 bytes nothing is written, so a size of 13 yields thirteen zero bytes, which is how
    // the short-header rows are made.
    if (size >= 14) {
        std::memcpy(frame.data(), to, 6);
        std::memcpy(frame.data() + 6, from, 6);
        frame[12] = static_cast<std::uint8_t>(type >> 8);
        frame[13] = static_cast<std::uint8_t>(type);
    }
    return frame;
}

// Writes the helper's own header (kind, slot and payload length) through capture_put_header, then
// the payload right after CAPTURE_HEADER_BYTES, so each row starts from a well-formed message.
Bytes Message(std::uint8_t kind, std::uint8_t slot, const Bytes& payload) {
    Bytes message(CAPTURE_HEADER_BYTES + payload.size());
    capture_put_header(message.data(), kind, slot, static_cast<std::uint32_t>(payload.size()));
    std::copy(payload.begin(), payload.end(), message.begin() + CAPTURE_HEADER_BYTES);
    return message;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Both tables start zeroed and persist across Check calls; Check returns nullptr when the frame
// may be sent and a non-null refusal otherwise, at a default clock of 5000 ms.
struct Judged {
    capture_answered answered{};
    capture_rate rate{};
    const char* Check(const Bytes& frame, std::uint64_t now_ms = 5000, int ifindex = IFINDEX) {
        return capture_check_send(&answered, &rate, ifindex, OWN, frame.data(), frame.size(), now_ms);
    }
};

TEST(CaptureRulesTest, OnlyLinkFramesFromTheAdapterToBroadcastOrAStationThatAnsweredAreSent) {
    Judged judged;
    const Bytes answer = Frame(OWN, BOX);
    // A frame addressed to OWN with the capture EtherType is what makes BOX an answered station on
    // IFINDEX.
    capture_note_received(&judged.answered, IFINDEX, answer.data(), answer.size());
    // Answers from group addresses and other protocols make no station one the program may address.
    const Bytes from_group = Frame(OWN, MULTICAST);
    capture_note_received(&judged.answered, IFINDEX, from_group.data(), from_group.size());
    const Bytes other_protocol = Frame(OWN, STRANGER, 0x0800);
    capture_note_received(&judged.answered, IFINDEX, other_protocol.data(), other_protocol.size());

    const struct {
        const char* what;
        Bytes frame;
        int ifindex;
        bool sent;
    } rows[] = {
        {"a search to broadcast", Frame(BROADCAST, OWN), IFINDEX, true},
        {"a full-size search", Frame(BROADCAST, OWN, CAPTURE_ETHERTYPE, CAPTURE_FRAME_MAX), IFINDEX, true},
        {"a request to a box that answered", Frame(BOX, OWN), IFINDEX, true},
        {"another EtherType", Frame(BROADCAST, OWN, 0x0800), IFINDEX, false},
        {"another source address", Frame(BROADCAST, BOX), IFINDEX, false},
        {"a station that never answered", Frame(STRANGER, OWN), IFINDEX, false},
        {"a station that sent another protocol", Frame(STRANGER, OWN), IFINDEX, false},
        {"a group address", Frame(MULTICAST, OWN), IFINDEX, false},
        {"a box that answered on another adapter", Frame(BOX, OWN), IFINDEX + 1, false},
        {"one byte over the largest frame", Frame(BROADCAST, OWN, CAPTURE_ETHERTYPE, CAPTURE_FRAME_MAX + 1), IFINDEX, false},
        {"shorter than an Ethernet header", Frame(BROADCAST, OWN, CAPTURE_ETHERTYPE, 13), IFINDEX, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The rate is reset for every row so that only the addressing rules decide; otherwise
        // earlier rows could use up the second's allowance.
        judged.rate = {};
        EXPECT_EQ(judged.Check(row.frame, 5000, row.ifindex) == nullptr, row.sent);
    }
}

TEST(CaptureRulesTest, OnlyLinkFramesToTheAdapterOrToEveryoneArePassedOn) {
    const struct {
        const char* what;
        Bytes frame;
        bool passed;
    } rows[] = {
        {"to the adapter", Frame(OWN, BOX), true},
        {"to everyone", Frame(BROADCAST, BOX), true},
        {"to another station", Frame(STRANGER, BOX), false},
        {"to a group", Frame(MULTICAST, BOX), false},
        {"another EtherType to the adapter", Frame(OWN, BOX, 0x0800), false},
        {"cut inside its header", Frame(OWN, BOX, CAPTURE_ETHERTYPE, 13), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Unlike sending, passing on needs no answered table: only the destination, the EtherType
        // and a complete header matter.
        EXPECT_EQ(capture_is_for_adapter(row.frame.data(), row.frame.size(), OWN) != 0, row.passed);
    }
}

TEST(CaptureRulesTest, AtMostTheRateASecondIsSentAndTheNextSecondSendsAgain) {
    Judged judged;
    const Bytes search = Frame(BROADCAST, OWN);
    int sent = 0;
    // The clock runs from 10000 to 10998 ms, all inside one second, so exactly
    // CAPTURE_FRAMES_PER_SECOND of the three times as many attempts pass.
    for (int i = 0; i < CAPTURE_FRAMES_PER_SECOND * 3; ++i) sent += judged.Check(search, 10000 + i % 999) == nullptr;
    EXPECT_EQ(sent, CAPTURE_FRAMES_PER_SECOND);
    // Refused frames do not count against the rate; a second later the window is new.
    EXPECT_NE(judged.Check(search, 10999), nullptr);
    // 10999 is still in the window that began at 10000; 11000 is a full second later and opens a
    // new one.
    EXPECT_EQ(judged.Check(search, 11000), nullptr);
    // A clock that went backwards starts a window too, rather than refusing for ever.
    Judged back;
    for (int i = 0; i < CAPTURE_FRAMES_PER_SECOND; ++i) ASSERT_EQ(back.Check(search, 50000), nullptr);
    EXPECT_EQ(back.Check(search, 40000), nullptr);
}

TEST(CaptureRulesTest, TheOldestStationGivesWayWhenTheAnsweredTableIsFull) {
    Judged judged;
    std::uint8_t mac[6] = {0x02, 0, 0, 0, 0, 0};
    // The loop is inclusive, so it notes CAPTURE_ANSWERED_MAX + 1 distinct stations, numbered
    // big-endian in the last two address bytes; after it, mac holds the newest.
    for (unsigned i = 0; i <= CAPTURE_ANSWERED_MAX; ++i) {
        mac[4] = static_cast<std::uint8_t>(i >> 8);
        mac[5] = static_cast<std::uint8_t>(i);
        const Bytes answer = Frame(OWN, mac);
        capture_note_received(&judged.answered, IFINDEX, answer.data(), answer.size());
    }
    const std::uint8_t first[6] = {0x02, 0, 0, 0, 0, 0};
    // The very first station noted, with index 0, is the one pushed out by the extra entry.
    EXPECT_FALSE(capture_has_answered(&judged.answered, IFINDEX, first));
    EXPECT_TRUE(capture_has_answered(&judged.answered, IFINDEX, mac));
}

// A slot must be below CAPTURE_SLOTS; an open name must be 1 to 15 characters without the refused
// characters shown; a send must carry between a header's 14 bytes and CAPTURE_FRAME_MAX; next,
// close and ask-for-right carry nothing.
TEST(CaptureRulesTest, RequestsAreReadOnlyWhenTheirLengthsAndPayloadsFitTheirKind) {
    const Bytes search = Frame(BROADCAST, OWN);
    const struct {
        const char* what;
        Bytes message;
        bool read;
    } rows[] = {
        {"ask for the right", Message(CAPTURE_ASK_RIGHT, 0, {}), true},
        {"open pc0", Message(CAPTURE_OPEN, 1, Text("pc0")), true},
        {"open a 15-character name", Message(CAPTURE_OPEN, 0, Text("abcdefghijklmno")), true},
        {"send a frame", Message(CAPTURE_SEND, 3, search), true},
        {"next", Message(CAPTURE_NEXT, 2, {}), true},
        {"close", Message(CAPTURE_CLOSE, 0, {}), true},
        {"an empty message", {}, false},
        {"a header cut short", Bytes{CAPTURE_NEXT, 0, 0, 0, 0, 0, 0}, false},
        {"a slot past the last", Message(CAPTURE_NEXT, CAPTURE_SLOTS, {}), false},
        {"an unknown kind", Message(0x42, 0, {}), false},
        {"a reply kind sent as a request", Message(CAPTURE_DONE, 0, {}), false},
        {"next with a payload", Message(CAPTURE_NEXT, 0, Text("x")), false},
        {"open without a name", Message(CAPTURE_OPEN, 0, {}), false},
        {"open a 16-character name", Message(CAPTURE_OPEN, 0, Text("abcdefghijklmnop")), false},
        {"open a path", Message(CAPTURE_OPEN, 0, Text("../eth0")), false},
        {"open a name with a NUL", Message(CAPTURE_OPEN, 0, Bytes{'p', 'c', 0, '0'}), false},
        {"open a name with a blank", Message(CAPTURE_OPEN, 0, Text("pc 0")), false},
        {"open an alias", Message(CAPTURE_OPEN, 0, Text("eth0:1")), false},
        {"send 13 bytes", Message(CAPTURE_SEND, 0, Bytes(13, 0)), false},
        {"send 1515 bytes", Message(CAPTURE_SEND, 0, Bytes(CAPTURE_FRAME_MAX + 1, 0)), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        capture_request request{};
        // The third argument of 0 says the message arrived whole in the reader's buffer.
        EXPECT_EQ(capture_read_request(row.message.data(), row.message.size(), 0, &request) == nullptr, row.read);
    }

    // The length field must be the bytes that came, neither more nor fewer; the reserved bytes zero;
    // and a message cut by the reader's buffer is never read.
    Bytes longer = Message(CAPTURE_OPEN, 0, Text("pc0"));
    // Byte 4 holds the low byte of the length: raising it from 3 to 4 claims one byte more than
    // arrived, and lowering it to 2 in the next case claims one fewer.
    longer[4] = 4;
    capture_request request{};
    EXPECT_NE(capture_read_request(longer.data(), longer.size(), 0, &request), nullptr);
    Bytes shorter = Message(CAPTURE_OPEN, 0, Text("pc0"));
    shorter[4] = 2;
    EXPECT_NE(capture_read_request(shorter.data(), shorter.size(), 0, &request), nullptr);
    Bytes huge = Message(CAPTURE_SEND, 0, search);
    // A high bit set in byte 7 makes the claimed length far larger than the 60-byte frame that
    // follows.
    huge[7] = 0x80;
    EXPECT_NE(capture_read_request(huge.data(), huge.size(), 0, &request), nullptr);
    Bytes reserved = Message(CAPTURE_NEXT, 0, {});
    // Byte 2 is a reserved header byte; any nonzero value there refuses the message.
    reserved[2] = 1;
    EXPECT_NE(capture_read_request(reserved.data(), reserved.size(), 0, &request), nullptr);
    const Bytes whole = Message(CAPTURE_NEXT, 0, {});
    // The same well-formed message is refused when the third argument of 1 marks it as cut by the
    // buffer.
    EXPECT_NE(capture_read_request(whole.data(), whole.size(), 1, &request), nullptr);

    const Bytes open = Message(CAPTURE_OPEN, 2, Text("pc0"));
    // A read that succeeds fills kind, slot, payload and length, which together give back the name
    // as it was sent.
    ASSERT_EQ(capture_read_request(open.data(), open.size(), 0, &request), nullptr);
    EXPECT_EQ(request.kind, CAPTURE_OPEN);
    EXPECT_EQ(request.slot, 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(request.payload), request.length), "pc0");
}

}  // namespace
