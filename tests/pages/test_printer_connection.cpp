// The printer connection on the headless display against private CUPS schedulers: a choice on the
// device list ends on the printer-added page with the printer's name and a queue on this computer's
// CUPS; a printer that does not answer, or a stopped CUPS, brings the list back as it was; below
// version 6 the driver prompt is answered by a person. Plus the pure pieces: the address, the
// progress text and the name's backslashes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "pagekit/page_manager.h"
#include "pagekit/wizard_messages.h"
#include "pages/device_list_page.h"
#include "pages/printer_added_page.h"
#include "pages/printer_connection.h"
#include "printing/queue_repair.h"
#include "tests/pages/page_fixture.h"
#include "tests/platform/private_cups.h"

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

// Answers the driver prompt once the wizard has found it and put its own procedure in (a person
// answers long after that; a test must not be quicker than the wizard's 10 ms poll).
int g_promptAnswer = 0;
void CALLBACK AnswerFoundPrompt(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND prompt = g_pPrevMgr != nullptr ? g_pPrevMgr->m_hDriverPrompt : nullptr;
    if (prompt == nullptr || !IsWindow(prompt)) return;
    KillTimer(nullptr, timer);
    PostMessageW(prompt, WM_COMMAND, static_cast<WPARAM>(g_promptAnswer), 0);
}
void AnswerDriverPrompt(int button) {
    g_promptAnswer = button;
    SetTimer(nullptr, 0, 20, AnswerFoundPrompt);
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

    // A second connection starts afresh; Cancel in the prompt closes the dialog without a printer.
    SendMessageW(Detail(IDC_DETAIL_BACK), BM_CLICK, 0, 0);
    Pump();
    AnswerDriverPrompt(IDCANCEL);
    Connect(1);
    EXPECT_EQ(g_pPrevMgr->m_nCurPage, PAGE_DEVICE_LIST);
    EXPECT_TRUE(g_pPrevMgr->m_strPrinterName.empty());
    EXPECT_EQ(m_pc->Lpstat("-v").find("Label_Writer"), std::string::npos);
}

// The page's procedure while a person cancels: the wizard's filling of the found dialog is held back
// and the dialog's Cancel is pressed instead, as by hand.
WNDPROC g_routerProc = nullptr;
LRESULT CALLBACK CancelInsteadOfFilling(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_PRINTER_DLG_FOUND) {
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
    Connect(1);
    SetWindowLongW(page, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(g_routerProc));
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
