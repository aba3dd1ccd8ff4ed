// The spooler against real private CUPS schedulers: a box's print server with shared raw queues on a
// loopback port, and the computer's own scheduler that queues are added to. Adding asks the printer
// first, makes one queue per printer (reused the second time), percent-encodes names with blanks and
// Hangul letters, refuses bad addresses, and the test page reaches the box.
#include <cups/cups.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/debug_trace.h"
#include "platform/os/shell_print.h"
#include "platform/os/spooler.h"
#include "platform/os/spooler_auth.h"
#include "platform/os/sync.h"
#include "platform/os/text.h"
#include "printing/cups_limits.h"
#include "printing/cups_login.h"
#include "printing/printer_address.h"
#include "tests/platform/loopback_listener.h"
#include "tests/platform/misbehaving_peer.h"
#include "tests/platform/answering_printer.h"
#include "tests/platform/private_cups.h"
#include "tests/testkit/state_folder.h"

namespace {

namespace fs = std::filesystem;
using lumiro::platform::DriverRule;
using lumiro::platform::PrinterConnectionInfo;
using lumiro::test::PrivateCups;

const char* const OFFICE = "Office Printer";
const char* const HANGUL = "사무실 프린터";

// A box's share is a CUPS raw queue: it offers the formats of CUPS's IPP Everywhere driver (PWG
// raster and URF among what CUPS can convert to) and answers every attribute that driver asks for,
// so it is added driverless; it reports no model of its own.
void ExpectDriverless(const PrinterConnectionInfo& info) {
    EXPECT_EQ(info.rule, DriverRule::Driverless);
    EXPECT_EQ(info.driver, "everywhere");
    EXPECT_EQ(info.make_and_model, "Local Raw Printer");
}

class SpoolerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (geteuid() != 0) return;
        s_root = fs::temp_directory_path() / ("lumiro-spooler-" + std::to_string(getpid()));
        fs::create_directories(s_root);
        s_port = lumiro::test::FreeLoopbackPort();
        s_box = std::make_unique<PrivateCups>(s_root / "box", s_port, std::vector<std::string>{OFFICE, HANGUL});
    }
    static void TearDownTestSuite() {
        s_box.reset();
        std::error_code ec;
        if (!s_root.empty()) fs::remove_all(s_root, ec);
    }
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "cupsd needs root";
        ASSERT_TRUE(s_box && s_box->Started());
        // A fresh computer-side scheduler per test: no queue is left over from another test.
        const fs::path dir = s_root / ("pc-" + std::to_string(++s_count));
        m_pc = std::make_unique<PrivateCups>(dir, 0, std::vector<std::string>{}, DebianPolicy());
        ASSERT_TRUE(m_pc->Started());
        lumiro::test::UseCupsServer(m_pc->Socket());
        // The box's scheduler listens on loopback, which the wizard refuses as a printer's address.
        lumiro::printing::SpoolerSettings settings;
        settings.loopback_printers = true;
        lumiro::printing::SetSpoolerSettings(settings);
    }
    void TearDown() override {
        m_pc.reset();
        lumiro::printing::ResetSpoolerSettings();
    }
    virtual bool DebianPolicy() const { return false; }

    static std::wstring Url(const std::wstring& name) {
        return L"http://127.0.0.1:" + std::to_wstring(s_port) + L"/printers/" + name;
    }

    static inline fs::path s_root;
    static inline int s_port = 0;
    static inline std::unique_ptr<PrivateCups> s_box;
    static inline int s_count = 0;
    std::unique_ptr<PrivateCups> m_pc;
};

TEST_F(SpoolerTest, AddsAQueueForTheBoxPrinterAndReusesItTheSecondTime) {
    std::wstring why;
    HANDLE first = lumiro::platform::AddPrinterConnection(Url(L"Office Printer"), &why);
    ASSERT_NE(first, nullptr);
    PrinterConnectionInfo info;
    ASSERT_TRUE(lumiro::platform::GetPrinterConnectionInfo(first, &info));
    const std::string uri = "ipp://127.0.0.1:" + std::to_string(s_port) + "/printers/Office%20Printer";
    EXPECT_EQ(info.device_uri, uri);
    EXPECT_EQ(info.queue, "Office_Printer");
    ExpectDriverless(info);
    EXPECT_EQ(m_pc->Lpstat("-v"), "device for Office_Printer: " + uri + "\n");

    // Level 1: a first call for the size, then the name as "\\HOST:PORT\NAME".
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(first, 1, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_GT(needed, sizeof(PRINTER_INFO_1W));
    std::vector<BYTE> buffer(needed);
    EXPECT_FALSE(GetPrinterW(first, 1, buffer.data(), needed - 1, &needed));
    ASSERT_TRUE(GetPrinterW(first, 1, buffer.data(), needed, &needed));
    const auto* level1 = reinterpret_cast<const PRINTER_INFO_1W*>(buffer.data());
    EXPECT_EQ(std::wstring(level1->pName), L"\\\\127.0.0.1:" + std::to_wstring(s_port) + L"\\Office Printer");
    EXPECT_TRUE(SpoolerOrdinal204(level1->pName));
    EXPECT_FALSE(GetPrinterW(first, 2, buffer.data(), needed, &needed));
    EXPECT_TRUE(ClosePrinter(first));
    EXPECT_FALSE(ClosePrinter(first));

    HANDLE second = lumiro::platform::AddPrinterConnection(Url(L"Office Printer"), &why);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(lumiro::platform::GetPrinterConnectionInfo(second, &info));
    EXPECT_EQ(info.rule, DriverRule::Reused);
    EXPECT_EQ(info.queue, "Office_Printer");
    EXPECT_EQ(m_pc->Lpstat("-v"), "device for Office_Printer: " + uri + "\n");
    ClosePrinter(second);
}

TEST_F(SpoolerTest, AHangulNameReachesItsPrinterAndTheTestPageCompletesOnTheBox) {
    std::wstring why;
    HANDLE printer = lumiro::platform::AddPrinterConnection(Url(L"사무실 프린터"), &why);
    ASSERT_NE(printer, nullptr);
    PrinterConnectionInfo info;
    ASSERT_TRUE(lumiro::platform::GetPrinterConnectionInfo(printer, &info));
    EXPECT_EQ(info.device_uri, "ipp://127.0.0.1:" + std::to_string(s_port) +
                                   "/printers/%EC%82%AC%EB%AC%B4%EC%8B%A4%20%ED%94%84%EB%A6%B0%ED%84%B0");
    ClosePrinter(printer);

    // The wizard hands the name on without its leading backslashes pair removed or not.
    const std::wstring name = L"\\\\127.0.0.1:" + std::to_wstring(s_port) + L"\\" + L"사무실 프린터";
    EXPECT_EQ(lumiro::platform::FindQueueForWindowsName(name), info.queue);
    // The test page is CUPS's own: a CUPS_DATADIR naming a folder without one changes nothing.
    ::setenv("CUPS_DATADIR", "/nonexistent", 1);
    EXPECT_GT(lumiro::platform::RunPrintUiEntry(L"printui.dll,PrintUIEntry /k /n " + name), 0);
    ::unsetenv("CUPS_DATADIR");
    // lpstat names a job by its printer's URI path, still encoded.
    EXPECT_TRUE(s_box->WaitForCompletedJob(lumiro::printing::PercentEncode(HANGUL))) << s_box->Lpstat("-o");
    EXPECT_TRUE(m_pc->WaitForCompletedJob(info.queue)) << m_pc->Lpstat("-o");
}

// Each driver rule with a printer that leads to it (driverless also for the box's share, above). The
// driver is read back from the queue CUPS made, not only from what the add reports.
TEST_F(SpoolerTest, EachDriverRuleHasAPrinterThatLeadsToIt) {
    const std::vector<std::string> plain = {"application/octet-stream", "application/postscript"};
    const struct Case {
        const char* name;
        const char* make_and_model;
        std::vector<std::string> formats;
        DriverRule rule;
        const char* driver;
        const char* queue_model;  // the make and model of the queue CUPS made (driverless: CUPS's own words)
    } cases[] = {
        {"Deskjet", "HP DeskJet Series", plain, DriverRule::MakeAndModel, "drv:///sample.drv/deskjet.ppd",
         "HP DeskJet Series"},
        // The driver's make and model followed by its own note.
        {"Embosser", "Index Basic-D V3", plain, DriverRule::MakeAndModel, "drv:///indexv3.drv/ibasicd3.ppd",
         "Index Basic-D V3, 1.0"},
        {"Unknown", "Acme Laser 9000", plain, DriverRule::Generic, "drv:///sample.drv/generic.ppd",
         "Generic PostScript Printer"},
        {"Raw", "Local Raw Printer", plain, DriverRule::Generic, "drv:///sample.drv/generic.ppd",
         "Generic PostScript Printer"},
        // PWG raster offered: driverless even though an installed driver has the model's name.
        {"Offers", "HP DeskJet Series", {"image/pwg-raster", "application/octet-stream"}, DriverRule::Driverless,
         "everywhere", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lumiro::test::AnsweringPrinter printer(c.make_and_model, c.formats);
        ASSERT_TRUE(printer.Listening());
        std::wstring why;
        HANDLE added = lumiro::platform::AddPrinterConnection(
            L"http://127.0.0.1:" + std::to_wstring(printer.Port()) + L"/printers/" + lumiro::platform::Utf8ToWide(c.name),
            &why);
        ASSERT_NE(added, nullptr) << lumiro::platform::WideToUtf8(why);
        PrinterConnectionInfo info;
        ASSERT_TRUE(lumiro::platform::GetPrinterConnectionInfo(added, &info));
        EXPECT_EQ(info.rule, c.rule);
        EXPECT_EQ(info.driver, c.driver);
        EXPECT_EQ(info.make_and_model, c.make_and_model);
        const std::string options = lumiro::test::Capture("CUPS_SERVER=" + lumiro::test::ShellQuote(m_pc->Socket()) +
                                                          " lpoptions -p " + info.queue + " 2>&1");
        if (c.queue_model != nullptr) {
            EXPECT_NE(options.find("printer-make-and-model='" + std::string(c.queue_model) + "'"), std::string::npos)
                << options;
        }
        ClosePrinter(added);
    }
}

TEST_F(SpoolerTest, TwoPrintersWithOneQueueNameGetTwoQueues) {
    // "Office Printer" and "Office/Printer"-like names cannot both be asked for here, but the same
    // name on two ports can: the second queue takes a suffix instead of replacing the first.
    std::wstring why;
    HANDLE a = lumiro::platform::AddPrinterConnection(Url(L"Office Printer"), &why);
    ASSERT_NE(a, nullptr);
    const int other_port = lumiro::test::FreeLoopbackPort();
    PrivateCups other(s_root / ("box2-" + std::to_string(s_count)), other_port, {OFFICE});
    ASSERT_TRUE(other.Started());
    HANDLE b = lumiro::platform::AddPrinterConnection(
        L"http://127.0.0.1:" + std::to_wstring(other_port) + L"/printers/Office Printer", &why);
    ASSERT_NE(b, nullptr);
    PrinterConnectionInfo info;
    ASSERT_TRUE(lumiro::platform::GetPrinterConnectionInfo(b, &info));
    EXPECT_EQ(info.queue, "Office_Printer_2");
    ExpectDriverless(info);
    ClosePrinter(a);
    ClosePrinter(b);
}

TEST_F(SpoolerTest, RefusesWhatCannotBeAddedWithoutMakingAQueue) {
    const int closed_port = lumiro::test::FreeLoopbackPort();
    const struct {
        std::wstring url;
        const char* what;
    } cases[] = {
        {Url(L"No Such Printer"), "the box has no such printer"},
        {L"http://127.0.0.1:" + std::to_wstring(closed_port) + L"/printers/Office Printer", "nothing listens"},
        {L"http://127.0.0.1:0/printers/Office Printer", "port 0"},
        {L"http://127.0.0.1:70000/printers/Office Printer", "port out of range"},
        {L"http://127.0.0.256:631/printers/Office Printer", "octet out of range"},
        {L"http://printer.example:631/printers/Office Printer", "not an IP address"},
        {L"http://127.0.0.1:631/printers/", "no name"},
        {L"http://127.0.0.1:631/jobs/Office Printer", "not a printer path"},
        {L"ftp://127.0.0.1:631/printers/Office Printer", "scheme"},
        {Url(L"Office\nPrinter"), "line feed in the name"},
        {Url(L"Office\x01Printer"), "control character"},
        {Url(L"Office/../Printer"), "slash"},
        {Url(L"Office?Printer"), "query"},
        {Url(L"Office Printer\r\nHost: evil"), "header injection"},
        {Url(std::wstring(200, L'A')), "name too long"},
    };
    for (const auto& c : cases) {
        std::wstring why;
        HANDLE h = lumiro::platform::AddPrinterConnection(c.url, &why);
        EXPECT_EQ(h, nullptr) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
        if (h != nullptr) ClosePrinter(h);
    }
    EXPECT_EQ(m_pc->Lpstat("-v"), "") << "no queue may be made";
}

TEST_F(SpoolerTest, AStoppedSchedulerIsReportedAndNothingIsAdded) {
    m_pc->Stop();
    std::wstring why;
    EXPECT_EQ(lumiro::platform::AddPrinterConnection(Url(L"Office Printer"), &why), nullptr);
    EXPECT_NE(why.find(L"CUPS"), std::wstring::npos);
}

// CUPS with Debian's default policy: only root and members of lpadmin may add printers. The test
// thread asks as a person outside lpadmin (cupsSetUser: libcups then cannot use the socket's peer
// credentials and must authenticate), with and without an administrator's log-in.
class SpoolerRightsTest : public SpoolerTest {
protected:
    static void SetUpTestSuite() {
        SpoolerTest::SetUpTestSuite();
        if (geteuid() == 0) s_people = std::make_unique<lumiro::test::PrinterPeople>("s");
    }
    static void TearDownTestSuite() {
        s_people.reset();
        SpoolerTest::TearDownTestSuite();
    }
    void SetUp() override {
        SpoolerTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(s_people && s_people->Made()) << "could not make the test users";
        s_outsider = s_people->Outsider();
        s_admin = s_people->Admin();
        m_previousUser = cupsUser();
        cupsSetUser(s_outsider.c_str());
    }
    void TearDown() override {
        cupsSetUser(m_previousUser.c_str());
        SpoolerTest::TearDown();
    }
    bool DebianPolicy() const override { return true; }

    static constexpr const char* PASSWORD = lumiro::test::PrinterPeople::PASSWORD;
    static inline std::unique_ptr<lumiro::test::PrinterPeople> s_people;
    static inline std::string s_outsider, s_admin;
    std::string m_previousUser;
};

TEST_F(SpoolerRightsTest, WithoutALogInTheRefusalSaysWhyAndNamesTheGroup) {
    lumiro::platform::AddOutcome outcome = lumiro::platform::AddOutcome::Added;
    std::wstring why;
    HANDLE h = lumiro::platform::AddPrinterConnectionAs(Url(L"Office Printer"), nullptr, &outcome, &why);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(outcome, lumiro::platform::AddOutcome::RefusedForRights);
    EXPECT_NE(why.find(L"권한"), std::wstring::npos);
    EXPECT_NE(why.find(L"'lpadmin'"), std::wstring::npos) << "the group is named";
    EXPECT_EQ(m_pc->Lpstat("-v"), "") << "nothing is left half-made";
}

TEST_F(SpoolerRightsTest, LogInsThatDoNotAdministerPrintersAreRefusedAndAddNothing) {
    const struct {
        std::string user;
        std::string password;
        const char* what;
    } cases[] = {
        {s_admin, "wrong", "an administrator's name with a wrong password"},
        {s_outsider, PASSWORD, "the right password of someone outside lpadmin"},
        {"lumiro-nobody-here", PASSWORD, "a name nobody has"},
        {s_admin, "", "an empty password"},
    };
    for (const auto& c : cases) {
        lumiro::platform::SpoolerCredentials login{c.user, c.password};
        lumiro::platform::AddOutcome outcome = lumiro::platform::AddOutcome::Added;
        std::wstring why;
        HANDLE h = lumiro::platform::AddPrinterConnectionAs(Url(L"Office Printer"), &login, &outcome, &why);
        EXPECT_EQ(h, nullptr) << c.what;
        EXPECT_EQ(outcome, lumiro::platform::AddOutcome::RefusedForRights) << c.what;
        EXPECT_EQ(std::string(cupsUser()), s_outsider) << "the thread's user is restored after " << c.what;
    }
    EXPECT_EQ(m_pc->Lpstat("-v"), "") << "nothing is left half-made";
}

// The administrator's log-in is for this computer's CUPS only: a printer that asks for a log-in
// during an add made with one is sent none, and the add ends saying why.
TEST_F(SpoolerRightsTest, APrinterThatAsksForALogInGetsNoneAndTheAddSaysSo) {
    lumiro::test::MisbehavingPeer printer(lumiro::test::MisbehavingPeer::Way::AsksForLogIn);
    lumiro::platform::SpoolerCredentials login{s_admin, PASSWORD};
    lumiro::platform::AddOutcome outcome = lumiro::platform::AddOutcome::Added;
    std::wstring why;
    HANDLE h = lumiro::platform::AddPrinterConnectionAs(
        L"http://127.0.0.1:" + std::to_wstring(printer.Port()) + L"/printers/Office Printer", &login, &outcome, &why);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(outcome, lumiro::platform::AddOutcome::Failed) << "not a refusal of CUPS: no log-in is asked for again";
    EXPECT_EQ(why, L"프린터가 로그인을 요구합니다. 이 프로그램은 프린터에 이름과 암호를 보내지 않으므로 프린터를 추가하지 못했습니다.");
    const std::string received = printer.Received();
    EXPECT_NE(received.find("POST /printers/Office%20Printer HTTP/1.1\r\n"), std::string::npos) << "the printer was asked: " << received;
    std::string lower = received;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(lower.find("authorization:"), std::string::npos) << received;
    EXPECT_EQ(received.find(PASSWORD), std::string::npos);
    EXPECT_EQ(m_pc->Lpstat("-v"), "");
}

TEST_F(SpoolerRightsTest, AnAdministratorsLogInAddsTheQueue) {
    lumiro::platform::SpoolerCredentials login{s_admin, PASSWORD};
    lumiro::platform::AddOutcome outcome = lumiro::platform::AddOutcome::Failed;
    std::wstring why;
    HANDLE h = lumiro::platform::AddPrinterConnectionAs(Url(L"Office Printer"), &login, &outcome, &why);
    ASSERT_NE(h, nullptr) << lumiro::platform::WideToUtf8(why);
    EXPECT_EQ(outcome, lumiro::platform::AddOutcome::Added);
    EXPECT_NE(m_pc->Lpstat("-v").find("Office_Printer"), std::string::npos);
    ClosePrinter(h);
}

// The trace of the printing channel, written to a file while an administrator's log-in adds the
// queue and while a wrong one is refused: it tells what was asked and answered, and holds neither
// the password nor the "name:password" a Basic log-in sends (as it is, or in Base64).
TEST_F(SpoolerRightsTest, TheTraceOfALogInHoldsNoPassword) {
    testkit::StateFolder state("printing-trace", testkit::StateFolder::Root::Folder);
    lumiro::platform::TraceSettings settings;
    std::string bad_word, path, why_not;
    ASSERT_TRUE(lumiro::platform::ParseTraceSettings("printing,file", &settings, &bad_word)) << bad_word;
    ASSERT_TRUE(lumiro::platform::StartTrace(settings, &path, &why_not)) << why_not;
    {
        lumiro::platform::SpoolerCredentials wrong{s_admin, std::string(PASSWORD) + "-wrong"};
        std::wstring why;
        EXPECT_EQ(lumiro::platform::AddPrinterConnectionAs(Url(L"Office Printer"), &wrong, nullptr, &why), nullptr);
        lumiro::platform::SpoolerCredentials login{s_admin, PASSWORD};
        HANDLE h = lumiro::platform::AddPrinterConnectionAs(Url(L"Office Printer"), &login, nullptr, &why);
        ASSERT_NE(h, nullptr) << lumiro::platform::WideToUtf8(why);
        ClosePrinter(h);
    }
    lumiro::platform::StartTrace(lumiro::platform::TraceSettings{}, nullptr, nullptr);
    std::ifstream in(path);
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // What a person reading it needs is there: the queue made, and CUPS's answers.
    EXPECT_NE(trace.find("CUPS-Add-Modify-Printer"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Office_Printer"), std::string::npos) << trace;
    const std::string basic = s_admin + ":" + PASSWORD;
    char base64[256] = {};
    httpEncode64_2(base64, sizeof base64, basic.c_str(), static_cast<int>(basic.size()));
    for (const std::string& secret : {std::string(PASSWORD), basic, std::string(base64)})
        EXPECT_EQ(trace.find(secret), std::string::npos) << "the trace holds \"" << secret << "\":\n" << trace;
}

// A connection to a listener of the test's own: on loopback TCP, or on a local socket.
struct Listener {
    int fd = -1;
    int port = 0;
    std::string path;
    ~Listener() {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
};

void ListenOnSocketFile(Listener* l) {
    l->path = (fs::temp_directory_path() / ("lumiro-pw-" + std::to_string(::getpid()) + ".sock")).string();
    ::unlink(l->path.c_str());
    l->fd = ::socket(AF_LOCAL, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_LOCAL;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", l->path.c_str());
    ASSERT_EQ(::bind(l->fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(l->fd, 4), 0);
}

// libcups' own password callback reads the terminal; every thread that reaches CUPS through the
// spooler has ours, which answers only with a log-in it was given, only once, and only to a
// connection to the CUPS server this computer uses (its local socket, or the host cupsServer()
// names at its port). Every other host that asks is refused.
TEST(SpoolerPasswordPrompt, AnswersOnlyThisComputersCupsAndOnlyOnce) {
    const char* previous = std::getenv("CUPS_SERVER");
    const std::string previous_server = previous != nullptr ? previous : "";
    std::thread([] {
        Listener tcp, local;
        tcp.fd = lumiro::test::ListenOnLoopback(4, &tcp.port);
        ASSERT_GE(tcp.fd, 0);
        ListenOnSocketFile(&local);
        using Http = std::unique_ptr<http_t, decltype(&httpClose)>;
        Http to_tcp(httpConnect2("127.0.0.1", tcp.port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 3000, nullptr), httpClose);
        Http to_local(httpConnect2(local.path.c_str(), 0, nullptr, AF_LOCAL, HTTP_ENCRYPTION_NEVER, 1, 3000, nullptr), httpClose);
        ASSERT_NE(to_tcp, nullptr);
        ASSERT_NE(to_local, nullptr);
        const std::string tcp_server = "127.0.0.1:" + std::to_string(tcp.port);
        const struct {
            const char* what;
            std::string server;  // CUPS_SERVER
            http_t* asker;
            bool answered;
        } cases[] = {
            {"this computer's local socket", local.path, to_local.get(), true},
            {"the host and port cupsServer() names", tcp_server, to_tcp.get(), true},
            {"another host, the local socket being the server", local.path, to_tcp.get(), false},
            {"the same host at another port", "127.0.0.1:" + std::to_string(tcp.port + 1), to_tcp.get(), false},
            {"another local socket", local.path + ".other", to_local.get(), false},
            {"a local socket, a host being the server", tcp_server, to_local.get(), false},
            {"another name of the same host", "localhost:" + std::to_string(tcp.port), to_tcp.get(), false},
        };
        lumiro::printing::NeverPromptOnTerminal();
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            lumiro::test::UseCupsServer(c.server);
            EXPECT_EQ(cupsGetPassword2("Password? ", c.asker, "POST", "/admin/"), nullptr) << "no log-in: nothing given";
            const lumiro::platform::SpoolerCredentials login{"someone", "secret"};
            lumiro::printing::SpoolerLogin as(login);
            EXPECT_STREQ(cupsUser(), "someone");
            const char* first = cupsGetPassword2("Password? ", c.asker, "POST", "/admin/");
            EXPECT_STREQ(first != nullptr ? first : "(none)", c.answered ? "secret" : "(none)");
            EXPECT_EQ(cupsGetPassword2("Password? ", c.asker, "POST", "/admin/"), nullptr) << "asked again: cancelled";
        }
    }).join();
    if (previous_server.empty()) ::unsetenv("CUPS_SERVER");
    else ::setenv("CUPS_SERVER", previous_server.c_str(), 1);
    cupsSetServer(nullptr);
}

TEST(SpoolerPasswordPrompt, TheHostRuleReadsTheServerAsLibcupsNamesIt) {
    using lumiro::printing::PasswordAsker;
    const struct {
        PasswordAsker asker;
        const char* server;
        int port;
        bool answered;
    } cases[] = {
        {{"/run/cups/cups.sock", "", 0}, "/run/cups/cups.sock", 631, true},
        {{"", "localhost", 631}, "localhost", 631, true},
        {{"", "LocalHost", 631}, "localhost", 631, true},
        {{"", "cups.example", 8631}, "cups.example", 8631, true},
        {{"", "localhost", 631}, "/run/cups/cups.sock", 631, false},
        {{"/tmp/other.sock", "", 0}, "/run/cups/cups.sock", 631, false},
        {{"/run/cups/cups.sock", "", 0}, "localhost", 631, false},
        {{"", "192.168.0.20", 631}, "localhost", 631, false},
        {{"", "localhost", 6310}, "localhost", 631, false},
        {{"", "cups.example.evil", 631}, "cups.example", 631, false},
        {{"", "", 631}, "", 631, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asker.local_socket + c.asker.host + " for " + c.server);
        EXPECT_EQ(lumiro::printing::IsThisComputersSpooler(c.asker, c.server, c.port), c.answered);
    }
}

TEST(SpoolerPasswordPrompt, AWipedSecretLeavesNothingInItsBuffer) {
    std::string secret = "a password long enough to live outside the string's own small buffer";
    secret = "short";  // the buffer keeps the longer text's bytes behind the shorter one
    const char* buffer = secret.data();
    const std::size_t capacity = secret.capacity();
    lumiro::platform::WipeSecret(secret);
    EXPECT_TRUE(secret.empty());
    EXPECT_EQ(secret.data(), buffer);
    EXPECT_EQ(std::string(buffer, capacity), std::string(capacity, '\0'));
}

TEST(SpoolerAdminGroup, ReadsSystemGroupFromCupsFilesConf) {
    const struct {
        const char* text;
        const char* group;
    } cases[] = {
        {"SystemGroup lpadmin\n", "lpadmin"},
        {"SystemGroup root lpadmin\n", "lpadmin"},
        {"SystemGroup root\n", "root"},
        {"# SystemGroup wheel\nUser lp\n  SystemGroup   sys root\n", "sys"},
        {"User lp\nGroup lp\n", ""},
        {"SystemGroup\n", ""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(lumiro::printing::PrinterAdminGroupIn(c.text), c.group) << c.text;
}

}  // namespace
