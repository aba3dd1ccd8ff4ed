// The capture helper in the network lab: what it refuses to send reaches no wire, nothing of the
// program's environment reaches it, other traffic never reaches the program, a helper that dies
// mid-search ends that search with what it had and the next search starts another, and its own
// lab-only catch holds wherever it is started.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "discovery/wizard_command.h"
#include "link/exchange_engine.h"
#include "link/link_context.h"
#include "link/reply_parser.h"
#include "link/text_field.h"
#include "platform/capture_helper/capture_rules.h"
#include "platform/os/capture_helper.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"

namespace {

using namespace lumiro::labkit;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::uint8_t BROADCAST[6] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
constexpr std::uint8_t STATION[6] = {0x02, 0x4c, 0x10, 0x00, 0x00, 0x42};
constexpr std::uint8_t STRANGER[6] = {0x02, 0x4c, 0x10, 0x00, 0x00, 0x43};
constexpr std::uint16_t OTHER_TYPE = 0x88b5;  // the local experimental EtherType

Bytes Frame(const std::uint8_t* to, const std::uint8_t* from, std::uint16_t type, std::uint8_t marker,
            std::size_t size = 60) {
    Bytes frame(size, 0);
    std::memcpy(frame.data(), to, 6);
    std::memcpy(frame.data() + 6, from, 6);
    frame[12] = static_cast<std::uint8_t>(type >> 8);
    frame[13] = static_cast<std::uint8_t>(type);
    frame[14] = 0x5a;  // what the tap counts: frames of this test, with their marker
    frame[15] = marker;
    return frame;
}

// A packet socket on the boxes' end of the wire (lan0), made by a thread that enters the boxes'
// namespace; the socket stays there when the thread is gone.
class LanTap {
public:
    LanTap() {
        std::thread([this] {
            const std::string path = "/run/netns/" + ThisLab().lan_namespace;
            const int ns = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (ns < 0) return;
            if (::setns(ns, CLONE_NEWNET) == 0) {
                m_fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, htons(ETH_P_ALL));
                m_index = static_cast<int>(::if_nametoindex(LAN_IFACE[0]));
                sockaddr_ll at{};
                at.sll_family = AF_PACKET;
                at.sll_protocol = htons(ETH_P_ALL);
                at.sll_ifindex = m_index;
                if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
                    ::close(m_fd);
                    m_fd = -1;
                }
            }
            ::close(ns);
        }).join();
    }
    ~LanTap() {
        if (m_fd >= 0) ::close(m_fd);
    }
    LanTap(const LanTap&) = delete;
    LanTap& operator=(const LanTap&) = delete;

    bool Ready() const { return m_fd >= 0; }

    void Send(const Bytes& frame) {
        sockaddr_ll to{};
        to.sll_family = AF_PACKET;
        to.sll_ifindex = m_index;
        to.sll_halen = 6;
        std::memcpy(to.sll_addr, frame.data(), 6);
        // A full send buffer is waited out: the flood must reach the wire whole.
        while (::sendto(m_fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0 &&
               (errno == EAGAIN || errno == ENOBUFS)) {
            pollfd ready{m_fd, POLLOUT, 0};
            ::poll(&ready, 1, 10);
        }
    }

    // Markers of this test's frames that arrived from the computer's side within the time.
    std::vector<int> Arrivals(std::chrono::milliseconds within) {
        std::vector<int> markers;
        const auto end = Clock::now() + within;
        while (Clock::now() < end) {
            pollfd ready{m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 5) <= 0) continue;
            std::uint8_t frame[2048];
            sockaddr_ll from{};
            socklen_t from_length = sizeof from;
            const ssize_t got = ::recvfrom(m_fd, frame, sizeof frame, 0, reinterpret_cast<sockaddr*>(&from), &from_length);
            if (got < 16 || from.sll_pkttype == PACKET_OUTGOING || frame[14] != 0x5a) continue;
            markers.push_back(frame[15]);
        }
        return markers;
    }

private:
    int m_fd = -1;
    int m_index = 0;
};

// The helper program driven directly over its socket, as anyone on the computer could drive it.
class RawHelper {
public:
    explicit RawHelper(bool lab_only = false) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pair[1], CAPTURE_SOCKET_FD);
        const std::string path = lumiro::platform::CaptureHelperPath();
        std::string program = path;
        char lab[] = CAPTURE_LAB_ONLY_ARGUMENT;
        char* argv[] = {program.data(), lab_only ? lab : nullptr, nullptr};
        char* envp[] = {nullptr};
        if (::posix_spawn(&m_pid, path.c_str(), &actions, nullptr, argv, envp) == 0) m_fd = pair[0];
        posix_spawn_file_actions_destroy(&actions);
        ::close(pair[1]);
        if (m_fd < 0) ::close(pair[0]);
    }
    ~RawHelper() {
        End();
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    RawHelper(const RawHelper&) = delete;
    RawHelper& operator=(const RawHelper&) = delete;

    struct Reply {
        int kind = -1;
        std::string payload;
    };

    Reply Ask(std::uint8_t kind, std::uint8_t slot, const Bytes& payload) {
        Bytes message(CAPTURE_HEADER_BYTES + payload.size());
        capture_put_header(message.data(), kind, slot, static_cast<std::uint32_t>(payload.size()));
        std::copy(payload.begin(), payload.end(), message.begin() + CAPTURE_HEADER_BYTES);
        return AskRaw(message);
    }
    Reply AskRaw(const Bytes& message) {
        Reply reply;
        if (::send(m_fd, message.data(), message.size(), MSG_NOSIGNAL) < 0) return reply;
        pollfd ready{m_fd, POLLIN, 0};
        if (::poll(&ready, 1, 5000) <= 0) return reply;
        std::uint8_t got[CAPTURE_MESSAGE_MAX];
        const ssize_t n = ::recv(m_fd, got, sizeof got, 0);
        if (n < CAPTURE_HEADER_BYTES) return reply;
        reply.kind = got[0];
        reply.payload.assign(reinterpret_cast<const char*>(got) + CAPTURE_HEADER_BYTES, static_cast<std::size_t>(n) - CAPTURE_HEADER_BYTES);
        return reply;
    }
    // Closes the program's end; true when the helper then ends by itself within the time.
    bool EndsWhenClosed(std::chrono::milliseconds within) {
        End();
        const auto end = Clock::now() + within;
        while (Clock::now() < end) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = 0;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
    bool Running() const { return m_fd >= 0; }

private:
    void End() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }
    pid_t m_pid = 0;
    int m_fd = -1;
};

Bytes Name(const char* name) { return Bytes(name, name + std::strlen(name)); }

// Reads through the helper until a link frame from `from` arrives; false after the time.
bool AwaitFrameFrom(RawHelper& helper, const std::uint8_t* from, std::chrono::milliseconds within) {
    const auto end = Clock::now() + within;
    while (Clock::now() < end) {
        const RawHelper::Reply reply = helper.Ask(CAPTURE_NEXT, 0, {});
        if (reply.kind == CAPTURE_FRAME && reply.payload.size() >= 4 + 14 &&
            std::memcmp(reply.payload.data() + 4 + 6, from, 6) == 0) {
            return true;
        }
    }
    return false;
}

TEST(CaptureHelperLab, RefusedFramesNeverReachTheWireAndTheHelperEndsWithItsProgram) {
    LabSetup setup;  // no simulator: the tap is the only other station
    LUMIRO_LAB_BODY(setup);
    LanTap tap;
    ASSERT_TRUE(tap.Ready());
    RawHelper helper;
    ASSERT_TRUE(helper.Running());
    const RawHelper::Reply opened = helper.Ask(CAPTURE_OPEN, 0, Name(PC_IFACE[0]));
    ASSERT_EQ(opened.kind, CAPTURE_DONE) << opened.payload;
    ASSERT_EQ(opened.payload, std::string(reinterpret_cast<const char*>(PC_MAC[0]), 6));

    // A station that speaks the protocol to us becomes one the program may address.
    tap.Send(Frame(PC_MAC[0], STATION, CAPTURE_ETHERTYPE, 0));
    ASSERT_TRUE(AwaitFrameFrom(helper, STATION, std::chrono::seconds(5)));

    const struct {
        const char* what;
        Bytes frame;
        bool sent;
    } rows[] = {
        {"a search to broadcast", Frame(BROADCAST, PC_MAC[0], CAPTURE_ETHERTYPE, 1), true},
        {"a request to the station that answered", Frame(STATION, PC_MAC[0], CAPTURE_ETHERTYPE, 2), true},
        {"a full-size frame", Frame(BROADCAST, PC_MAC[0], CAPTURE_ETHERTYPE, 3, CAPTURE_FRAME_MAX), true},
        {"another EtherType", Frame(BROADCAST, PC_MAC[0], 0x0800, 4), false},
        {"another source address", Frame(BROADCAST, LAN_MAC[0], CAPTURE_ETHERTYPE, 5), false},
        {"a station that never answered", Frame(STRANGER, PC_MAC[0], CAPTURE_ETHERTYPE, 6), false},
        {"an oversize frame", Frame(BROADCAST, PC_MAC[0], CAPTURE_ETHERTYPE, 7, CAPTURE_FRAME_MAX + 1), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const RawHelper::Reply reply = helper.Ask(CAPTURE_SEND, 0, row.frame);
        EXPECT_EQ(reply.kind, row.sent ? CAPTURE_DONE : CAPTURE_FAILED) << reply.payload;
        const std::vector<int> arrived = tap.Arrivals(std::chrono::milliseconds(row.sent ? 300 : 100));
        EXPECT_EQ(arrived.size(), row.sent ? 1u : 0u);
    }

    // Too many a second: a burst gets the rate's worth through, counted on the wire, and the rest
    // is refused; a second later frames go again. The burst starts in a sending second of its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    int done = 0;
    int refused = 0;
    for (int i = 0; i < CAPTURE_FRAMES_PER_SECOND + 50; ++i) {
        const int kind = helper.Ask(CAPTURE_SEND, 0, Frame(BROADCAST, PC_MAC[0], CAPTURE_ETHERTYPE, 8)).kind;
        done += kind == CAPTURE_DONE;
        refused += kind == CAPTURE_FAILED;
    }
    EXPECT_LE(done, CAPTURE_FRAMES_PER_SECOND);
    EXPECT_GE(refused, 50);
    EXPECT_EQ(static_cast<int>(tap.Arrivals(std::chrono::milliseconds(500)).size()), done);
    bool sends_again = false;
    for (const auto end = Clock::now() + std::chrono::seconds(3); !sends_again && Clock::now() < end;) {
        sends_again = helper.Ask(CAPTURE_SEND, 0, Frame(BROADCAST, PC_MAC[0], CAPTURE_ETHERTYPE, 9)).kind == CAPTURE_DONE;
        if (!sends_again) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(sends_again) << "the helper never sent again after a burst";

    // Malformed requests are answered with a refusal, and the helper goes on.
    EXPECT_EQ(helper.AskRaw(Bytes{CAPTURE_NEXT, 0, 0, 0, 9, 0, 0, 0}).kind, CAPTURE_FAILED);
    EXPECT_EQ(helper.AskRaw(Bytes(CAPTURE_MESSAGE_MAX + 100, CAPTURE_SEND)).kind, CAPTURE_FAILED);
    EXPECT_EQ(helper.Ask(CAPTURE_OPEN, 1, Name("lo")).kind, CAPTURE_FAILED);
    EXPECT_EQ(helper.Ask(CAPTURE_SEND, 2, Frame(BROADCAST, PC_MAC[0], CAPTURE_ETHERTYPE, 10)).kind, CAPTURE_FAILED);
    EXPECT_EQ(helper.Ask(CAPTURE_CLOSE, 0, {}).kind, CAPTURE_DONE);
    EXPECT_TRUE(helper.EndsWhenClosed(std::chrono::seconds(5)));
}

TEST(CaptureHelperLab, NothingOfTheProgramsEnvironmentReachesTheHelper) {
    LabSetup setup;
    LUMIRO_LAB_BODY(setup);
    const std::string mark = std::filesystem::temp_directory_path() / ("lumiro-loadmark-" + std::to_string(::getpid()));
    std::filesystem::remove(mark);
    // What a person could set before starting the program, to run code in the helper or bend libpcap.
    const struct {
        const char* name;
        std::string value;
    } variables[] = {
        {"LD_PRELOAD", LUMIRO_LOADMARK_LIBRARY},
        {"LD_LIBRARY_PATH", std::filesystem::path(LUMIRO_LOADMARK_LIBRARY).parent_path().string()},
        {"LD_AUDIT", LUMIRO_LOADMARK_LIBRARY},
        {"LUMIRO_LOADMARK", mark},
        {"PCAP_FRAMES", "1"},
        {"GCONV_PATH", "/tmp"},
    };
    for (const auto& v : variables) ::setenv(v.name, v.value.c_str(), 1);
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_t* handle = RealCaptureLibrary().open_live(PC_IFACE[0], EXCHANGE_SNAPLEN, 0, 1, errbuf);
    const pid_t pid = lumiro::platform::CaptureHelperPid();
    for (const auto& v : variables) ::unsetenv(v.name);
    ASSERT_NE(handle, nullptr) << errbuf;
    ASSERT_GT(pid, 0);
    EXPECT_EQ(ReadFile("/proc/" + std::to_string(pid) + "/environ"), "");
    EXPECT_FALSE(std::filesystem::exists(mark)) << ReadFile(mark);
    // The tests' catch goes as the one argument, which can only restrict.
    std::string command_line = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
    for (char& c : command_line) c = c == 0 ? ' ' : c;
    EXPECT_NE(command_line.find(" " CAPTURE_LAB_ONLY_ARGUMENT), std::string::npos) << command_line;
    RealCaptureLibrary().close(handle);
    std::filesystem::remove(mark);
}

TEST(CaptureHelperLab, AFloodOfOtherFramesNeverReachesTheProgram) {
    LabSetup setup;
    LUMIRO_LAB_BODY(setup);
    LanTap tap;
    ASSERT_TRUE(tap.Ready());
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    const CaptureLibrary& capture = RealCaptureLibrary();
    pcap_t* handle = capture.open_live(PC_IFACE[0], EXCHANGE_SNAPLEN, 0, 1, errbuf);
    ASSERT_NE(handle, nullptr) << errbuf;

    // Other protocols to us and to everyone, and the link protocol to another station's address
    // (seen only in promiscuous mode), with the link protocol to us now and then.
    constexpr int ROUNDS = 400;
    std::thread flood([&] {
        for (int i = 0; i < ROUNDS; ++i) {
            tap.Send(Frame(PC_MAC[0], LAN_MAC[0], OTHER_TYPE, 1));
            tap.Send(Frame(BROADCAST, LAN_MAC[0], 0x0800, 2));
            tap.Send(Frame(STRANGER, LAN_MAC[0], CAPTURE_ETHERTYPE, 3));
            if (i % 40 == 0) tap.Send(Frame(PC_MAC[0], LAN_MAC[0], CAPTURE_ETHERTYPE, 4));
        }
    });
    int ours = 0;
    int others = 0;
    const auto end = Clock::now() + std::chrono::seconds(10);
    while (ours < ROUNDS / 40 && Clock::now() < end) {
        pcap_pkthdr* header = nullptr;
        const u_char* bytes = nullptr;
        const int got = capture.next_ex(handle, &header, &bytes);
        ASSERT_GE(got, 0);
        if (got != 1) continue;
        if (header->caplen >= 16 && bytes[12] == 0x88 && bytes[13] == 0x7e && bytes[15] == 4) {
            ++ours;
        } else {
            ++others;
        }
    }
    flood.join();
    // Whatever was still on its way is drained too.
    for (int i = 0; i < 200; ++i) {
        pcap_pkthdr* header = nullptr;
        const u_char* bytes = nullptr;
        if (capture.next_ex(handle, &header, &bytes) == 1) ++(bytes[15] == 4 ? ours : others);
    }
    capture.close(handle);
    EXPECT_EQ(ours, ROUNDS / 40);
    EXPECT_EQ(others, 0);
}

// One discovery search on pc0, the way the worker runs it, with short "seconds".
struct SearchRun {
    bool completed = false;
    int count = 0;
    std::string err;
};

SearchRun Search() {
    SetExchangeSecondLength(250);
    CWpcap wpcap;
    FillTextField(wpcap.Context().device, PC_IFACE[0]);
    std::memcpy(wpcap.Context().source_mac, PC_MAC[0], 6);
    WizardCommand(WC_DISCOVER, &wpcap.Context());
    SearchRun run;
    const auto table = std::make_unique<DeviceTable>();
    ReplyParser parser(wpcap, *table);
    ::testing::internal::CaptureStderr();
    run.completed = RunExchange(wpcap.Context(), parser) == ExchangeResult::Completed;
    run.err = ::testing::internal::GetCapturedStderr();
    run.count = table->count;
    SetExchangeSecondLength(1000);
    return run;
}

TEST(CaptureHelperLab, AHelperKilledMidSearchEndsThatSearchWithWhatItHadAndTheNextStartsAnother) {
    BoxSpec box = PrinterBox(1);
    box.behaviour = "never-confirm";  // the search goes on listening after its answer
    LabSetup setup;
    setup.boxes = BoxFileText({box});
    LUMIRO_LAB_BODY(setup);
    pid_t killed = 0;
    std::thread killer([&] {
        // Once the closing frame is on the wire the box's answer is in the table.
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (CountLogLines(ThisLab().log, "recv closing") == 0 && Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        killed = lumiro::platform::CaptureHelperPid();
        if (killed > 0) ::kill(killed, SIGKILL);
    });
    const SearchRun first = Search();
    killer.join();
    ASSERT_GT(killed, 0);
    EXPECT_FALSE(first.completed);
    EXPECT_EQ(first.count, 1);
    EXPECT_NE(first.err.find("error: the capture helper ended"), std::string::npos) << first.err;
    EXPECT_LT(CountLogLines(ThisLab().log, "recv closing"), 3) << "the search went on after its helper died";

    const SearchRun second = Search();
    EXPECT_EQ(second.count, 1);
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv search"), 2);
    const pid_t next = lumiro::platform::CaptureHelperPid();
    EXPECT_GT(next, 0);
    EXPECT_NE(next, killed);
}

TEST(CaptureHelperLab, StartedLabOnlyOutsideTheLabTheHelperOpensNothing) {
    LabSetup setup;
    LUMIRO_LAB_BODY(setup);
    // A namespace of its own for one thread, with an adapter the helper would otherwise open: the
    // helpers started from that thread live there.
    RawHelper::Reply lab_only;
    RawHelper::Reply unrestricted;
    bool ready = false;
    std::thread([&] {
        if (::unshare(CLONE_NEWNET) != 0) return;
        ready = Shell("ip link add name lumtest0 type veth peer name lumtest1 && ip link set lumtest0 up && ip link set lumtest1 up") == 0;
        if (!ready) return;
        RawHelper restricted(true);
        lab_only = restricted.Ask(CAPTURE_OPEN, 0, Name("lumtest0"));
        RawHelper free;
        unrestricted = free.Ask(CAPTURE_OPEN, 0, Name("lumtest0"));
    }).join();
    ASSERT_TRUE(ready);
    EXPECT_EQ(lab_only.kind, CAPTURE_FAILED);
    EXPECT_NE(lab_only.payload.find("outside the network lab"), std::string::npos) << lab_only.payload;
    EXPECT_EQ(unrestricted.kind, CAPTURE_DONE) << unrestricted.payload;
    // In the lab's own namespace the same argument lets it open.
    RawHelper here(true);
    EXPECT_EQ(here.Ask(CAPTURE_OPEN, 0, Name(PC_IFACE[0])).kind, CAPTURE_DONE);
}

}  // namespace
