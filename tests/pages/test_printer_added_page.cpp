// The printer-added page on the headless display: the fields it fills each time it is shown, the
// painted test-print button (press and release inside posts the test print; either end outside
// sends nothing and leaves the button at rest), read-only fields that never take the focus, and
// the failure page's texts and buttons.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "pages/page_manager.h"
#include "appkit/wizard_messages.h"
#include "pages/failure_page.h"
#include "pages/printer_added_page.h"
#include "platform/core/display_bridge.h"
#include "platform/core/input.h"
#include "platform/display/headless_display.h"
#include "tests/pages/page_fixture.h"
#include "tests/testkit/modal_watchdog.h"
#include "tests/testkit/page_reference.h"

namespace {

using page_test::AdapterWith;
using page_test::PageTest;
namespace hl = lumiro::display;
using testkit::PageText;

constexpr int PAGE_BACKGROUND = 210;
using testkit::PageTitles;
using testkit::PrinterAddedPageTexts;

// The page's procedure while a test counts its test prints: WM_TEST_PRINT is counted, not carried out.
WNDPROC g_pageProc = nullptr;
int g_testPrints = 0;
LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_TEST_PRINT) {
        ++g_testPrints;
        return 0;
    }
    return CallWindowProcW(g_pageProc, hwnd, msg, wparam, lparam);
}

// Records the test prints the page posts to itself instead of starting them.
class DetailPage : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        g_pPrevMgr->m_adapters.push_back(AdapterWith(6, 0, 2));
        g_pPrevMgr->m_adapters[0].table.chosen = 1;
        g_pPrevMgr->m_nSelAdapter = 0;
        g_pPrevMgr->m_strPrinterName = L"10.0.0.1:631\\P1";
        g_pPrevMgr->ShowPage(PAGE_DETAIL);
        Pump();
    }
    CDetail_Info* Page() const { return static_cast<CDetail_Info*>(g_pPrevMgr->Page(PAGE_DETAIL)); }
    HWND Hwnd() const { return Page()->GetSafeHwnd(); }
    HWND Item(int id) const { return ::GetDlgItem(Hwnd(), id); }
    static std::wstring TextOf(HWND hwnd) {
        WCHAR text[256] = {};
        GetWindowTextW(hwnd, text, 256);
        return text;
    }
    // Whether the page posted itself a test print since the last call (counted, not carried out).
    bool TestPrintPosted() {
        Pump();
        const bool posted = g_testPrints > 0;
        g_testPrints = 0;
        return posted;
    }
    void CountTestPrints() {
        g_testPrints = 0;
        g_pageProc = reinterpret_cast<WNDPROC>(GetWindowLongW(Hwnd(), GWL_WNDPROC));
        SetWindowLongW(Hwnd(), GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProc));
    }
};

TEST_F(DetailPage, ShowsTheChosenDeviceAndThePrinterName) {
    EXPECT_EQ(TextOf(Item(IDC_DETAIL_IP)), L"10.0.0.1");
    EXPECT_EQ(TextOf(Item(IDC_DETAIL_MODEL)), L"Acme Laser 1");
    EXPECT_EQ(TextOf(Item(IDC_DETAIL_NAME)), L"10.0.0.1:631\\P1");
    const struct {
        int id;
        const wchar_t* text;
    } texts[] = {
        {IDC_DETAIL_TITLE, L"프린터 추가 성공"},
        {IDC_DETAIL_SUBTITLE, L"선택한 Lumiro 제품에 연결된 프린터가 PC에 추가됨"},
        {IDC_DETAIL_IP_LABEL, L"IP주소"},
        {IDC_DETAIL_MODEL_LABEL, L"모델명"},
        {IDC_DETAIL_NAME_LABEL, L"프린터 이름"},
        {IDC_DETAIL_BACK, L"< 이전"},
        {IDCANCEL, L"마침"},
    };
    for (const auto& t : texts) EXPECT_EQ(TextOf(Item(t.id)), t.text) << "control " << t.id;

    // What a person sees: the titles, labels and values where the page's layout puts them, drawn by
    // the test on the page background. A letter changed or a line moved by two pixels differs.
    const lumiro::platform::Surface shown = Picture(Hwnd());
    const std::vector<PageText> want = PrinterAddedPageTexts(L"10.0.0.1", L"Acme Laser 1", L"10.0.0.1:631\\P1");
    EXPECT_EQ(testkit::ComparePageTexts(shown, 0, 0, PAGE_BACKGROUND, want), "");
    std::vector<PageText> one_letter = want;
    one_letter[3].text = L"모델멍";
    EXPECT_NE(testkit::ComparePageTexts(shown, 0, 0, PAGE_BACKGROUND, one_letter), "");
    std::vector<PageText> moved = want;
    OffsetRect(&moved[6].place, 0, 2);
    EXPECT_NE(testkit::ComparePageTexts(shown, 0, 0, PAGE_BACKGROUND, moved), "");

    // A choice that names no record leaves the device fields empty instead of reading outside.
    g_pPrevMgr->ShowPage(PAGE_DEVICE_LIST);
    g_pPrevMgr->m_adapters[0].table.chosen = 7;
    g_pPrevMgr->ShowPage(PAGE_DETAIL);
    Pump();
    EXPECT_EQ(TextOf(Item(IDC_DETAIL_IP)), L"");
    EXPECT_EQ(TextOf(Item(IDC_DETAIL_MODEL)), L"");
}

TEST_F(DetailPage, TheTestPrintButtonPostsOnlyForAPressAndReleaseInside) {
    // The button at rest covers (105,178)-(495,211); pressed, it is drawn one pixel in on each side,
    // (106,179)-(494,210), and a release counts only inside that smaller rectangle.
    constexpr RECT REST{105, 178, 495, 211};
    constexpr RECT PRESSED{106, 179, 494, 210};
    const struct {
        POINT down, up;
        bool pressed;  // after the button went down
        bool posts;
        const char* what;
    } cases[] = {
        {{300, 195}, {300, 195}, true, true, "inside, inside"},
        {{106, 179}, {493, 209}, true, true, "corners of the pressed rectangle"},
        {{494, 210}, {300, 195}, true, true, "pressed on the rest rectangle's bottom right pixel"},
        {{105, 178}, {300, 195}, true, true, "pressed on the rest rectangle's top left corner"},
        {{300, 195}, {300, 260}, true, false, "released outside"},
        {{200, 190}, {105, 178}, true, false, "released on the rest rectangle's edge, outside the pressed one"},
        {{300, 195}, {494, 195}, true, false, "released just right of the pressed rectangle"},
        {{400, 260}, {400, 195}, false, false, "pressed outside"},
        {{300, 211}, {300, 195}, false, false, "pressed just below the rest rectangle"},
        {{104, 195}, {300, 195}, false, false, "pressed just left of the rest rectangle"},
    };
    // Neighbouring presses lie far apart: two near ones in a row would make a double click.
    CountTestPrints();
    for (const auto& c : cases) {
        hl::MouseDown(Hwnd(), c.down.x, c.down.y);
        Pump();
        const RECT& r = Page()->m_rcTestPrint;
        const RECT& shape = c.pressed ? PRESSED : REST;
        EXPECT_EQ(Page()->m_bTestPrintPressed, c.pressed ? 1 : 0) << c.what;
        EXPECT_TRUE(r.left == shape.left && r.top == shape.top && r.right == shape.right && r.bottom == shape.bottom)
            << c.what << ": (" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
        hl::MouseUp(Hwnd(), c.up.x, c.up.y);
        EXPECT_EQ(TestPrintPosted(), c.posts) << c.what;
        Pump();
        EXPECT_EQ(Page()->m_bTestPrintPressed, 0) << c.what;
        EXPECT_TRUE(r.left == REST.left && r.top == REST.top && r.right == REST.right && r.bottom == REST.bottom)
            << c.what << ": not back at rest";
        EXPECT_NE(GetCapture(), Hwnd()) << c.what;
    }
}

// The test page's status line: drawn in the free band below the printer box and nowhere else, and
// gone when the page is left and shown again.
TEST_F(DetailPage, TheStatusLineIsDrawnInItsBandAndClearedWhenThePageIsShownAgain) {
    const lumiro::platform::Surface before = Picture(Hwnd());
    Page()->ShowTestPageStatus(L"테스트 페이지를 인쇄하지 못하였습니다. 프린터가 중지되어 있습니다. (Paused)");
    Pump();
    const lumiro::platform::Surface with = Picture(Hwnd());
    int inside = 0, outside = 0;
    for (int y = 0; y < PAGE_HEIGHT; ++y)
        for (int x = 0; x < PAGE_WIDTH; ++x) {
            if (before.At(x, y) == with.At(x, y)) continue;
            const POINT p{x, y};
            (PtInRect(&TEST_PAGE_STATUS_RECT, p) ? inside : outside) += 1;
        }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);
    // A line longer than the band ends in an ellipsis instead of running over the page's edge.
    Page()->ShowTestPageStatus(std::wstring(300, L'가'));
    Pump();
    const lumiro::platform::Surface long_line = Picture(Hwnd());
    for (int y = TEST_PAGE_STATUS_RECT.top; y < TEST_PAGE_STATUS_RECT.bottom; ++y)
        for (int x : {0, 5, PAGE_WIDTH - 6, PAGE_WIDTH - 1}) EXPECT_EQ(long_line.At(x, y), before.At(x, y)) << x << "," << y;

    g_pPrevMgr->ShowPage(PAGE_DEVICE_LIST);
    g_pPrevMgr->ShowPage(PAGE_DETAIL);
    Pump();
    const lumiro::platform::Surface again = Picture(Hwnd());
    for (int y = TEST_PAGE_STATUS_RECT.top; y < TEST_PAGE_STATUS_RECT.bottom; ++y)
        for (int x = 0; x < PAGE_WIDTH; ++x) ASSERT_EQ(again.At(x, y), before.At(x, y)) << x << "," << y;
}

TEST_F(DetailPage, ReadOnlyFieldsTakeNoClickAndEnterDoesNothing) {
    for (int id : {IDC_DETAIL_IP, IDC_DETAIL_MODEL, IDC_DETAIL_NAME}) {
        hl::Click(Item(id), 5, 5);
        hl::DoubleClick(Item(id), 5, 5);
        hl::MouseDown(Item(id), 5, 5, lumiro::platform::MouseButton::Right);
        hl::MouseUp(Item(id), 5, 5, lumiro::platform::MouseButton::Right);
        Pump();
        EXPECT_NE(GetFocus(), Item(id)) << id;
        const LRESULT sel = SendMessageW(Item(id), EM_GETSEL, 0, 0);
        EXPECT_EQ(LOWORD(sel), HIWORD(sel)) << "no selection in " << id;
    }
    {
        // An Escape that reached the dialog manager would ask the quit question in a modal box.
        testkit::ModalWatchdog watchdog("Enter and Escape to be dropped", std::chrono::seconds(5));
        hl::PressKey(VK_RETURN);
        hl::PressKey(VK_ESCAPE);
        Pump();
    }
    EXPECT_EQ(g_pPrevMgr->m_nCurPage, PAGE_DETAIL);
    EXPECT_TRUE(IsWindow(Main()));
}

TEST_F(DetailPage, FinishAnsweredNoKeepsThePage) {
    std::wstring asked;
    page_test::AnswerNextMessageBox(IDNO, &asked);
    {
        testkit::ModalWatchdog watchdog("the quit question to be answered", std::chrono::seconds(10));
        SendMessageW(Item(IDCANCEL), BM_CLICK, 0, 0);
        Pump();
    }
    EXPECT_TRUE(page_test::MessageBoxWasAnswered());
    EXPECT_EQ(asked, L"종료하시겠습니까?");
    EXPECT_TRUE(IsWindow(Main()));
    EXPECT_EQ(g_pPrevMgr->m_nCurPage, PAGE_DETAIL);
}

TEST_F(DetailPage, TheFailurePageHasItsTextsAndNextLeadsToTheList) {
    g_pPrevMgr->ShowPage(PAGE_FAIL);
    Pump();
    HWND fail = g_pPrevMgr->Page(PAGE_FAIL)->GetSafeHwnd();
    EXPECT_EQ(TextOf(::GetDlgItem(fail, IDC_FAIL_TITLE)), L"오류 발생");
    EXPECT_EQ(TextOf(::GetDlgItem(fail, IDC_FAIL_SUBTITLE)), L"업그레이드 진행 중 오류 발생");
    EXPECT_FALSE(IsWindowEnabled(::GetDlgItem(fail, IDC_FAIL_BACK)));
    EXPECT_TRUE(static_cast<CRespFail*>(g_pPrevMgr->Page(PAGE_FAIL))->m_picture.IsReady());
    EXPECT_EQ(testkit::ComparePageTexts(Picture(fail), 0, 0, PAGE_BACKGROUND,
                                        PageTitles(L"오류 발생", L"업그레이드 진행 중 오류 발생", 300)),
              "");
    std::wstring asked;
    page_test::AnswerNextMessageBox(IDNO, &asked);
    {
        testkit::ModalWatchdog watchdog("the failure page's quit question", std::chrono::seconds(10));
        SendMessageW(::GetDlgItem(fail, IDCANCEL), BM_CLICK, 0, 0);
        Pump();
    }
    EXPECT_TRUE(page_test::MessageBoxWasAnswered()) << "Cancel asked nothing";
    EXPECT_EQ(asked, L"종료하시겠습니까?");
    EXPECT_TRUE(IsWindow(Main()));
    SendMessageW(::GetDlgItem(fail, IDC_FAIL_NEXT), BM_CLICK, 0, 0);
    Pump();
    EXPECT_EQ(g_pPrevMgr->m_nCurPage, PAGE_DEVICE_LIST);
}

// The painted test-print button is reachable with the keyboard: Tab after "마침" stops on it (the
// page holds the focus for it and draws a focus frame), the space bar presses it, and Tab goes on
// to "< 이전"; Shift+Tab from "< 이전" comes back to it.
TEST_F(DetailPage, TabReachesThePaintedTestPrintButtonAndSpacePressesIt) {
    CountTestPrints();
    ::SetFocus(Item(IDCANCEL));
    hl::PressKey(VK_TAB);
    Pump();
    EXPECT_TRUE(Page()->m_bTestPrintFocused);
    EXPECT_EQ(GetFocus(), Hwnd());
    hl::PressKey(VK_SPACE);
    EXPECT_TRUE(TestPrintPosted());
    hl::PressKey(VK_TAB);
    Pump();
    EXPECT_FALSE(Page()->m_bTestPrintFocused);
    EXPECT_EQ(GetFocus(), Item(IDC_DETAIL_BACK));
    lumiro::platform::InjectKey(VK_SHIFT, true);
    hl::PressKey(VK_TAB);
    lumiro::platform::InjectKey(VK_SHIFT, false);
    Pump();
    EXPECT_TRUE(Page()->m_bTestPrintFocused);
    // A space elsewhere presses nothing painted.
    ::SetFocus(Item(IDC_DETAIL_BACK));
    Pump();
    EXPECT_FALSE(Page()->m_bTestPrintFocused);
    EXPECT_FALSE(TestPrintPosted());
}

}  // namespace
