// The wizard shell on the headless display: the start-up page's hand-over, the title band that all
// pages share (hover, minimise, close with its question, drag), Enter and Escape, the rescaling of
// the pages' controls at other screen resolutions.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "pagekit/page_frame.h"
#include "appkit/wizard_messages.h"
#include "platform/controls/message_box.h"
#include "platform/display/headless_display.h"
#include "platform/gdi/gdi.h"
#include "tests/app/shell_fixture.h"
#include "tests/labkit/update_server.h"
#include "tests/testkit/modal_watchdog.h"
#include "tests/testkit/page_reference.h"
#include "update/version_check.h"

namespace shell_test {
namespace {

using lumiro::platform::Surface;

// A title button's 12 x 12 pixels as the page shows them.
std::vector<std::uint32_t> ButtonPixels(HWND page, const RECT& button) {
    Surface s;
    EXPECT_TRUE(lumiro::display::CaptureWindow(page, &s));
    std::vector<std::uint32_t> out;
    for (LONG y = button.top; y < button.bottom; ++y) {
        for (LONG x = button.left; x < button.right; ++x) {
            out.push_back(s.pixels[static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)]);
        }
    }
    return out;
}

TEST_F(ShellTest, StartUpPageHandsOverToTheDeviceListWhenTheServerCannotBeReached) {
    OpenWizard();
    CIntro& intro = m_dlg->Intro();
    EXPECT_TRUE(intro.IsWindowVisible());
    RECT r{};
    intro.GetWindowRect(&r);
    EXPECT_EQ(r.right - r.left, PAGE_WIDTH);
    EXPECT_EQ(r.bottom - r.top, PAGE_HEIGHT);
    std::wstring status;
    intro.GetDlgItemText(IDC_STATIC, status);
    EXPECT_EQ(status, L"Lumiro 네트워크 프린터가 시작 중 입니다. 잠시만 기다려 주십시오.");
    std::wstring version;
    intro.GetDlgItemText(IDC_INTRO_VERSION, version);
    EXPECT_EQ(version, L"버젼 : 1.04");
    {
        // What a person reads, drawn by the test where the page's layout puts it on the start-up
        // background (bitmap 209): the status line centred in (5, 294) 517 pixels wide, the version
        // at (462, 61), both 0x878787 on 0xF1F1F1.
        Surface shown;
        ASSERT_TRUE(lumiro::display::CaptureWindow(intro.GetSafeHwnd(), &shown));
        constexpr COLORREF TEXT = RGB(0x87, 0x87, 0x87), FACE = RGB(0xF1, 0xF1, 0xF1);
        const std::vector<testkit::PageText> want = {
            testkit::StaticTextAt({5, 294, 5 + 517, 294 + 13}, L"Lumiro 네트워크 프린터가 시작 중 입니다. 잠시만 기다려 주십시오.",
                                  TEXT, FACE, true),
            testkit::StaticTextAt({462, 61, 462 + 54, 61 + 13}, L"버젼 : 1.04", TEXT, FACE, false),
        };
        EXPECT_EQ(testkit::ComparePageTexts(shown, 0, 0, 209, want), "");
    }
    for (int i = 0; i < PAGE_COUNT; ++i) EXPECT_FALSE(IsWindowVisible(Page(i))) << "page " << i;

    ASSERT_TRUE(WaitForHandOver());
    EXPECT_TRUE(IsWindowVisible(Page(PAGE_DEVICE_LIST)));
    EXPECT_FALSE(IsWindowVisible(Page(PAGE_UPDATE)));
    EXPECT_EQ(g_pPrevMgr->m_nCurPage, PAGE_DEVICE_LIST);
    EXPECT_TRUE(g_strNewVersion.empty());
}

TEST_F(ShellTest, ANewerVersionLeadsToTheUpdatePageAndKeepsTheServersText) {
    lumiro::labkit::UpdateServerProcess server;
    ASSERT_TRUE(server.Start({.version = "  1.1abc"})) << server.Error();
    OpenWizard(server.Port());
    ASSERT_TRUE(WaitForHandOver());
    EXPECT_TRUE(IsWindowVisible(Page(PAGE_UPDATE)));
    EXPECT_FALSE(IsWindowVisible(Page(PAGE_DEVICE_LIST)));
    EXPECT_EQ(g_pPrevMgr->m_nCurPage, PAGE_UPDATE);
    EXPECT_EQ(g_strNewVersion, L"  1.1abc");
}

TEST_F(ShellTest, HoverFlagsAreSharedSoAnotherPageShowsTheHoveredButtonUntilTheNextMove) {
    OpenWizard();
    ASSERT_TRUE(WaitForHandOver());
    const HWND list = Page(PAGE_DEVICE_LIST);
    const std::vector<std::uint32_t> rest = ButtonPixels(list, TITLE_CLOSE_BUTTON);

    lumiro::display::MouseMove(list, 510, 15);
    Pump();
    EXPECT_EQ(g_pPrevMgr->m_chrome.m_bCloseHover, 1);
    EXPECT_EQ(g_pPrevMgr->m_chrome.m_bMinHover, 0);
    const std::vector<std::uint32_t> hovered = ButtonPixels(list, TITLE_CLOSE_BUTTON);
    EXPECT_NE(hovered, rest) << "the close button does not change under the pointer";

    g_pPrevMgr->ShowPage(PAGE_DETAIL);
    Pump();
    EXPECT_EQ(ButtonPixels(Page(PAGE_DETAIL), TITLE_CLOSE_BUTTON), hovered);

    lumiro::display::MouseMove(Page(PAGE_DETAIL), 300, 200);
    Pump();
    EXPECT_EQ(g_pPrevMgr->m_chrome.m_bCloseHover, 0);
    EXPECT_EQ(ButtonPixels(Page(PAGE_DETAIL), TITLE_CLOSE_BUTTON), rest);
}

TEST_F(ShellTest, TheMinimiseButtonInsideTheDragBandMinimisesAndDoesNotDrag) {
    OpenWizard();
    ASSERT_TRUE(WaitForHandOver());
    RECT before{};
    GetWindowRect(Main(), &before);
    g_pPrevMgr->m_chrome.m_bMinHover = 1;
    lumiro::display::MouseDown(Page(PAGE_DEVICE_LIST), 497, 16);
    Pump();
    lumiro::display::MouseMove(Page(PAGE_DEVICE_LIST), 450, 60);
    lumiro::display::MouseUp(Page(PAGE_DEVICE_LIST), 450, 60);
    Pump();
    EXPECT_TRUE(IsIconic(Main()));
    EXPECT_EQ(g_pPrevMgr->m_chrome.m_bMinHover, 0);
    RECT after{};
    GetWindowRect(Main(), &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

TEST_F(ShellTest, TheDragBandMovesTheMainWindowWithThePointer) {
    OpenWizard();
    ASSERT_TRUE(WaitForHandOver());
    RECT before{};
    GetWindowRect(Main(), &before);
    const HWND page = Page(PAGE_DEVICE_LIST);
    lumiro::display::MouseDown(page, 200, 30);
    Pump();
    lumiro::display::MouseMove(page, 260, 70);  // client points: the window has not moved yet
    Pump();
    lumiro::display::MouseUp(page, 200, 30);  // where the pointer now is, in the moved window
    Pump();
    RECT after{};
    GetWindowRect(Main(), &after);
    EXPECT_EQ(after.left - before.left, 60);
    EXPECT_EQ(after.top - before.top, 40);
    EXPECT_FALSE(IsIconic(Main()));
}

// Answers the quit question from inside its modal loop.
int g_answer = 0;
int g_asked = 0;
std::wstring g_question;
UINT_PTR g_questionTimer = 0;
void CALLBACK AnswerQuestion(HWND, UINT, UINT_PTR timer, DWORD) {
    const HWND box = ShellTest::FindMessageBox(IDNO);
    if (box == nullptr) return;
    KillTimer(nullptr, timer);
    g_questionTimer = 0;
    ++g_asked;
    WCHAR text[128] = {};
    GetDlgItemTextW(box, lumiro::controls::MESSAGE_BOX_TEXT_ID, text, 128);
    g_question = text;
    PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(g_answer), 0);
}
// Arms the answer for the next question; DisarmQuestion takes the timer away when none came.
void ArmQuestion(int answer) {
    g_answer = answer;
    g_asked = 0;
    g_question.clear();
    g_questionTimer = SetTimer(nullptr, 0, 20, AnswerQuestion);
}
void DisarmQuestion() {
    if (g_questionTimer != 0) KillTimer(nullptr, g_questionTimer);
    g_questionTimer = 0;
}

TEST_F(ShellTest, TheCloseButtonAsksAndOnlyYesEndsTheWizard) {
    OpenWizard();
    ASSERT_TRUE(WaitForHandOver());
    const struct {
        int page;
        int x, y;  // the close button
    } closers[] = {{PAGE_DEVICE_LIST, 512, 16}, {PAGE_DETAIL, 512, 16}, {PAGE_UPDATE, 512, 16}};
    for (const auto& c : closers) {
        g_pPrevMgr->ShowPage(c.page);
        Pump();
        ArmQuestion(IDNO);
        {
            // A question that the answer cannot reach (another box, a box without No) would keep the
            // pump in its modal loop: the watchdog closes it and fails the test, naming it.
            testkit::ModalWatchdog watchdog("the quit question on page " + std::to_string(c.page) + " to be answered No",
                                            std::chrono::seconds(10));
            lumiro::display::Click(Page(c.page), c.x, c.y);
            Pump();
        }
        DisarmQuestion();
        EXPECT_EQ(g_asked, 1) << "page " << c.page;
        EXPECT_EQ(g_question, L"종료하시겠습니까?") << "page " << c.page;
        EXPECT_TRUE(IsWindow(Main())) << "No ended the wizard on page " << c.page;
    }
    ArmQuestion(IDYES);
    // Another page than the last click's, which a second click at once would make a double click.
    g_pPrevMgr->ShowPage(PAGE_DEVICE_LIST);
    Pump();
    {
        testkit::ModalWatchdog watchdog("the quit question to be answered Yes", std::chrono::seconds(10));
        lumiro::display::Click(Page(PAGE_DEVICE_LIST), 512, 16);
        Pump();
    }
    DisarmQuestion();
    EXPECT_EQ(g_asked, 1);
    EXPECT_FALSE(IsWindow(Main())) << "Yes left the main window";
}

TEST_F(ShellTest, EnterAndEscapeNeitherCloseAPageNorAskAnything) {
    OpenWizard();
    // The start-up page first, then each page in turn.
    std::vector<HWND> targets = {m_dlg->Intro().GetSafeHwnd()};
    ASSERT_TRUE(WaitForHandOver());
    for (int i = 0; i < PAGE_COUNT; ++i) targets.push_back(Page(i));
    targets.push_back(Main());
    for (HWND target : targets) {
        ShowWindow(target, SW_SHOW);
        SetFocus(target);
        for (UINT key : {VK_RETURN, VK_ESCAPE}) {
            {
                // A key that reached the dialog manager would ask the quit question in a modal
                // box inside the pump: the watchdog answers it No and fails the test.
                testkit::ModalWatchdog watchdog("key " + std::to_string(key) + " to be dropped", std::chrono::seconds(5));
                lumiro::display::PressKey(key);
                Pump();
            }
            EXPECT_EQ(FindMessageBox(IDNO), nullptr) << "a question after key " << key;
            EXPECT_TRUE(IsWindow(Main()));
            EXPECT_TRUE(IsWindowVisible(target)) << "key " << key << " hid a page";
        }
    }
}

TEST(ShellDpiTest, OnlyBothAxesAwayFromNinetySixRescale) {
    const struct {
        int x, y, expected;
    } cases[] = {{96, 96, 0}, {120, 120, 1}, {96, 120, 0}, {120, 96, 0}, {144, 144, 1}, {72, 72, 1}};
    for (const auto& c : cases) EXPECT_EQ(DpiScaledFor(c.x, c.y), c.expected) << c.x << " x " << c.y;
}

// A page-like dialog of 347 x 210 dialog units in MS Shell Dlg 8 (6 x 13 base units: 521 x 341
// pixels) with a push button, a check box, a group box and, inside the group box, a grandchild.
lumiro::platform::DialogTemplate PageLikeTemplate() {
    lumiro::platform::DialogTemplate t;
    t.style = WS_POPUP | DS_SETFONT;
    t.cx = 347;
    t.cy = 210;
    t.font_face = L"MS Shell Dlg";
    t.point_size = 8;
    t.items = {{1, L"Button", L"확인", BS_PUSHBUTTON | WS_VISIBLE, 0, 203, 194, 83, 14},
               {2, L"Button", L"체크", BS_AUTOCHECKBOX | WS_VISIBLE, 0, 11, 173, 100, 10},
               {3, L"Button", L"묶음", BS_GROUPBOX | WS_VISIBLE, 0, 12, 43, 200, 100}};
    return t;
}

TEST_F(ShellTest, RelayoutScalesDirectChildrenToTheDesignAndLeavesGrandchildren) {
    CDialog host;
    ASSERT_TRUE(host.CreateIndirect(PageLikeTemplate(), nullptr));
    const HWND page = host.GetSafeHwnd();
    RECT frame{};
    GetWindowRect(page, &frame);
    ASSERT_EQ(frame.right - frame.left, 521);
    ASSERT_EQ(frame.bottom - frame.top, 341);
    const HWND grandchild = CreateWindowExW(0, L"Static", L"안쪽", WS_CHILD | WS_VISIBLE, 5, 6, 40, 12,
                                            GetDlgItem(page, 3), nullptr, nullptr, nullptr);
    auto rect_of = [&](HWND child) {
        RECT r{};
        GetWindowRect(child, &r);
        POINT origin{r.left, r.top};
        ScreenToClient(GetParent(child), &origin);
        return RECT{origin.x, origin.y, origin.x + (r.right - r.left), origin.y + (r.bottom - r.top)};
    };
    EnumChildWindows(page, RelayoutChildForDpi, reinterpret_cast<LPARAM>(page));
    // The button: 203,194,83,14 units = 305,315,125,23 pixels in the 521 x 341 page; sx = 527/521,
    // sy = 347/341. Left trunc(308.5) = 308, top ceil(315 * 1.0176 * 0.98) = ceil(314.1) = 315,
    // width ceil(125 * 1.0115 * 0.99) = ceil(125.2) = 126, height ceil(23 * 1.0176) = ceil(23.4) = 24.
    const RECT button = rect_of(GetDlgItem(page, 1));
    EXPECT_EQ(button.left, 308);
    EXPECT_EQ(button.top, 315);
    EXPECT_EQ(button.right - button.left, 126);
    EXPECT_EQ(button.bottom - button.top, 24);
    // The check box is 15 pixels high whatever its template says; the group box is scaled.
    EXPECT_EQ(rect_of(GetDlgItem(page, 2)).bottom - rect_of(GetDlgItem(page, 2)).top, 15);
    EXPECT_EQ(rect_of(GetDlgItem(page, 3)).bottom - rect_of(GetDlgItem(page, 3)).top, 166);
    const RECT inner = rect_of(grandchild);
    EXPECT_EQ(inner.left, 5);
    EXPECT_EQ(inner.top, 6);
    EXPECT_EQ(inner.right - inner.left, 40);

    for (int id : {1, 2, 3}) {
        const HFONT font = reinterpret_cast<HFONT>(SendDlgItemMessageW(page, id, WM_GETFONT, 0, 0));
        LOGFONTW lf{};
        ASSERT_NE(GetObjectW(font, sizeof(lf), &lf), 0) << "control " << id;
        EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
        EXPECT_EQ(lf.lfHeight, 13);
    }
    EXPECT_NE(reinterpret_cast<HFONT>(SendMessageW(grandchild, WM_GETFONT, 0, 0)),
              reinterpret_cast<HFONT>(SendDlgItemMessageW(page, 1, WM_GETFONT, 0, 0)));
    host.DestroyWindow();
}

TEST_F(ShellTest, PagesAreRescaledOnlyWhenTheScreenIsNotAtNinetySix) {
    // At 96 the device list's connect button keeps the place its template gives it.
    OpenWizard();
    ASSERT_TRUE(WaitForHandOver());
    RECT at96{};
    GetWindowRect(GetDlgItem(Page(PAGE_DEVICE_LIST), 1002), &at96);
    const HFONT font96 = reinterpret_cast<HFONT>(SendDlgItemMessageW(Page(PAGE_DEVICE_LIST), 1002, WM_GETFONT, 0, 0));
    m_dlg->DestroyWindow();
    m_dlg.reset();
    delete g_pPrevMgr;
    g_pPrevMgr = nullptr;

    g_bDpiScaled = 1;
    OpenWizard();
    ASSERT_TRUE(WaitForHandOver());
    RECT scaled{};
    GetWindowRect(GetDlgItem(Page(PAGE_DEVICE_LIST), 1002), &scaled);
    EXPECT_NE(scaled.right - scaled.left, at96.right - at96.left);
    LOGFONTW lf{};
    GetObjectW(reinterpret_cast<HFONT>(SendDlgItemMessageW(Page(PAGE_DEVICE_LIST), 1002, WM_GETFONT, 0, 0)), sizeof(lf),
               &lf);
    EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
    LOGFONTW lf96{};
    GetObjectW(font96, sizeof(lf96), &lf96);
    EXPECT_STRNE(lf96.lfFaceName, L"Tahoma");
}

}  // namespace
}  // namespace shell_test
