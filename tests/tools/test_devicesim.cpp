// The device simulator without capture: box files, and what each behaviour sends for a search and a closing frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/cipher.h"
#include "link/frame.h"
#include "tests/labkit/box_file.h"
#include "tools/devicesim/box_file.h"
#include "tools/devicesim/simulator.h"

namespace {

using devicesim::Behaviour;

// The source address of every hand-made wizard frame; replies are expected to be addressed back to
// it unless a behaviour answers to broadcast.
constexpr BYTE WIZARD_MAC[6] = {0x02, 0x4c, 0x00, 0x00, 0x00, 0x10};

TEST(BoxFileTest, ReadsBoxesPairsAndNumberedRuns) {
    // One file that mixes # and ; comments, CRLF line ends, optional spaces around '=', a box with
    // no name, a raw text and a numbered run; the run's count of 3 expands to three boxes, making
    // five in all.
    const devicesim::BoxFileResult r = devicesim::ParseBoxFile(
        "# comment\n"
        "; another\n"
        "[box office]\n"
        "mac = 02:4C:10:00:00:01\n"
        "auth = yes\n"
        "answer.cups_name = Office Printer\n"
        "answer.cups_port=631\n"
        "\n"
        "[box]\r\n"
        "mac = 02-4c-10-00-00-02\r\n"
        "behaviour = never-confirm\r\n"
        "text = raw=a+b&x\r\n"
        "[box run-{n}]\n"
        "mac = 02:4c:10:00:00:ff\n"
        "count = 3\n"
        "answer.hostname = host {n}\n");
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.boxes.size(), 5u);
    EXPECT_EQ(r.boxes[0].name, "office");
    EXPECT_TRUE(r.boxes[0].auth);
    // answer.* lines are joined in file order as key=value pairs with '&', and the space in
    // "Office Printer" becomes '+'.
    EXPECT_EQ(r.boxes[0].answer_text, "cups_name=Office+Printer&cups_port=631");
    EXPECT_EQ(r.boxes[1].name, "02:4c:10:00:00:02");  // no name given: the MAC stands in
    EXPECT_EQ(r.boxes[1].behaviour, Behaviour::NeverConfirm);
    // A text line passes through as written, with its own '+', '=' and '&' untouched.
    EXPECT_EQ(r.boxes[1].answer_text, "raw=a+b&x");
    // A numbered run carries the MAC over into the higher bytes and numbers names and texts from 1.
    EXPECT_EQ(devicesim::MacText(r.boxes[2].mac), "02:4c:10:00:00:ff");
    EXPECT_EQ(devicesim::MacText(r.boxes[3].mac), "02:4c:10:00:01:00");
    // The run's third box (index 4) has {n} replaced by 3 in both its name and its answer text.
    EXPECT_EQ(r.boxes[4].name, "run-3");
    EXPECT_EQ(r.boxes[4].answer_text, "hostname=host+3");
}

// Each broken file must give an error containing the expected part, usually with its line number
// counted from 1, and no boxes at all, so a single bad line discards the whole file. A duplicate
// MAC is caught even when it comes from a run: count 2 from …:01 also uses …:02.
TEST(BoxFileTest, RefusesBrokenFilesWithTheLine) {
    // 1100 characters is past the 1014 limit named in the expected error.
    const std::string long_value(1100, 'x');
    struct Case {
        std::string text;
        const char* error_part;
    } cases[] = {
        {"mac = 02:4c:10:00:00:01\n", "line 1: a setting before the first [box]"},
        {"[box]\nbehaviour = normal\n", "no mac"},
        {"[box]\nmac = 02:4c:10:00:00\n", "bad mac"},
        {"[box]\nmac = 02:4c:10:00:00:zz\n", "bad mac"},
        {"[box]\nmac = 02:4c:10:00:00:01\n[box]\nmac = 02:4c:10:00:00:01\n", "used twice"},
        {"[box]\nmac = 02:4c:10:00:00:01\ncount = 2\n[box]\nmac = 02:4c:10:00:00:02\n", "used twice"},
        {"[box]\nmac = 02:4c:10:00:00:01\nbehaviour = loud\n", "line 3: unknown behaviour 'loud'"},
        {"[box]\nmac = 02:4c:10:00:00:01\ncolour = red\n", "line 3: unknown setting 'colour'"},
        {"[box]\nmac = 02:4c:10:00:00:01\ntext = a=b\nanswer.c = d\n", "line 4: text and answer.* lines"},
        {"[box]\nmac = 02:4c:10:00:00:01\nanswer.x = " + long_value + "\n", "longer than 1014"},
        {"[box]\nmac = 02:4c:10:00:00:01\ncount = 0\n", "count must be"},
        {"[box]\nmac = 02:4c:10:00:00:01\ncount = 99999999999999\n", "bad count"},
        {"[box]\nmac = 02:4c:10:ff:ff:ff\ncount = 2\n", "past the MAC range"},
        {"[box]\nmac = 02:4c:10:00:00:01\ncount = 4096\n[box]\nmac = 02:4c:20:00:00:01\n", "more than 4096"},
        {"[printer]\n", "line 1: only [box] sections"},
        {"[box\n", "line 1: a section line ends with ']'"},
        {"[box]\nmac = 02:4c:10:00:00:01\njust words\n", "line 3: expected 'key = value'"},
        {"[box]\nmac = 02:4c:10:00:00:01\nauth = maybe\n", "auth must be yes or no"},
    };
    for (const Case& c : cases) {
        const devicesim::BoxFileResult r = devicesim::ParseBoxFile(c.text);
        // find() is used, so each case fixes only part of the message; on failure the input and
        // the actual error are printed.
        EXPECT_NE(r.error.find(c.error_part), std::string::npos) << c.text << "\ngave: " << r.error;
        EXPECT_TRUE(r.boxes.empty()) << c.text;
    }
}

TEST(BoxFileTest, ExampleFilesAndHarnessTextParse) {
    // The example files and the text written by the lab kit's BoxFileText must both parse, so the
    // writer and this parser agree on the format; hundred.boxes yields 101 boxes.
    const devicesim::BoxFileResult demo = devicesim::ParseBoxFile(lumiro::labkit::ExampleBoxes("demo.boxes"));
    EXPECT_EQ(demo.error, "");
    EXPECT_GE(demo.boxes.size(), 5u);
    const devicesim::BoxFileResult hundred = devicesim::ParseBoxFile(lumiro::labkit::ExampleBoxes("hundred.boxes"));
    EXPECT_EQ(hundred.error, "");
    EXPECT_EQ(hundred.boxes.size(), 101u);

    lumiro::labkit::BoxSpec quiet = lumiro::labkit::PrinterBox(2);
    quiet.behaviour = "silent";
    quiet.auth = true;
    // The third box uses a raw text instead of answer pairs, which must come back unchanged.
    lumiro::labkit::BoxSpec raw = lumiro::labkit::PrinterBox(3);
    raw.text = "no pairs at all";
    const devicesim::BoxFileResult written =
        devicesim::ParseBoxFile(lumiro::labkit::BoxFileText({lumiro::labkit::PrinterBox(1), quiet, raw}));
    ASSERT_EQ(written.error, "");
    ASSERT_EQ(written.boxes.size(), 3u);
    // The MAC written for PrinterBox(2) reads back as the lab kit's BoxMac(2) text.
    EXPECT_EQ(devicesim::MacText(written.boxes[1].mac), lumiro::labkit::BoxMac(2));
    EXPECT_EQ(written.boxes[1].behaviour, Behaviour::Silent);
    EXPECT_TRUE(written.boxes[1].auth);
    EXPECT_NE(written.boxes[0].answer_text.find("cups_name=Printer+1"), std::string::npos);
    EXPECT_EQ(written.boxes[2].answer_text, "no pairs at all");
}

// Builds a discovery frame from WIZARD_MAC carrying the enciphered "CC01", with the total length
// set to that one payload's size. The defaults give a broadcast search; `flags`, `dst` and
// `subtype` give the closing frames, answers, directed frames and commands the tests need.
std::vector<BYTE> WizardFrame(BYTE flags, DWORD sequence, const BYTE* dst = BROADCAST_MAC, BYTE subtype = SUB_SEARCH) {
    LinkFrame frame;
    frame.SetDestination(dst);
    frame.SetSource(WIZARD_MAC);
    frame.SetMsgType(MSG_DISCOVERY);
    frame.SetMsgSubtype(subtype);
    frame.SetFlags(flags);
    const std::vector<BYTE> payload = EncipherText("CC01");
    frame.SetPayload(payload);
    frame.SetTotalLength(static_cast<std::int32_t>(payload.size()));
    frame.SetSequence(sequence);
    return {frame.Data(), frame.Data() + frame.Length()};
}

// One box with a fixed MAC and a two-pair answer text, so a reply's deciphered payload can be
// compared with sim.Boxes()[0].answer_text.
devicesim::Box MakeBox(Behaviour behaviour, bool auth = false) {
    devicesim::Box box;
    box.name = "b";
    const BYTE mac[6] = {0x02, 0x4c, 0x10, 0x00, 0x00, 0x01};
    std::memcpy(box.mac, mac, 6);
    box.behaviour = behaviour;
    box.auth = auth;
    box.answer_text = "hostname=box&cups_port=631";
    return box;
}

DWORD Le32(const std::vector<BYTE>& bytes, std::size_t offset) {
    // Reads four bytes at `offset` as little-endian. The top byte is widened to DWORD before the
    // shift by 24, so a byte of 0x80 or more is not shifted into the sign bit of an int. Example:
    // bytes 01 00 00 00 read as 1.
    return bytes[offset] | (bytes[offset + 1] << 8) | (bytes[offset + 2] << 16) | (static_cast<DWORD>(bytes[offset + 3]) << 24);
}

// Each row sends a search with search_sequence and then a closing frame with search_sequence + 1,
// and says how many frames each draws, with what flags, destination and sequence. The
// PreviousSequence row expects sequences one below those received: 0 for the search and 1 for the
// closing frame.
TEST(SimulatorTest, EachBehaviourAnswersASearchAndAClosingFrameAsDescribed) {
    struct Case {
        Behaviour behaviour;
        bool auth;
        DWORD search_sequence;
        std::size_t answers;       // frames for the search
        BYTE answer_flags;
        bool to_broadcast;
        DWORD answer_sequence;
        std::size_t confirmations;  // frames for the closing frame with sequence search_sequence + 1
        DWORD confirm_sequence;
    } cases[] = {
        {Behaviour::Normal, false, 1, 1, 0x80, false, 1, 1, 2},
        {Behaviour::Normal, true, 1, 1, 0x81, false, 1, 1, 2},
        {Behaviour::Silent, false, 1, 0, 0, false, 0, 0, 0},
        {Behaviour::NeverConfirm, false, 1, 1, 0x80, false, 1, 0, 0},
        {Behaviour::AnswerTwice, false, 1, 2, 0x80, false, 1, 1, 2},
        {Behaviour::AnswerToBroadcast, false, 1, 1, 0x80, true, 1, 1, 2},
        {Behaviour::MoreFirst, false, 1, 1, 0x82, false, 1, 1, 2},
        {Behaviour::MoreFirst, false, 2, 1, 0x80, false, 2, 1, 3},  // only the first turn says "more"
        {Behaviour::PreviousSequence, false, 1, 1, 0x80, false, 0, 1, 1},
    };
    for (const Case& c : cases) {
        // The trace names the behaviour, auth and sequence, so the two Normal rows and the two
        // MoreFirst rows can be told apart when one fails.
        SCOPED_TRACE(devicesim::BehaviourName(c.behaviour) + std::string(c.auth ? " auth" : "") + " seq " +
                     std::to_string(c.search_sequence));
        // A fresh simulator for each row, so nothing from one row's exchange carries into the
        // next.
        const devicesim::Simulator sim({MakeBox(c.behaviour, c.auth)});
        devicesim::Received received;
        const std::vector<BYTE> search = WizardFrame(0, c.search_sequence);
        const std::vector<devicesim::Reply> answers = sim.Receive(search.data(), search.size(), &received);
        EXPECT_EQ(received.kind, devicesim::ReceivedKind::Search);
        ASSERT_EQ(answers.size(), c.answers);
        for (const devicesim::Reply& a : answers) {
            ASSERT_GE(a.bytes.size(), 60u);
            EXPECT_FALSE(a.confirmation);
            EXPECT_EQ(std::memcmp(a.bytes.data(), c.to_broadcast ? BROADCAST_MAC : WIZARD_MAC, 6), 0);
            EXPECT_EQ(std::memcmp(a.bytes.data() + 6, sim.Boxes()[0].mac, 6), 0);
            // Bytes 12 and 13 are the EtherType; FramesNotForTheBoxesGetNoReply changes byte 13 to
            // make its "another EtherType" case.
            EXPECT_EQ(a.bytes[12], 0x88);
            EXPECT_EQ(a.bytes[13], 0x7E);
            EXPECT_EQ(a.bytes[14], MSG_DISCOVERY);
            EXPECT_EQ(a.bytes[15], SUB_ANSWER);
            EXPECT_EQ(a.bytes[16], c.answer_flags);
            // Header fields are read by offset: the fragment length at 22, the sequence at 26 and
            // the payload from 30. An answer must be exactly header plus fragment, and its payload
            // must decipher back to the box's text.
            EXPECT_EQ(Le32(a.bytes, 26), c.answer_sequence);
            const DWORD fragment = Le32(a.bytes, 22);
            ASSERT_EQ(fragment + 30, a.bytes.size());
            EXPECT_EQ(DecipherBytes({a.bytes.data() + 30, fragment}), sim.Boxes()[0].answer_text);
        }
        const std::vector<BYTE> closing = WizardFrame(FLAG_FINAL, c.search_sequence + 1);
        const std::vector<devicesim::Reply> confirms = sim.Receive(closing.data(), closing.size(), &received);
        EXPECT_EQ(received.kind, devicesim::ReceivedKind::Closing);
        ASSERT_EQ(confirms.size(), c.confirmations);
        for (const devicesim::Reply& r : confirms) {
            EXPECT_TRUE(r.confirmation);
            // A confirmation is exactly 60 bytes, the least an answer may be.
            ASSERT_EQ(r.bytes.size(), 60u);
            EXPECT_EQ(std::memcmp(r.bytes.data(), c.to_broadcast ? BROADCAST_MAC : WIZARD_MAC, 6), 0);
            EXPECT_EQ(r.bytes[16], FLAG_REPLY | FLAG_FINAL);
            EXPECT_EQ(Le32(r.bytes, 26), c.confirm_sequence);
        }
    }
}

// Each malformed behaviour breaks one thing. The short answer stops at 24 bytes, before the
// sequence at 26. The oversized one claims a fragment of 65535 but carries only the enciphered
// text, with its sequence intact. The bad-cipher one has a consistent length, but its payload does
// not decipher to the text. A null `received` is passed throughout.
TEST(SimulatorTest, MalformedAnswersAreBrokenTheWayTheirNamesSay) {
    const std::vector<BYTE> search = WizardFrame(0, 1);
    const std::vector<BYTE> closing = WizardFrame(FLAG_FINAL, 2);

    const devicesim::Simulator short_box({MakeBox(Behaviour::MalformedShort)});
    std::vector<devicesim::Reply> r = short_box.Receive(search.data(), search.size(), nullptr);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].bytes.size(), 24u);  // ends inside the header: no sequence field
    EXPECT_EQ(r[0].bytes[16], FLAG_REPLY);

    const devicesim::Simulator oversized({MakeBox(Behaviour::MalformedOversizedFragmentLength)});
    r = oversized.Receive(search.data(), search.size(), nullptr);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(Le32(r[0].bytes, 22), 65535u);
    EXPECT_EQ(r[0].bytes.size(), 30 + EncipherText(oversized.Boxes()[0].answer_text).size());
    EXPECT_EQ(Le32(r[0].bytes, 26), 1u);

    const devicesim::Simulator bad_cipher({MakeBox(Behaviour::MalformedBadCipher)});
    r = bad_cipher.Receive(search.data(), search.size(), nullptr);
    ASSERT_EQ(r.size(), 1u);
    const DWORD fragment = Le32(r[0].bytes, 22);
    ASSERT_EQ(fragment + 30, r[0].bytes.size());
    EXPECT_NE(DecipherBytes({r[0].bytes.data() + 30, fragment}), bad_cipher.Boxes()[0].answer_text);

    // They still confirm the end of the exchange like any box.
    for (const devicesim::Simulator* sim : {&short_box, &oversized, &bad_cipher}) {
        r = sim->Receive(closing.data(), closing.size(), nullptr);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].bytes[16], 0xC0);
    }
}

// The hostile peers of the lab: what each one sends for a search, and that they confirm closing frames.
TEST(SimulatorTest, ForgingBoxesSendWhatTheirNamesSay) {
    // The rows give the frame count, message type, flags, command byte (byte 17) and payload size
    // of each forging behaviour. The list flood sends 64 frames of 1024 payload bytes; only the
    // first reply is inspected, and the count is checked first.
    const std::vector<BYTE> search = WizardFrame(0, 1);
    const std::vector<BYTE> closing = WizardFrame(FLAG_FINAL, 2);
    const struct {
        Behaviour behaviour;
        std::size_t frames;
        BYTE msg_type;
        BYTE flags;
        BYTE command;
        std::size_t payload;  // 0: the enciphered answer text
    } cases[] = {
        {Behaviour::ForgeConfig, 1, MSG_CONFIG, FLAG_REPLY, 0, 0},
        {Behaviour::ForgeListFlood, 64, MSG_LIST, FLAG_REPLY | FLAG_RAW, 5, 1024},
        {Behaviour::ForgeFinal, 1, MSG_DISCOVERY, FLAG_REPLY | FLAG_FINAL, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(devicesim::BehaviourName(c.behaviour));
        const devicesim::Simulator sim({MakeBox(c.behaviour)});
        const std::vector<devicesim::Reply> replies = sim.Receive(search.data(), search.size(), nullptr);
        ASSERT_EQ(replies.size(), c.frames);
        const std::vector<BYTE>& a = replies[0].bytes;
        ASSERT_GE(a.size(), 60u);
        EXPECT_EQ(std::memcmp(a.data(), WIZARD_MAC, 6), 0);
        EXPECT_EQ(a[14], c.msg_type);
        EXPECT_EQ(a[16], c.flags);
        EXPECT_EQ(a[17], c.command);
        EXPECT_EQ(Le32(a, 26), 1u);
        // The forged config carries the real enciphered answer text. A row with payload 0 and no
        // special case, the forged final, has no payload check.
        if (c.behaviour == Behaviour::ForgeConfig) {
            EXPECT_EQ(DecipherBytes({a.data() + 30, Le32(a, 22)}), sim.Boxes()[0].answer_text);
        } else if (c.payload != 0) {
            EXPECT_EQ(Le32(a, 22), c.payload);
            EXPECT_EQ(a.size(), 30 + c.payload);
        }
        const std::vector<devicesim::Reply> confirms = sim.Receive(closing.data(), closing.size(), nullptr);
        ASSERT_EQ(confirms.size(), 1u);
        EXPECT_EQ(confirms[0].bytes[16], FLAG_REPLY | FLAG_FINAL);
    }
}

// Ignored: an answer (FLAG_REPLY set), a frame from a simulated box's own MAC, another EtherType,
// a frame cut before the 30-byte header ends, one holding only the addresses, and an empty one. A
// search to an unknown MAC is still classed as Search but draws no answer; a directed subtype is
// Other.
TEST(SimulatorTest, FramesNotForTheBoxesGetNoReply) {
    const devicesim::Simulator sim({MakeBox(Behaviour::Normal)});
    const BYTE other_mac[6] = {0x02, 0x4c, 0x10, 0x00, 0x00, 0x99};
    std::vector<BYTE> answer_from_elsewhere = WizardFrame(FLAG_REPLY, 1);
    std::vector<BYTE> from_own_box = WizardFrame(0, 1);
    // Overwrites the source address (bytes 6 to 11) with the box's MAC.
    std::memcpy(from_own_box.data() + 6, sim.Boxes()[0].mac, 6);
    std::vector<BYTE> other_protocol = WizardFrame(0, 1);
    other_protocol[13] = 0x00;
    std::vector<BYTE> short_header = WizardFrame(0, 1);
    // 28 bytes ends inside the sequence field at 26 to 29.
    short_header.resize(28);
    struct Case {
        const char* what;
        std::vector<BYTE> frame;
        devicesim::ReceivedKind kind;
    } cases[] = {
        {"an answer", answer_from_elsewhere, devicesim::ReceivedKind::Ignored},
        {"from one of our boxes", from_own_box, devicesim::ReceivedKind::Ignored},
        {"another EtherType", other_protocol, devicesim::ReceivedKind::Ignored},
        {"cut inside the header", short_header, devicesim::ReceivedKind::Ignored},
        {"only the addresses", std::vector<BYTE>(answer_from_elsewhere.begin(), answer_from_elsewhere.begin() + 12),
         devicesim::ReceivedKind::Ignored},
        {"empty", {}, devicesim::ReceivedKind::Ignored},
        {"to another box's MAC", WizardFrame(0, 1, other_mac), devicesim::ReceivedKind::Search},
        {"a directed command", WizardFrame(0, 1, BROADCAST_MAC, SUB_DIRECT), devicesim::ReceivedKind::Other},
    };
    for (const Case& c : cases) {
        devicesim::Received received;
        EXPECT_TRUE(sim.Receive(c.frame.data(), c.frame.size(), &received).empty()) << c.what;
        // received.summary is printed on failure to show what the simulator made of the frame.
        EXPECT_EQ(received.kind, c.kind) << c.what << ": " << received.summary;
    }
    // A search addressed to the box itself is answered.
    EXPECT_EQ(sim.Receive(WizardFrame(0, 1, sim.Boxes()[0].mac).data(), 60, nullptr).size(), 1u);
}

}  // namespace
