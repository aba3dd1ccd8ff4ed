// The printer connection on the headless display against private CUPS schedulers: a choice on the
// device list ends on the printer-added page with the printer's name and a queue on this computer's
// CUPS; a printer that does not answer, or a stopped CUPS, brings the list back as it was; below
// version 6 the driver prompt is answered by a person. Plus the pure pieces: the address, the
// progress text and the name's backslashes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pages/page_manager.h"
#include "appkit/wizard_messages.h"
#include "pages/device_list_page.h"
#include "pages/printer_added_page.h"
#include "pages/printer_connection.h"
#include "platform/display/headless_display.h"
#include "platform/mfc/win_app.h"
#include "platform/os/processes.h"
#include "printing/cups_limits.h"
#include "printing/queue_repair.h"
#include "tests/pages/page_fixture.h"
#include "tests/platform/private_cups.h"
#include "tests/testkit/modal_watchdog.h"

namespace {

namespace fs = std::filesystem;
using page_test::AdapterWith;
using page_test::PageTest;

TEST(PrinterUrl, IsBuiltFromTheRecordWithNothingEscaped) {
    DeviceRecord d{};
    std::snprintf(d.ip_addr, sizeof d.ip_addr, "192.168.0.1");
    std::snprintf(d.cups_name, sizeof d.cups_name, "Office Printer");
    d.cups_port = 631;
    EXPECT_EQ(BuildPrinterUrl(d), L"http://192.168.0.1:631/printers/Office Printer");
    d.cups_port = 6310;
    std::snprintf(d.cups_name, sizeof d.cups_name, "%s", "사무실 프린터");
    EXPECT_EQ(BuildPrinterUrl(d), L"http://192.168.0.1:6310/printers/사무실 프린터");
}

TEST(PrinterUrl, FieldsWithoutTerminatorStopAtTheirWidth) {
    DeviceRecord d{};
    std::fill(std::begin(d.ip_addr), std::end(d.ip_addr), '1');
    std::fill(std::begin(d.cups_name), std::end(d.cups_name), 'N');
    d.cups_port = -1;
    const std::wstring url = BuildPrinterUrl(d);
    EXPECT_EQ(url, L"http://" + std::wstring(sizeof d.ip_addr, L'1') + L":-1/printers/" +
                       std::wstring(sizeof d.cups_name, L'N'));
}

// --add and the repair of a moved box use the address the double click types, whatever the fields hold.
TEST(PrinterUrl, TheCommandLineBuildsTheSameAddressAsTheDoubleClick) {
    DeviceRecord d{};
    std::snprintf(d.ip_addr, sizeof d.ip_addr, "192.168.0.1");
    d.cups_port = 631;
    for (const char* name : {"Office Printer", "사무실 프린터", "tab\there", "esc\x1b[2J", "del\x7f", "line\xe2\x80\xa8sep"}) {
        std::snprintf(d.cups_name, sizeof d.cups_name, "%s", name);
        EXPECT_EQ(PrinterUrlOfRecord(d), BuildPrinterUrl(d)) << name;
    }
}

TEST(ProgressText, DotsRunZeroToFiveThenOneToFive) {
    int dots = 0;
    const int expected[] = {0, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1};
    for (int n : expected) {
        const std::wstring d(static_cast<size_t>(n), L'.');
        EXPECT_EQ(ProgressText(&dots), d + L"프린터 설정을 진행중입니다" + d);
    }
}

TEST(PrinterName, PairsOfBackslashesGoSingleOnesStay) {
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"\\\\10.0.0.1:631\\Office Printer", L"10.0.0.1:631\\Office Printer"},
        {L"a\\b", L"a\\b"},
        {L"a\\\\\\b", L"a\\b"},
        {L"\\\\\\\\", L""},
        {L"", L""},
    };
    for (const auto& c : cases) EXPECT_EQ(RemoveDoubleBackslashes(c.in), c.out) << c.in;
    EXPECT_EQ(TestPrintParameters(L"10.0.0.1:631\\Office Printer"),
              L"printui.dll,PrintUIEntry /k /n \\\\10.0.0.1:631\\Office Printer");
}

TEST(ShellUser, WithoutTheShellProcessNothingIsCalled) {
    EXPECT_EQ(SpoolerCallAsShellUser(L"\\\\10.0.0.1:631\\P"), -1);
}

// Anyone can start a program called "explorer.exe": only one of the desktop session's own user (the
// one who ran sudo or pkexec) lends the spooler call an identity.
TEST(ShellUser, AProgramNamedLikeTheShellLendsNoIdentityUnlessItIsTheSessionUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "starting a program as another user needs root";
    constexpr uid_t NOBODY = 65534;
    char pattern[] = "/tmp/lumiro-shell-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    std::filesystem::permissions(dir, std::filesystem::perms(0755));
    const std::filesystem::path shell = dir / "explorer.exe";
    std::filesystem::copy_file("/bin/sleep", shell);
    std::filesystem::permissions(shell, std::filesystem::perms(0755));
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(1);
        ::execl(shell.c_str(), "explorer.exe", "30", static_cast<char*>(nullptr));
        ::_exit(1);
    }
    ASSERT_GT(child, 0);
    for (int i = 0; i < 500 && lumiro::platform::ProcessImageName(static_cast<DWORD>(child)) != L"explorer.exe"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const char* sudo_was = std::getenv("SUDO_UID");
    const std::string saved = sudo_was != nullptr ? sudo_was : "";
    const struct Case {
        const char* session_user;  // SUDO_UID, as sudo sets it; null: root's own session
        int result;
    } cases[] = {
        {nullptr, -1},    // another user's program: no identity taken
        {"1000", -1},     // still not the session user's
        {"65534", 0},     // the session user's own: the call runs as that user
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.session_user != nullptr ? c.session_user : "root");
        if (c.session_user != nullptr) ::setenv("SUDO_UID", c.session_user, 1);
        else ::unsetenv("SUDO_UID");
        EXPECT_EQ(c.result, SpoolerCallAsShellUser(L"\\\\10.0.0.1:631\\P"));
        EXPECT_EQ(0u, ::geteuid()) << "the thread is itself again";
    }
    if (sudo_was != nullptr) ::setenv("SUDO_UID", saved.c_str(), 1);
    else ::unsetenv("SUDO_UID");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    std::filesystem::remove_all(dir);
}

// Answers the driver prompt once the wizard has found it and put its own procedure in (a person
// answers long after that; a test must not be quicker than the wizard's 10 ms poll).
// What the main window's alpha was when the prompt was answered (-1: not answered).
int g_promptAnswer = 0;
int g_alphaAtPrompt = -1;
UINT_PTR g_promptTimer = 0;

// The main window's alpha as the window system holds it.
int MainAlpha(HWND main) {
    BYTE alpha = 0;
    DWORD flags = 0;
    if (!GetLayeredWindowAttributes(main, nullptr, &alpha, &flags) || (flags & LWA_ALPHA) == 0) return -1;
    return alpha;
}

void CALLBACK AnswerFoundPrompt(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND prompt = g_pPrevMgr != nullptr ? g_pPrevMgr->m_hDriverPrompt : nullptr;
    if (prompt == nullptr || !IsWindow(prompt)) return;
    KillTimer(nullptr, timer);
    g_promptTimer = 0;
    g_alphaAtPrompt = MainAlpha(AfxGetMainWnd()->GetSafeHwnd());
    PostMessageW(prompt, WM_COMMAND, static_cast<WPARAM>(g_promptAnswer), 0);
}
void AnswerDriverPrompt(int button) {
    g_promptAnswer = button;
    g_alphaAtPrompt = -1;
    g_promptTimer = SetTimer(nullptr, 0, 20, AnswerFoundPrompt);
}

class PrinterConnection : public PageTest {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "cupsd needs root";
        PageTest::SetUp();
        m_root = fs::temp_directory_path() / ("lumiro-connection-" + std::to_string(getpid()));
        m_port = lumiro::test::FreeLoopbackPort();
        m_box = std::make_unique<lumiro::test::PrivateCups>(m_root / "box", m_port,
                                                            std::vector<std::string>{"Office Printer", "Label Writer"});
        m_pc = std::make_unique<lumiro::test::PrivateCups>(m_root / "pc", 0, std::vector<std::string>{});
        ASSERT_TRUE(m_box->Started() && m_pc->Started());
        lumiro::test::UseCupsServer(m_pc->Socket());
        // The box's scheduler listens on loopback, which the wizard refuses as a printer's address.
        lumiro::printing::SpoolerSettings spooler;
        spooler.loopback_printers = true;
        lumiro::printing::SetSpoolerSettings(spooler);
        // Two boxes on one adapter, both reached at 127.0.0.1 on the box scheduler's port.
        AdapterRecord adapter = AdapterWith(6, 0, 3);
        for (int i = 0; i < 3; ++i) {
            DeviceRecord& d = adapter.table.devices[i];
            std::snprintf(d.ip_addr, sizeof d.ip_addr, "127.0.0.1");
            d.cups_port = m_port;
        }
        std::snprintf(adapter.table.devices[0].cups_name, sizeof adapter.table.devices[0].cups_name, "Office Printer");
        std::snprintf(adapter.table.devices[1].cups_name, sizeof adapter.table.devices[1].cups_name, "Label Writer");
        std::snprintf(adapter.table.devices[2].cups_name, sizeof adapter.table.devices[2].cups_name, "Not There");
        g_pPrevMgr->m_adapters.push_back(adapter);
        g_pPrevMgr->ShowPage(PAGE_DEVICE_LIST);
        Pump();
        ASSERT_TRUE(WaitUntil([&] { return SendMessageW(List(), LB_GETCOUNT, 0, 0) == 3; }));
    }
    void TearDown() override {
        lumiro::printing::ResetSpoolerSettings();
        if (g_promptTimer != 0) KillTimer(nullptr, g_promptTimer);  // a prompt that never came
        g_promptTimer = 0;
        unsetenv("LUMIRO_WINVER");
        if (g_pPrevMgr != nullptr) PageTest::TearDown();
        m_box.reset();
        m_pc.reset();
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }
    CRouter* Router() const { return static_cast<CRouter*>(g_pPrevMgr->Page(PAGE_DEVICE_LIST)); }
    HWND Item(int id) const { return ::GetDlgItem(Router()->GetSafeHwnd(), id); }
    HWND List() const { return Item(IDC_ROUTER_LIST); }
    HWND Detail(int id) const { return ::GetDlgItem(g_pPrevMgr->Page(PAGE_DETAIL)->GetSafeHwnd(), id); }
    static std::wstring TextOf(HWND hwnd) {
        WCHAR text[512] = {};
        GetWindowTextW(hwnd, text, 512);
        return text;
    }
    // Chooses item `index` and connects; waits until the connection is over.
    void Connect(int index) {
        // The connect dialog's modal loop runs inside the pump: one that never ends must fail the
        // test, not hang it.
        testkit::ModalWatchdog watchdog("the connection to item " + std::to_string(index) + " to end",
                                        std::chrono::seconds(20));
        SendMessageW(List(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
        Router()->ConnectSelectedPrinter();
        Pump();
        // Below version 6 the connecting flag stays as it is: only the progress text reads it.
        ASSERT_TRUE(WaitUntil([&] {
            return g_pPrevMgr->m_bConnectDlgDone == 1 && (g_pPrevMgr->m_bConnecting == 0 || getenv("LUMIRO_WINVER") != nullptr);
        }));
        Pump();
    }
    void ExpectListBackAsItWas(int selection) {
        EXPECT_EQ(g_pPrevMgr->m_nCurPage, PAGE_DEVICE_LIST);
        EXPECT_TRUE(IsWindowVisible(List()));
        for (int id : {IDCANCEL, IDC_ROUTER_SEARCH_AGAIN, IDC_ROUTER_CONNECT}) EXPECT_TRUE(IsWindowEnabled(Item(id))) << id;
        EXPECT_EQ(SendMessageW(List(), LB_GETCURSEL, 0, 0), selection);
        if (getenv("LUMIRO_WINVER") == nullptr) {
            EXPECT_EQ(g_pPrevMgr->m_bConnecting, 0);
        }
        EXPECT_EQ(m_pc->Lpstat("-v"), "") << "no queue may be made";
        EXPECT_EQ(MainAlpha(Main()), 255) << "the wizard stays invisible";
    }
    std::wstring Name(const wchar_t* printer) const {
        return L"127.0.0.1:" + std::to_wstring(m_port) + L"\\" + printer;
    }

    fs::path m_root;
    int m_port = 0;
    std::unique_ptr<lumiro::test::PrivateCups> m_box, m_pc;
};

TEST_F(PrinterConnection, AChoiceEndsOnThePrinterAddedPageAndBackAndAnotherBoxShowsItsValues) {
    Connect(0);
    ASSERT_EQ(g_pPrevMgr->m_nCurPage, PAGE_DETAIL);
    EXPECT_EQ(g_pPrevMgr->m_strPrinterUrl, L"http://127.0.0.1:" + std::to_wstring(m_port) + L"/printers/Office Printer");
    EXPECT_EQ(g_pPrevMgr->m_strPrinterName, Name(L"Office Printer"));
    EXPECT_EQ(TextOf(Detail(IDC_DETAIL_IP)), L"127.0.0.1");
    EXPECT_EQ(TextOf(Detail(IDC_DETAIL_MODEL)), L"Acme Laser 0");
    EXPECT_EQ(TextOf(Detail(IDC_DETAIL_NAME)), Name(L"Office Printer"));
    EXPECT_NE(m_pc->Lpstat("-v").find("Office_Printer: ipp://127.0.0.1:" + std::to_string(m_port) +
                                      "/printers/Office%20Printer"),
              std::string::npos);
    EXPECT_NE(GetWindowLongW(List(), GWL_STYLE) & WS_VISIBLE, 0) << "the list is back for the next visit";

    SendMessageW(Detail(IDC_DETAIL_BACK), BM_CLICK, 0, 0);
    Pump();
    ASSERT_EQ(g_pPrevMgr->m_nCurPage, PAGE_DEVICE_LIST);
    Connect(1);
    ASSERT_EQ(g_pPrevMgr->m_nCurPage, PAGE_DETAIL);
    EXPECT_EQ(TextOf(Detail(IDC_DETAIL_MODEL)), L"Acme Laser 1");
    EXPECT_EQ(TextOf(Detail(IDC_DETAIL_NAME)), Name(L"Label Writer"));
}

TEST_F(PrinterConnection, APrinterThatDoesNotAnswerIsExplainedAndTheListComesBack) {
    std::wstring said;
    page_test::AnswerNextMessageBox(IDOK, &said);
    Connect(2);
    EXPECT_TRUE(page_test::MessageBoxWasAnswered());
    EXPECT_NE(said.find(L"프린터가 응답하지 않습니다"), std::wstring::npos);
    ExpectListBackAsItWas(2);
    EXPECT_TRUE(g_pPrevMgr->m_strPrinterName.empty());
}

TEST_F(PrinterConnection, AStoppedCupsIsExplainedAndTheListComesBack) {
    m_pc->Stop();
    std::wstring said;
    page_test::AnswerNextMessageBox(IDOK, &said);
    Connect(0);
    EXPECT_NE(said.find(L"CUPS"), std::wstring::npos);
    ExpectListBackAsItWas(0);
}

TEST_F(PrinterConnection, BelowVersionSixTheDriverPromptIsAnsweredAndTheConnectionGoesOn) {
    setenv("LUMIRO_WINVER", "5.1", 1);
    AnswerDriverPrompt(IDOK);
    Connect(0);
    EXPECT_EQ(g_pPrevMgr->m_nCurPage, PAGE_DETAIL);
    EXPECT_EQ(g_pPrevMgr->m_bPromptAnswered, 1);
    EXPECT_NE(g_pPrevMgr->m_hDriverPrompt, nullptr);
    // Meanwhile the wizard was invisible in place of the dialog; afterwards it is back.
    EXPECT_EQ(g_alphaAtPrompt, 0);
    EXPECT_EQ(MainAlpha(Main()), 255);

    // A second connection starts afresh; Cancel in the prompt closes the dialog without a printer.
    SendMessageW(Detail(IDC_DETAIL_BACK), BM_CLICK, 0, 0);
    Pump();
    AnswerDriverPrompt(IDCANCEL);
    Connect(1);
    EXPECT_EQ(g_pPrevMgr->m_nCurPage, PAGE_DEVICE_LIST);
    EXPECT_TRUE(g_pPrevMgr->m_strPrinterName.empty());
    EXPECT_EQ(m_pc->Lpstat("-v").find("Label_Writer"), std::string::npos);
    EXPECT_EQ(g_alphaAtPrompt, 0);
    EXPECT_EQ(MainAlpha(Main()), 255) << "a cancelled connection leaves the wizard invisible";
}

// The page's procedure while a person cancels: the wizard's filling of the found dialog is held back
// and the dialog's Cancel is pressed instead, as by hand.
// Before it cancels, it notes what the page shows while it connects.
struct DuringConnection {
    bool seen = false;
    bool list_visible = true;
    std::vector<std::pair<int, bool>> enabled;  // button id, enabled
    int progress_pixels = 0;                    // text-grey pixels inside the list's frame
    RECT frame{};                               // the list's frame, page pixels
    RECT ink{INT_MAX, INT_MAX, -1, -1};         // the box round those pixels (right, bottom inside)
    int alpha = -1;
};
DuringConnection g_during;
WNDPROC g_routerProc = nullptr;
LRESULT CALLBACK CancelInsteadOfFilling(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_PRINTER_DLG_FOUND) {
        g_during.seen = true;
        HWND list = GetDlgItem(hwnd, IDC_ROUTER_LIST);
        g_during.list_visible = IsWindowVisible(list);
        for (int id : {IDCANCEL, IDC_ROUTER_SEARCH_AGAIN, IDC_ROUTER_CONNECT})
            g_during.enabled.emplace_back(id, IsWindowEnabled(GetDlgItem(hwnd, id)) != FALSE);
        g_during.alpha = MainAlpha(GetAncestor(hwnd, GA_ROOT));
        RECT frame{};
        GetWindowRect(list, &frame);
        MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&frame), 2);
        UpdateWindow(hwnd);
        lumiro::platform::Surface s;
        lumiro::display::CaptureWindow(hwnd, &s);
        g_during.frame = frame;
        for (int y = frame.top; y < frame.bottom && y < s.height; ++y)
            for (int x = frame.left; x < frame.right && x < s.width; ++x) {
                if (s.At(x, y) != 0x696969) continue;
                ++g_during.progress_pixels;
                RECT& ink = g_during.ink;
                ink = {std::min<LONG>(ink.left, x), std::min<LONG>(ink.top, y), std::max<LONG>(ink.right, x),
                       std::max<LONG>(ink.bottom, y)};
            }
        HWND dialog = g_pPrevMgr->m_hConnectDlg.load();
        PostMessageW(GetDlgItem(dialog, IDCANCEL), WM_LBUTTONDOWN, 0, 0);
        PostMessageW(GetDlgItem(dialog, IDCANCEL), WM_LBUTTONUP, 0, 0);
        return 0;
    }
    return CallWindowProcW(g_routerProc, hwnd, msg, wparam, lparam);
}

TEST_F(PrinterConnection, CancelledByHandTheListButtonsComeBackWithoutProgressTextAndANewChoiceStartsAfresh) {
    HWND page = Router()->GetSafeHwnd();
    g_routerProc = reinterpret_cast<WNDPROC>(GetWindowLongW(page, GWL_WNDPROC));
    SetWindowLongW(page, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&CancelInsteadOfFilling));
    g_during = {};
    Connect(1);
    SetWindowLongW(page, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_routerProc));
    // While the dialog was up: the list hidden, its buttons disabled, the progress text painted in
    // its frame, the wizard visible (from version 6 on the dialog is hidden, not the wizard).
    ASSERT_TRUE(g_during.seen);
    EXPECT_FALSE(g_during.list_visible);
    for (const auto& [id, enabled] : g_during.enabled) EXPECT_FALSE(enabled) << "button " << id;
    // The progress text: one line in grey, centred in the frame both ways (the list's rows, also
    // grey, are many lines from the left edge).
    EXPECT_GT(g_during.progress_pixels, 50) << "no progress text in the list's frame";
    const RECT& f = g_during.frame;
    const RECT& ink = g_during.ink;
    if (g_during.progress_pixels > 0) {
        EXPECT_LE(ink.bottom - ink.top, 16) << "more than one line of grey text in the frame";
        EXPECT_NEAR(ink.left - f.left, (f.right - 1) - ink.right, 2) << "the grey text is not centred across";
        EXPECT_NEAR(ink.top - f.top, (f.bottom - 1) - ink.bottom, 4) << "the grey text is not centred down";
    }
    EXPECT_EQ(g_during.alpha, 255);
    ExpectListBackAsItWas(1);
    EXPECT_NE(g_pPrevMgr->m_hConnectDlg.load(), nullptr) << "the dialog was found before it was cancelled";
    // No progress text is left: the connecting flag is down (the painting draws the text only while
    // it is up) and the progress timer is gone.
    EXPECT_FALSE(KillTimer(page, IDT_PROGRESS));

    Connect(0);
    EXPECT_EQ(g_pPrevMgr->m_nCurPage, PAGE_DETAIL);
    EXPECT_EQ(g_pPrevMgr->m_strPrinterName, Name(L"Office Printer"));
}

TEST_F(PrinterConnection, TheTestPrintReachesTheBox) {
    Connect(0);
    ASSERT_EQ(g_pPrevMgr->m_nCurPage, PAGE_DETAIL);
    std::wstring said;
    page_test::AnswerNextMessageBox(IDOK, &said);
    auto* detail = static_cast<CDetail_Info*>(g_pPrevMgr->Page(PAGE_DETAIL));
    detail->SendTestPrint();
    EXPECT_EQ(said, L"테스트 프린트를 요청하였습니다.");
    EXPECT_TRUE(m_box->WaitForCompletedJob("Office%20Printer"))
        << m_box->Lpstat("-W all -o") << m_pc->Lpstat("-W all -o") << lumiro::test::Capture("tail -5 " + (m_root / "pc/log/error_log").string());
}

}  // namespace
