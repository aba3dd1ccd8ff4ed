// The device simulator in the network lab: hand-made search and closing frames from pc0, answers captured there.
#include <gtest/gtest.h>
#include <pcap/pcap.h>

#include <chrono>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "link/cipher.h"
#include "link/frame.h"
#include "link/lab_guard.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"

namespace {

using namespace lumiro::labkit;

struct Captured {
    std::vector<BYTE> bytes;
};

class Wire {
public:
    explicit Wire(int pair) : m_nPair(pair) {
        const char* iface = PC_IFACE[pair];
        char errbuf[PCAP_ERRBUF_SIZE] = {};
        // This test sends with libpcap itself: the same catch as the exchange engine's comes first.
        std::string why;
        if (!lumiro::link::MayOpenCaptureDevices(&why)) {
            ADD_FAILURE() << why;
            return;
        }
        m_pcap = pcap_open_live(iface, FRAME_SNAPLEN, 0, 1, errbuf);
        EXPECT_NE(m_pcap, nullptr) << errbuf;
        // Without traffic a blocking read on Linux may wait far past its timeout: poll instead.
        if (m_pcap != nullptr) pcap_setnonblock(m_pcap, 1, errbuf);
    }
    ~Wire() {
        if (m_pcap != nullptr) pcap_close(m_pcap);
    }
    bool Send(BYTE flags, DWORD sequence) {
        LinkFrame frame;
        frame.SetDestination(BROADCAST_MAC);
        frame.SetSource(PC_MAC[m_nPair]);
        frame.SetMsgType(MSG_DISCOVERY);
        frame.SetMsgSubtype(SUB_SEARCH);
        frame.SetFlags(flags);
        const std::vector<BYTE> payload = EncipherText("CC01");
        frame.SetPayload(payload);
        frame.SetTotalLength(static_cast<std::int32_t>(payload.size()));
        frame.SetSequence(sequence);
        return m_pcap != nullptr && pcap_sendpacket(m_pcap, frame.Data(), static_cast<int>(frame.Length())) == 0;
    }
    // Answers (FLAG_REPLY) captured until `expected` have come or the deadline has passed (a test
    // then fails on the count instead of hanging; no fixed wait that a loaded machine could outlast).
    std::vector<Captured> Collect(std::size_t expected, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
        std::vector<Captured> frames;
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (m_pcap != nullptr && frames.size() < expected && std::chrono::steady_clock::now() < end) {
            pcap_pkthdr* header = nullptr;
            const u_char* data = nullptr;
            if (pcap_next_ex(m_pcap, &header, &data) != 1) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                continue;
            }
            if (header->caplen >= 30 && data[12] == 0x88 && data[13] == 0x7E && (data[16] & FLAG_REPLY) != 0)
                frames.push_back({std::vector<BYTE>(data, data + header->caplen)});
        }
        return frames;
    }

private:
    int m_nPair;
    pcap_t* m_pcap = nullptr;
};

// The simulator's log lines with both words, once there are `count` of them (or the deadline passed):
// a line is written just after its frame is sent, so it may trail the frame a little.
int AwaitLogLines(const std::string& log, const std::string& word, const std::string& word2, int count) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int seen = CountLogLines(log, word, word2);
    while (seen < count && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        seen = CountLogLines(log, word, word2);
    }
    return seen;
}

DWORD Sequence(const Captured& c) {
    return c.bytes[26] | (c.bytes[27] << 8) | (c.bytes[28] << 16) | (static_cast<DWORD>(c.bytes[29]) << 24);
}

TEST(DevicesimLab, AnswersASearchAndConfirmsTheClosingFrame) {
    BoxSpec silent = PrinterBox(3);
    silent.behaviour = "silent";
    LabSetup setup;
    setup.timeout_seconds = 60;
    setup.boxes = BoxFileText({PrinterBox(1), PrinterBox(2), silent});
    LUMIRO_LAB_BODY(setup);

    Wire wire(0);
    ASSERT_TRUE(wire.Send(0, 1));
    const std::vector<Captured> answers = wire.Collect(2);
    ASSERT_EQ(answers.size(), 2u);
    for (std::size_t i = 0; i < answers.size(); ++i) {
        const std::vector<BYTE>& a = answers[i].bytes;
        EXPECT_EQ(std::memcmp(a.data(), PC_MAC[0], 6), 0);
        EXPECT_EQ(std::vector<BYTE>(a.begin() + 6, a.begin() + 12), BoxMacBytes(static_cast<int>(i) + 1));
        EXPECT_EQ(a[14], MSG_DISCOVERY);
        EXPECT_EQ(a[15], SUB_ANSWER);
        EXPECT_EQ(a[16], FLAG_REPLY);
        EXPECT_EQ(Sequence(answers[i]), 1u);
        const DWORD fragment = a[22] | (a[23] << 8);
        ASSERT_LE(30u + fragment, a.size());
        EXPECT_NE(DecipherBytes({a.data() + 30, fragment}).find("hostname=box-" + std::to_string(i + 1)),
                  std::string::npos);
    }

    ASSERT_TRUE(wire.Send(FLAG_FINAL, 2));
    const std::vector<Captured> confirms = wire.Collect(2);
    ASSERT_EQ(confirms.size(), 2u);
    for (const Captured& c : confirms) {
        EXPECT_EQ(c.bytes[16], FLAG_REPLY | FLAG_FINAL);
        EXPECT_EQ(Sequence(c), 2u);
    }

    // The simulator logged what it received, including for the silent box's sake, and what it sent.
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv search", "seq=1"), 1);
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv closing", "seq=2"), 1);
    EXPECT_EQ(AwaitLogLines(ThisLab().log, "send answer", "", 2), 2);
    EXPECT_EQ(AwaitLogLines(ThisLab().log, "send confirm", "", 2), 2);
}

TEST(DevicesimLab, NoAnswerOfAHundredAndOneBoxesIsLost) {
    LabSetup setup;
    setup.timeout_seconds = 60;
    setup.boxes = ExampleBoxes("hundred.boxes");
    LUMIRO_LAB_BODY(setup);

    Wire wire(0);
    ASSERT_TRUE(wire.Send(0, 1));
    std::set<std::vector<BYTE>> sources;
    for (const Captured& c : wire.Collect(101))
        sources.insert(std::vector<BYTE>(c.bytes.begin() + 6, c.bytes.begin() + 12));
    EXPECT_EQ(sources.size(), 101u);
    EXPECT_EQ(CountLogLines(ThisLab().log, "send-failed"), 0);
}

TEST(DevicesimLab, TwoPairsEachWithItsOwnBoxes) {
    LabSetup setup;
    setup.timeout_seconds = 60;
    setup.boxes = BoxFileText({PrinterBox(1)});
    setup.boxes2 = BoxFileText({PrinterBox(2), PrinterBox(3)});
    LUMIRO_LAB_BODY(setup);

    Wire first(0);
    Wire second(1);
    ASSERT_TRUE(first.Send(0, 1));
    EXPECT_EQ(first.Collect(1).size(), 1u);
    ASSERT_TRUE(second.Send(0, 1));
    const std::vector<Captured> answers = second.Collect(2);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(std::memcmp(answers[0].bytes.data(), PC_MAC[1], 6), 0);
    // Each wire reached only its own simulator.
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv search"), 1);
    EXPECT_EQ(CountLogLines(ThisLab().log2, "recv search"), 1);
    EXPECT_EQ(AwaitLogLines(ThisLab().log2, "send answer", "", 2), 2);
}

}  // namespace
