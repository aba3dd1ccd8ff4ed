// Adding a printer cannot hang: a scheduler that accepts and never answers, a printer that trickles
// its answer or sends an endless one, each ends within its limit with the person's sentence; the add
// can be abandoned from another thread at once, and a queue it made is removed again. Printer
// addresses that name no printer on a network are refused, and the printer's own words are cut and
// cleared before they go anywhere.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/spooler.h"
#include "platform/os/sync.h"
#include "platform/os/text.h"
#include "printing/cups_limits.h"
#include "printing/print_jobs.h"
#include "printing/printer_address.h"
#include "printing/printer_connect.h"
#include "tests/platform/misbehaving_peer.h"
#include "tests/platform/private_cups.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using lumiro::printing::SpoolerSettings;
using lumiro::test::MisbehavingPeer;

const std::wstring WHY_NO_ANSWER_START = L"프린터가 응답하지 않습니다.";
const std::wstring WHY_NO_CUPS_START = L"인쇄 시스템(CUPS)에 연결할 수 없습니다.";
const std::wstring WHY_CANCELLED = L"프린터 추가를 취소했습니다.";
const std::wstring WHY_BAD_ADDRESS = L"프린터 주소가 올바르지 않습니다.";

std::string Repeat(const std::string& piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

bool StartsWith(const std::wstring& text, const std::wstring& start) { return text.compare(0, start.size(), start) == 0; }

SpoolerSettings ShortLimits() {
    SpoolerSettings settings;
    settings.printer_connect_ms = 1000;
    settings.printer_request_ms = 1500;
    settings.spooler_connect_ms = 1000;
    settings.spooler_request_ms = 1500;
    settings.printer_answer_limit = 64 * 1024;
    settings.loopback_printers = true;
    return settings;
}

class SpoolerLimitsTest : public ::testing::Test {
protected:
    void TearDown() override {
        lumiro::printing::ResetSpoolerSettings();
        ::unsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }
};

TEST_F(SpoolerLimitsTest, ASchedulerThatAcceptsAndNeverAnswersIsReportedWithinTheLimit) {
    lumiro::printing::SetSpoolerSettings(ShortLimits());
    MisbehavingPeer scheduler(MisbehavingPeer::Way::Silent);
    lumiro::test::UseCupsServer("127.0.0.1:" + std::to_string(scheduler.Port()));
    std::wstring why;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(nullptr, lumiro::platform::AddPrinterConnection(L"http://10.77.0.1:631/printers/P", &why));
    EXPECT_LT(Clock::now() - start, 6s);
    EXPECT_TRUE(StartsWith(why, WHY_NO_CUPS_START)) << lumiro::platform::WideToUtf8(why);
    EXPECT_GE(scheduler.Connections(), 1);
}

TEST(SpoolerLimitsDefaults, EveryRequestHasAConnectAndATotalLimit) {
    const SpoolerSettings settings;
    EXPECT_EQ(5000, settings.printer_connect_ms);
    EXPECT_EQ(15000, settings.printer_request_ms);
    EXPECT_EQ(5000, settings.spooler_connect_ms);
    EXPECT_EQ(30000, settings.spooler_request_ms);
    EXPECT_EQ(1024u * 1024u, settings.printer_answer_limit);
    EXPECT_FALSE(settings.loopback_printers);
}

// With this computer's scheduler running (a private cupsd, root only).
class SpoolerLimitsCupsTest : public SpoolerLimitsTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "cupsd needs root";
        m_root = fs::temp_directory_path() / ("lumiro-spooler-limits-" + std::to_string(::getpid()));
        fs::create_directories(m_root);
        m_pc = std::make_unique<lumiro::test::PrivateCups>(m_root / "pc", 0, std::vector<std::string>{});
        ASSERT_TRUE(m_pc->Started());
        lumiro::test::UseCupsServer(m_pc->Socket());
        lumiro::printing::SetSpoolerSettings(ShortLimits());
    }
    void TearDown() override {
        m_pc.reset();
        std::error_code ec;
        if (!m_root.empty()) fs::remove_all(m_root, ec);
        SpoolerLimitsTest::TearDown();
    }
    static std::wstring UrlAt(int port) { return L"http://127.0.0.1:" + std::to_wstring(port) + L"/printers/P"; }

    fs::path m_root;
    std::unique_ptr<lumiro::test::PrivateCups> m_pc;
};

TEST_F(SpoolerLimitsCupsTest, APrinterThatTricklesOrNeverEndsItsAnswerIsCutOffWithinTheLimit) {
    const struct Case {
        const char* what;
        MisbehavingPeer::Way way;
    } cases[] = {
        {"says nothing", MisbehavingPeer::Way::Silent},
        {"a byte every 200 ms", MisbehavingPeer::Way::Trickle},
        {"an answer without end", MisbehavingPeer::Way::Endless},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MisbehavingPeer printer(c.way);
        std::wstring why;
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(nullptr, lumiro::platform::AddPrinterConnection(UrlAt(printer.Port()), &why));
        EXPECT_LT(Clock::now() - start, 6s);
        EXPECT_TRUE(StartsWith(why, WHY_NO_ANSWER_START)) << lumiro::platform::WideToUtf8(why);
        EXPECT_EQ(printer.Connections(), 1);
    }
    EXPECT_EQ(m_pc->Lpstat("-v"), "") << "no queue may be made";
}

TEST_F(SpoolerLimitsCupsTest, AnAddAbandonedFromAnotherThreadEndsAtOnce) {
    SpoolerSettings settings = ShortLimits();
    settings.printer_request_ms = 60000;  // only the cancel can end it soon
    lumiro::printing::SetSpoolerSettings(settings);
    MisbehavingPeer printer(MisbehavingPeer::Way::Trickle);
    lumiro::platform::SpoolerCancel cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(500ms);
        cancel.Cancel();
    });
    std::wstring why;
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(nullptr, lumiro::platform::AddPrinterConnection(UrlAt(printer.Port()), &why, &cancel));
    canceller.join();
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(WHY_CANCELLED, why);
    EXPECT_EQ(m_pc->Lpstat("-v"), "");
    // A cancelled add stays cancelled: nothing more is asked.
    EXPECT_EQ(nullptr, lumiro::platform::AddPrinterConnection(UrlAt(printer.Port()), &why, &cancel));
    EXPECT_EQ(WHY_CANCELLED, why);
}

TEST_F(SpoolerLimitsCupsTest, TheQueueOfAnAbandonedAddIsRemovedAndAReusedOneStays) {
    const int port = lumiro::test::FreeLoopbackPort();
    lumiro::test::PrivateCups box(m_root / "box", port, {"P"});
    ASSERT_TRUE(box.Started());
    std::wstring why;
    HANDLE made = lumiro::platform::AddPrinterConnection(UrlAt(port), &why);
    ASSERT_NE(made, nullptr) << lumiro::platform::WideToUtf8(why);
    HANDLE reused = lumiro::platform::AddPrinterConnection(UrlAt(port), &why);
    ASSERT_NE(reused, nullptr);
    EXPECT_TRUE(lumiro::platform::RemoveAddedQueue(reused));
    EXPECT_NE(m_pc->Lpstat("-v"), "") << "a queue that was there before stays";
    EXPECT_TRUE(lumiro::platform::RemoveAddedQueue(made));
    EXPECT_EQ(m_pc->Lpstat("-v"), "");
    ClosePrinter(made);
    ClosePrinter(reused);
}

// Following a test page asks the printer behind the queue while the job waits: its answer has the
// add's limits too, so a printer that trickles or never ends its answer cannot hold the follower.
TEST_F(SpoolerLimitsCupsTest, AJobsPrinterThatTricklesOrNeverEndsItsAnswerIsCutOffWithinTheLimit) {
    const struct Case {
        const char* what;
        MisbehavingPeer::Way way;
    } cases[] = {
        {"a byte every 200 ms", MisbehavingPeer::Way::Trickle},
        {"an answer without end", MisbehavingPeer::Way::Endless},
    };
    const std::string cups = "CUPS_SERVER=" + lumiro::test::ShellQuote(m_pc->Socket()) + " ";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MisbehavingPeer printer(c.way);
        // A stopped queue of this computer that prints to that printer, with a job waiting in it.
        const std::string queue = "Follow_" + std::to_string(++n);
        ASSERT_EQ(std::system((cups + "lpadmin -p " + queue + " -E -v ipp://127.0.0.1:" + std::to_string(printer.Port()) +
                               "/printers/P >/dev/null 2>&1 && " + cups + "cupsdisable " + queue)
                                  .c_str()),
                  0);
        const std::string job = lumiro::test::Capture(cups + "lp -d " + queue + " /usr/share/cups/data/testprint");
        ASSERT_NE(job.find(queue + "-"), std::string::npos) << job;
        const int job_id = std::atoi(job.c_str() + job.find(queue + "-") + queue.size() + 1);
        lumiro::printing::JobSnapshot snapshot;
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(lumiro::printing::LookAtJob(queue, job_id, &snapshot), lumiro::printing::LookResult::Ok);
        EXPECT_LT(Clock::now() - start, 6s);
        EXPECT_EQ(snapshot.state, lumiro::printing::JobState::Pending);
        EXPECT_TRUE(snapshot.printer_asked);
        EXPECT_FALSE(snapshot.printer_answered);
        EXPECT_EQ(printer.Connections(), 1);
    }
}

// A scheduler's socket that listens and never answers, in a folder of its own: CUPS_SERVER names
// it while the object lives and is given back its former value afterwards.
class SilentScheduler {
public:
    SilentScheduler() {
        char folder[] = "/tmp/lumiro-silent-cups-XXXXXX";
        if (::mkdtemp(folder) == nullptr) return;
        m_folder = folder;
        const std::string path = m_folder + "/cups.sock";
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path.size() >= sizeof address.sun_path) return;
        path.copy(address.sun_path, path.size());
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 8) != 0)
            return;
        const char* former = std::getenv("CUPS_SERVER");
        if (former != nullptr) m_former = former;
        m_hadFormer = former != nullptr;
        lumiro::test::UseCupsServer(path);
        m_bListening = true;
    }
    ~SilentScheduler() {
        if (m_bListening) {
            if (m_hadFormer) lumiro::test::UseCupsServer(m_former);
            else {
                ::unsetenv("CUPS_SERVER");
                cupsSetServer(nullptr);
            }
        }
        if (m_fd >= 0) ::close(m_fd);
        std::error_code ec;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ec);
    }
    bool Listening() const { return m_bListening; }
    // Whether anyone has connected (the connection waits, never taken).
    bool Asked() const {
        pollfd waiting{m_fd, POLLIN, 0};
        return ::poll(&waiting, 1, 0) == 1;
    }

private:
    std::string m_folder;
    std::string m_former;
    bool m_hadFormer = false;
    bool m_bListening = false;
    int m_fd = -1;
};

TEST(PrinterHosts, AnAddressOfNoPrinterOnANetworkIsRefused) {
    using lumiro::printing::PrinterHosts;
    const struct Case {
        const char* host;
        bool network;
        bool loopback_too;
    } cases[] = {
        {"192.168.0.1", true, true},     {"10.77.0.1", true, true},        {"1.0.0.1", true, true},
        {"223.255.255.254", true, true}, {"0.0.0.0", false, false},        {"0.1.2.3", false, false},
        {"127.0.0.1", false, true},      {"127.255.255.254", false, true}, {"224.0.0.1", false, false},
        {"239.255.255.250", false, false}, {"240.0.0.1", false, false},    {"255.255.255.255", false, false},
        {"", false, false},              {"host", false, false},           {"1.2.3.4x", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(c.network, lumiro::printing::IsPrinterHostAllowed(c.host, PrinterHosts::Network));
        EXPECT_EQ(c.loopback_too, lumiro::printing::IsPrinterHostAllowed(c.host, PrinterHosts::LoopbackToo));
    }
    // The add refuses them before it asks anyone: libcups is pointed at a socket of the test's own,
    // which must see no connection (and the machine's own scheduler is never reached).
    SilentScheduler scheduler;
    ASSERT_TRUE(scheduler.Listening());
    for (const char* url : {"http://0.0.0.0:631/printers/P", "http://127.0.0.1:631/printers/P",
                            "http://224.0.0.251:631/printers/P", "http://255.255.255.255:631/printers/P"}) {
        SCOPED_TRACE(url);
        std::wstring why;
        EXPECT_EQ(nullptr, lumiro::platform::AddPrinterConnection(lumiro::platform::Utf8ToWide(url), &why));
        EXPECT_EQ(WHY_BAD_ADDRESS, why);
    }
    EXPECT_FALSE(scheduler.Asked()) << "a refused address reached the scheduler";
}

// The directed broadcast address of one of this computer's networks reaches every machine there.
TEST(PrinterHosts, ASubnetsBroadcastAddressIsNoPrinters) {
    using lumiro::printing::Ipv4Network;
    const std::vector<Ipv4Network> networks = {
        {0xC0A80014u, 0xFFFFFF00u},  // 192.168.0.20/24
        {0x0A4D0005u, 0xFFFF0000u},  // 10.77.0.5/16
        {0xAC100001u, 0xFFFFFFFEu},  // 172.16.0.1/31: no broadcast address
    };
    const struct Case {
        const char* host;
        bool broadcast;
    } cases[] = {
        {"192.168.0.255", true}, {"10.77.255.255", true},  {"192.168.0.254", false}, {"192.168.0.0", false},
        {"192.168.1.255", false}, {"10.77.0.255", false},  {"172.16.0.1", false},    {"172.16.0.0", false},
        {"not an address", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(lumiro::printing::IsDirectedBroadcast(c.host, networks), c.broadcast);
    }
    // This computer's own networks: each one's broadcast address is refused by the add before it
    // asks anyone (libcups points at a silent socket of the test's own, which must see nothing).
    SilentScheduler scheduler;
    ASSERT_TRUE(scheduler.Listening());
    for (const Ipv4Network& n : lumiro::printing::LocalIpv4Networks()) {
        if (n.mask > 0xFFFFFFFCu) continue;
        const std::uint32_t broadcast = (n.address & n.mask) | ~n.mask;
        const std::string host = std::to_string(broadcast >> 24) + "." + std::to_string((broadcast >> 16) & 0xFF) + "." +
                                 std::to_string((broadcast >> 8) & 0xFF) + "." + std::to_string(broadcast & 0xFF);
        SCOPED_TRACE(host);
        EXPECT_FALSE(lumiro::printing::MayBePrinterHost(host));
        std::wstring why;
        EXPECT_EQ(nullptr, lumiro::platform::AddPrinterConnection(lumiro::platform::Utf8ToWide("http://" + host + ":631/printers/P"), &why));
        EXPECT_EQ(WHY_BAD_ADDRESS, why);
    }
    EXPECT_FALSE(scheduler.Asked()) << "a refused broadcast address reached the scheduler";
}

TEST(PrinterText, ThePrintersOwnWordsAreCutAndClearedOfControlCharacters) {
    const struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"HP LaserJet 1020", "HP LaserJet 1020"},
        {"사무실 프린터", "사무실 프린터"},
        {"Evil\r\nHost: x", "Evil  Host: x"},
        {"tab\there\x7f" "end", "tab here end"},
        {"\x1b[31mred\x1b[0m", "[31mred [0m"},
        {"C1 \xc2\x85 next", "C1   next"},
        {"bad \xff\xfe bytes", "bad ?? bytes"},
        {"cut \xec\x82", "cut ??"},
        {"  padded  ", "padded"},
        {"\n\n", ""},
        {std::string(300, 'a'), std::string(127, 'a')},
        // Cut at a character boundary: 42 three-byte letters are 126 bytes, a 43rd does not fit.
        {Repeat("\xea\xb0\x80", 51), Repeat("\xea\xb0\x80", 42)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.substr(0, 40));
        const std::string cleaned = lumiro::printing::CleanPrinterText(c.in, lumiro::printing::PRINTER_TEXT_MAX);
        EXPECT_EQ(c.out, cleaned);
        EXPECT_LE(cleaned.size(), lumiro::printing::PRINTER_TEXT_MAX);
    }
}

}  // namespace
