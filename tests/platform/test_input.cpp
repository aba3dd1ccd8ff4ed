// Injected input: hit-testing to the deepest enabled visible child, capture, double clicks,
// dragging a window by its caption, click activation, and keys to the focus window.
#include <gtest/gtest.h>

#include "platform/core/display_bridge.h"
#include "platform/core/input.h"
#include "platform/core/window_pos.h"
#include "tests/platform/message_log.h"
#include "tests/testkit/probe_window.h"

namespace {

using namespace lumiro::test;
using lumiro::platform::InjectChar;
using lumiro::platform::InjectKey;
using lumiro::platform::InjectMouse;
using lumiro::platform::MouseAction;
using lumiro::platform::MouseButton;

// Press and release at the same point, with nothing in between.
void Click(POINT p, MouseButton button = MouseButton::Left) {
    InjectMouse(MouseAction::Down, button, p);
    InjectMouse(MouseAction::Up, button, p);
}

// Answers HTTRANSPARENT (as a group box does) or HTCAPTION in its top 10 rows.
LRESULT CALLBACK HitProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Every message is logged before it is handled, so tests see the whole order, WM_NCHITTEST
    // included.
    MessageLog::Get().Add(hwnd, msg, wparam, lparam);
    if (msg == WM_NCHITTEST) {
        // GWL_USERDATA picks the behaviour: 1 for transparent, 2 for a caption in the top 10
        // client rows. Any other value gets the default hit test.
        const LONG_PTR kind = GetWindowLongW(hwnd, GWL_USERDATA);
        if (kind == 1) return HTTRANSPARENT;
        if (kind == 2) {
            // The cast through short keeps negative screen coordinates negative.
            POINT p{static_cast<short>(LOWORD(lparam)), static_cast<short>(HIWORD(lparam))};
            ScreenToClient(hwnd, &p);
            if (p.y < 10) return HTCAPTION;
        }
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

class InputTest : public WindowTest {
protected:
    void SetUp() override {
        testkit::RegisterTestClass(L"InputHitTest", HitProc);
        WindowTest::SetUp();
        // Each test works in its own part of the screen, clear of the other tests' windows.
        m_top = Make(WS_POPUP | WS_VISIBLE, 3000, 3000, 200, 200, nullptr, L"InputHitTest");
        Pump();
        // The log is cleared so creation messages don't reach the tests.
        MessageLog::Get().Clear();
    }
    void TearDown() override {
        // Capture is released even when a test fails, so it can't leak into the next test.
        ReleaseCapture();
        WindowTest::TearDown();
    }
    HWND Make(DWORD style, int x, int y, int w, int h, HWND parent, LPCWSTR cls = L"InputHitTest") {
        HWND hwnd = CreateWindowExW(0, cls, L"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        return Keep(hwnd);
    }
    // Pumps first, then returns only mouse messages and clears the log, so each call yields what
    // arrived since the previous one.
    std::vector<LoggedMsg> Clicks() {
        Pump();
        auto got = MessageLog::Get().Filtered({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                                               WM_NCLBUTTONDOWN, WM_MOUSEMOVE});
        MessageLog::Get().Clear();
        return got;
    }
    HWND m_top = nullptr;
};

TEST_F(InputTest, ClicksGoToTheDeepestEnabledVisibleChild) {
    HWND panel = Make(WS_CHILD | WS_VISIBLE, 10, 10, 100, 100, m_top);
    // Screen position is 3000 + 10 + 20 = 3030, so the first case's point 3035 is at (5,5) in the
    // button.
    HWND button = Make(WS_CHILD | WS_VISIBLE, 20, 20, 30, 30, panel);
    HWND hidden = Make(WS_CHILD, 60, 20, 30, 30, panel);
    HWND disabled = Make(WS_CHILD | WS_VISIBLE | WS_DISABLED, 20, 60, 30, 30, panel);
    HWND under = Make(WS_CHILD | WS_VISIBLE, 120, 10, 60, 60, m_top);
    HWND group = Make(WS_CHILD | WS_VISIBLE, 110, 0, 80, 80, m_top);  // made later: drawn over `under`
    SetWindowLongW(group, GWL_USERDATA, 1);                           // but lets clicks through
    HWND over = Make(WS_CHILD | WS_VISIBLE, 130, 100, 40, 40, m_top);
    HWND later = Make(WS_CHILD | WS_VISIBLE, 150, 120, 40, 40, m_top);

    const struct {
        const char* what;
        POINT at;  // screen
        HWND target;
        POINT client;
    } cases[] = {
        {"grandchild", {3035, 3035}, button, {5, 5}},
        {"hidden child: its parent", {3075, 3035}, panel, {65, 25}},
        {"disabled child: its parent", {3035, 3075}, panel, {25, 65}},
        {"transparent sibling: the one beneath", {3125, 3015}, under, {5, 5}},
        {"overlap: the later sibling", {3155, 3125}, later, {5, 5}},
        {"only the earlier one", {3135, 3105}, over, {5, 5}},
        {"the top-level window itself", {3005, 3195}, m_top, {5, 195}},
    };
    (void)hidden;
    (void)disabled;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InjectMouse(MouseAction::Down, MouseButton::Left, c.at);
        auto got = Clicks();
        // Only the press was injected, so exactly one message is expected.
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].hwnd, c.target);
        EXPECT_EQ(got[0].message, WM_LBUTTONDOWN);
        // Client coordinates are packed as two WORDs, x low and y high.
        EXPECT_EQ(got[0].lparam, MAKELPARAM(static_cast<WORD>(c.client.x), static_cast<WORD>(c.client.y)));
        EXPECT_EQ(got[0].wparam & MK_LBUTTON, MK_LBUTTON);
        InjectMouse(MouseAction::Up, MouseButton::Left, c.at);
        // The release is drained so the next case starts with the button up and an empty log.
        Clicks();
    }
    // Nowhere: nothing.
    Click(POINT{2990, 2990});
    // 2990 lies above and to the left of every window.
    EXPECT_TRUE(Clicks().empty());
}

TEST_F(InputTest, CaptureTakesEveryMouseMessageUntilReleased) {
    HWND child = Make(WS_CHILD | WS_VISIBLE, 10, 10, 50, 50, m_top);
    // SetCapture returns the previous capture window; there was none.
    EXPECT_EQ(SetCapture(child), nullptr);
    EXPECT_EQ(GetCapture(), child);
    InjectMouse(MouseAction::Move, MouseButton::None, POINT{2995, 2990});  // outside every window
    InjectMouse(MouseAction::Down, MouseButton::Left, POINT{3100, 3100});  // over the parent
    auto got = Clicks();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].hwnd, child);
    EXPECT_EQ(got[0].message, WM_MOUSEMOVE);
    // 2995 - 3010 = -15 and 2990 - 3010 = -20: captured messages carry client coordinates even
    // outside the window, as negative WORDs.
    EXPECT_EQ(got[0].lparam, MAKELPARAM(static_cast<WORD>(-15), static_cast<WORD>(-20)));
    EXPECT_EQ(got[1].hwnd, child);
    // 3100 - 3010 = 90, although the point lies over the parent, not the child.
    EXPECT_EQ(got[1].lparam, MAKELPARAM(90, 90));
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    static const std::vector<ExpectedMsg> changed = {{WM_CAPTURECHANGED, sent}};
    CHECK_SEQUENCE_OF(changed, "release", {WM_CAPTURECHANGED});
    InjectMouse(MouseAction::Up, MouseButton::Left, POINT{3100, 3100});
    got = Clicks();
    ASSERT_EQ(got.size(), 1u);
    // Once capture is released, the release at 3100 goes to the top-level window under the point.
    EXPECT_EQ(got[0].hwnd, m_top);
}

TEST_F(InputTest, DoubleClicksOnlyForClassesThatAskForThem) {
    HWND wants = Make(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, m_top, RecordingDblClkClass());
    HWND plain = Make(WS_CHILD | WS_VISIBLE, 100, 0, 50, 50, m_top, RecordingClass());
    const struct {
        const char* what;
        HWND window;
        POINT first, second;
        UINT second_message;
    } cases[] = {
        {"CS_DBLCLKS", wants, {3010, 3010}, {3011, 3011}, WM_LBUTTONDBLCLK},
        {"no CS_DBLCLKS", plain, {3110, 3010}, {3110, 3010}, WM_LBUTTONDOWN},
        {"too far apart", wants, {3010, 3010}, {3020, 3010}, WM_LBUTTONDOWN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Click(c.first);
        Click(c.second);
        auto got = Clicks();
        // Two clicks give press, release, second press (or double click), release.
        ASSERT_EQ(got.size(), 4u);
        EXPECT_EQ(got[0].message, WM_LBUTTONDOWN);
        EXPECT_EQ(got[2].message, c.second_message);
        EXPECT_EQ(got[2].hwnd, c.window);
        if (c.second_message == WM_LBUTTONDBLCLK) {
            // A third click after a double click starts a new pair.
            Click(c.second);
            got = Clicks();
            ASSERT_EQ(got.size(), 2u);
            EXPECT_EQ(got[0].message, WM_LBUTTONDOWN);
        }
        // Waiting longer than the double-click time keeps the next case's first click from pairing
        // with this one.
        Sleep(GetDoubleClickTime() + 20);
    }
}

TEST_F(InputTest, PressOnACaptionMovesTheWindowWithTheMouse) {
    // Kind 2 makes the top 10 client rows a caption. The press at y 3005 is in row 5.
    SetWindowLongW(m_top, GWL_USERDATA, 2);
    InjectMouse(MouseAction::Down, MouseButton::Left, POINT{3050, 3005});
    InjectMouse(MouseAction::Move, MouseButton::None, POINT{3070, 3035});
    InjectMouse(MouseAction::Up, MouseButton::Left, POINT{3070, 3035});
    InjectMouse(MouseAction::Move, MouseButton::None, POINT{3090, 3095});  // after the release: no move
    Pump();
    RECT r{};
    GetWindowRect(m_top, &r);
    // The move is (+20, +30), so 3000 becomes 3020 and 3030. The move after the release changed
    // nothing.
    EXPECT_EQ(r.left, 3020);
    EXPECT_EQ(r.top, 3030);
    static const std::vector<ExpectedMsg> seq = {
        {WM_NCLBUTTONDOWN, posted | wparam, HTCAPTION},
        {WM_SYSCOMMAND, sent | wparam, SC_MOVE | HTCAPTION},
        {WM_MOVE, sent | lparam, 0, MAKELPARAM(3020, 3030)},
        {WM_MOUSEMOVE, posted},
    };
    CHECK_SEQUENCE_OF(seq, "caption drag", (std::vector<UINT>{WM_NCLBUTTONDOWN, WM_SYSCOMMAND, WM_MOVE, WM_MOUSEMOVE, WM_LBUTTONUP}));
}

LRESULT CALLBACK DragsItsOwner(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // As a page does: a press in the client area asks the top-level window to be moved.
    if (msg == WM_LBUTTONDOWN) SendMessageW(GetAncestor(hwnd, GA_ROOT), WM_NCLBUTTONDOWN, HTCAPTION, 0);
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

TEST_F(InputTest, ASentCaptionPressStartsTheSameMove) {
    HWND page = Make(WS_CHILD | WS_VISIBLE, 0, 0, 200, 50, m_top);
    // Replacing the window procedure means the page no longer answers through HitProc or logs its
    // messages.
    SetWindowLongW(page, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(DragsItsOwner));
    InjectMouse(MouseAction::Down, MouseButton::Left, POINT{3100, 3020});
    InjectMouse(MouseAction::Move, MouseButton::None, POINT{3090, 3010});
    InjectMouse(MouseAction::Up, MouseButton::Left, POINT{3090, 3010});
    Pump();
    RECT r{};
    GetWindowRect(m_top, &r);
    // The press at (3100,3020) followed by a move to (3090,3010) is (-10,-10), so the window goes
    // to 2990.
    EXPECT_EQ(r.left, 2990);
    EXPECT_EQ(r.top, 2990);
    // Without the button down no move starts.
    SendMessageW(m_top, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    InjectMouse(MouseAction::Move, MouseButton::None, POINT{3000, 3000});
    Pump();
    GetWindowRect(m_top, &r);
    // The button is already up, so the sent caption press starts no move and the window stays at
    // 2990.
    EXPECT_EQ(r.left, 2990);
}

TEST_F(InputTest, ClicksActivateAndDisabledWindowsTakeNone) {
    HWND other = Make(WS_POPUP | WS_VISIBLE, 3500, 3000, 100, 100, nullptr);
    // The window made last is the active one.
    EXPECT_EQ(GetActiveWindow(), other);
    MessageLog::Get().Clear();
    Click(POINT{3010, 3010});
    Pump();
    EXPECT_EQ(GetActiveWindow(), m_top);
    static const std::vector<ExpectedMsg> seq = {
        {WM_ACTIVATE, sent | wparam, WA_INACTIVE},     // the other window
        {WM_ACTIVATE, sent | wparam, WA_CLICKACTIVE},  // ours, before the click itself
        {WM_LBUTTONDOWN, posted},
    };
    CHECK_SEQUENCE_OF(seq, "click activation", (std::vector<UINT>{WM_ACTIVATE, WM_LBUTTONDOWN}));
    EnableWindow(other, FALSE);
    Click(POINT{3510, 3010});
    // A click on a disabled window delivers no mouse messages and leaves activation unchanged.
    EXPECT_TRUE(Clicks().empty());
    EXPECT_EQ(GetActiveWindow(), m_top);
}

TEST_F(InputTest, KeysGoToTheFocusWindowOfTheActiveWindow) {
    HWND edit = Make(WS_CHILD | WS_VISIBLE, 0, 0, 50, 20, m_top);
    SetFocus(edit);
    MessageLog::Get().Clear();
    InjectKey(VK_RETURN, true);
    InjectKey(VK_RETURN, false);
    InjectChar(L'가');
    // The pump translates the key messages, so Enter's WM_CHAR '\r' comes between its down and up.
    Pump();  // translates: Enter gives its WM_CHAR
    static const std::vector<ExpectedMsg> seq = {
        {WM_KEYDOWN, posted | wparam, VK_RETURN},
        {WM_CHAR, posted | wparam, L'\r'},
        {WM_KEYUP, posted | wparam, VK_RETURN},
        {WM_CHAR, posted | wparam, L'가'},
    };
    CHECK_SEQUENCE_OF(seq, "keys", (std::vector<UINT>{WM_KEYDOWN, WM_KEYUP, WM_CHAR}));
    // With Shift down GetKeyState says so.
    InjectKey(VK_SHIFT, true);
    Pump();
    // GetKeyState sets the high bit, so the value is negative, while the key is down.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    InjectKey(VK_SHIFT, false);
    Pump();
    EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
    // No focus: the active window gets the keys.
    SetFocus(nullptr);
    MessageLog::Get().Clear();
    InjectKey(VK_ESCAPE, true);
    // The comma operator pumps before filtering, so the key message has already been dispatched.
    auto got = (Pump(), MessageLog::Get().Filtered({WM_KEYDOWN}));
    ASSERT_EQ(got.size(), 1u);
    // With no focus window, the active window receives the key.
    EXPECT_EQ(got[0].hwnd, m_top);
    InjectKey(VK_ESCAPE, false);
}

}  // namespace
