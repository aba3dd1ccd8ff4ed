// Message sequences of window creation, showing, moving, minimising and destruction, and the order
// in which a thread retrieves sent, posted, input, paint and timer messages.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/display_bridge.h"
#include "platform/core/input.h"
#include "platform/core/paint.h"
#include "platform/core/timers.h"
#include "platform/core/window_pos.h"
#include "tests/platform/message_log.h"

namespace {

using namespace lumiro::test;

// Both SetUp and TearDown call Watch with an empty set, so windows one test watches do not stay
// watched into the next.
class WindowMessagesTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        MessageLog::Get().Watch({});
    }
    void TearDown() override {
        MessageLog::Get().Watch({});
        WindowTest::TearDown();
    }
    // Creates a window of the recording class unless cls is given. It passes id as the HMENU
    // argument, which is the child id for children, and returns the handle through Keep.
    HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr, LPCWSTR cls = nullptr, int id = 0) {
        HWND hwnd = CreateWindowExW(0, cls != nullptr ? cls : RecordingClass(), L"", style, x, y, w, h, parent,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
        EXPECT_NE(hwnd, nullptr);
        return Keep(hwnd);
    }
};

TEST_F(WindowMessagesTest, CreatingVisibleWindowsSendsCreationThenShowMessages) {
    // WM_GETMINMAXINFO comes before WM_NCCREATE. WM_SIZE carries the 200 x 100 given to Make and
    // WM_MOVE carries 10, 20. Because the window is created with WS_VISIBLE, show, activation and
    // focus follow.
    static const std::vector<ExpectedMsg> top_create = {
        {WM_GETMINMAXINFO, sent},
        {WM_NCCREATE, sent},
        {WM_CREATE, sent},
        {WM_SIZE, sent | wparam | lparam, SIZE_RESTORED, MAKELPARAM(200, 100)},
        {WM_MOVE, sent | lparam, 0, MAKELPARAM(10, 20)},
        {WM_SHOWWINDOW, sent | wparam, TRUE},
        {WM_ACTIVATE, sent | wparam, WA_ACTIVE},
        {WM_SETFOCUS, sent},
    };
    HWND top = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 20, 200, 100);
    CHECK_SEQUENCE(top_create, "visible overlapped window");

    // A child: no WM_GETMINMAXINFO, no activation.
    static const std::vector<ExpectedMsg> child_create = {
        {WM_NCCREATE, sent},
        {WM_CREATE, sent},
        {WM_SIZE, sent | wparam | lparam, SIZE_RESTORED, MAKELPARAM(50, 30)},
        {WM_MOVE, sent | lparam, 0, MAKELPARAM(5, 6)},
        {WM_SHOWWINDOW, sent | wparam, TRUE},
    };
    // The child's 5, 6 and 50 x 30 are relative to top and reported unchanged in WM_MOVE and
    // WM_SIZE.
    HWND child = Make(WS_CHILD | WS_VISIBLE, 5, 6, 50, 30, top);
    CHECK_SEQUENCE(child_create, "visible child");

    // Both start out invalid: the parent is painted first.
    Pump();
    static const std::vector<ExpectedMsg> paints = {{WM_PAINT, posted}, {WM_PAINT, posted}};
    // Both windows are invalid after creation, so exactly two WM_PAINT messages are retrieved, and
    // top's comes before child's.
    std::vector<LoggedMsg> logged = MessageLog::Get().Filtered({WM_PAINT});
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].hwnd, top);
    EXPECT_EQ(logged[1].hwnd, child);
    CHECK_SEQUENCE_OF(paints, "first paints", {WM_PAINT});
    EXPECT_EQ(Pump(), 0) << "DefWindowProcW validated both";
}

TEST_F(WindowMessagesTest, DestroyingGoesOwnedWindowsFirstThenParentBeforeChildrenThenChildrenFirst) {
    HWND top = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 20, 200, 100);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top);
    HWND grandchild = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, child);
    // The popup is made with the grandchild as its parent, but its owner becomes the top-level
    // ancestor, so GetParent returns top.
    HWND popup = Make(WS_POPUP | WS_VISIBLE, 320, 40, 50, 50, grandchild);  // owner: the top-level ancestor
    EXPECT_EQ(GetParent(popup), top);
    Pump();
    // Cleared so that only the destruction messages are compared.
    MessageLog::Get().Clear();

    ASSERT_TRUE(DestroyWindow(top));
    std::vector<std::pair<HWND, UINT>> got;
    for (const LoggedMsg& m : MessageLog::Get().Filtered({WM_DESTROY, WM_NCDESTROY})) got.emplace_back(m.hwnd, m.message);
    // The owned popup is destroyed completely first. WM_DESTROY then goes top-down (top, child,
    // grandchild) and WM_NCDESTROY bottom-up (grandchild, child, top).
    const std::vector<std::pair<HWND, UINT>> want = {
        {popup, WM_DESTROY},      {popup, WM_NCDESTROY},      {top, WM_DESTROY},     {child, WM_DESTROY},
        {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY},
    };
    EXPECT_EQ(got, want);
    for (HWND h : {top, child, grandchild, popup}) EXPECT_FALSE(IsWindow(h));
    // With the active top-level gone, no window is active or focused.
    EXPECT_EQ(GetActiveWindow(), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(WindowMessagesTest, RetrievalOrderIsSentPostedInputPaintTimer) {
    // At 600, 600, the injected point 610, 620 becomes client coordinates 10, 20 in the expected
    // lparam.
    HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 600, 600, 100, 100);
    Pump();
    MessageLog::Get().Clear();

    SetTimer(hwnd, 7, 10, nullptr);
    InvalidateRect(hwnd, nullptr, FALSE);
    lumiro::platform::InjectMouse(lumiro::platform::MouseAction::Down, lumiro::platform::MouseButton::Left, {610, 620});
    lumiro::platform::InjectMouse(lumiro::platform::MouseAction::Up, lumiro::platform::MouseButton::Left, {610, 620});
    PostMessageW(hwnd, WM_USER + 1, 0, 0);
    // SendMessageW blocks the sender until this thread pumps, so the thread is joined only after
    // Pump.
    std::atomic<bool> sending{false};
    std::atomic<LRESULT> answer{0};
    std::thread sender([&] {
        sending = true;
        answer = SendMessageW(hwnd, WM_USER + 2, 0, 0);
    });
    // Waits until the send is queued, so it is pending before Pump and must come out first.
    EXPECT_TRUE(lumiro::test::WaitFor([] { return (GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE) != 0; }))
        << "the other thread's send never arrived";
    Sleep(20);  // a lower bound, not a race: the 10 ms timer is due after it

    Pump();
    sender.join();
    // The messages are queued timer first and send last, but are retrieved sent, posted, input,
    // paint, then timer.
    static const std::vector<ExpectedMsg> order = {
        {WM_USER + 2, sent},
        {WM_USER + 1, posted},
        {WM_LBUTTONDOWN, posted | lparam, 0, MAKELPARAM(10, 20)},
        {WM_LBUTTONUP, posted | lparam, 0, MAKELPARAM(10, 20)},
        {WM_PAINT, posted},
        {WM_TIMER, posted | wparam, 7},
    };
    // The log is filtered to these six messages, so nothing else from the window affects the
    // comparison.
    CHECK_SEQUENCE_OF(order, "one of each kind",
                      (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_PAINT, WM_TIMER}));
    KillTimer(hwnd, 7);
}

TEST_F(WindowMessagesTest, MovingAndSizingSendMoveSizeAndMinMax) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top);
    Pump();
    MessageLog::Get().Clear();

    // A new position with the same size gives WM_MOVE only: no WM_GETMINMAXINFO and no WM_SIZE.
    static const std::vector<ExpectedMsg> move_only = {{WM_MOVE, sent | lparam, 0, MAKELPARAM(40, 50)}};
    MoveWindow(top, 40, 50, 100, 100, TRUE);
    CHECK_SEQUENCE(move_only, "move without resizing");

    // A top-level resize asks for min/max first. SWP_NOMOVE means no WM_MOVE is sent.
    static const std::vector<ExpectedMsg> resize = {
        {WM_GETMINMAXINFO, sent},
        {WM_SIZE, sent | wparam | lparam, SIZE_RESTORED, MAKELPARAM(120, 80)},
    };
    SetWindowPos(top, nullptr, 0, 0, 120, 80, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CHECK_SEQUENCE(resize, "resize of a top-level window");

    static const std::vector<ExpectedMsg> child_resize = {
        {WM_MOVE, sent | lparam, 0, MAKELPARAM(3, 4)},
        {WM_SIZE, sent | wparam | lparam, SIZE_RESTORED, MAKELPARAM(20, 30)},
    };
    // A child gets WM_MOVE then WM_SIZE and no min/max query.
    MoveWindow(child, 3, 4, 20, 30, TRUE);
    CHECK_SEQUENCE(child_resize, "child");

    // Screen rect: top at 40, 50 plus the child's 3, 4 gives 43, 54; then 43 + 20 = 63 and 54 + 30
    // = 84.
    RECT r{};
    GetWindowRect(child, &r);
    EXPECT_EQ(r.left, 43);
    EXPECT_EQ(r.top, 54);
    EXPECT_EQ(r.right, 63);
    EXPECT_EQ(r.bottom, 84);
    GetClientRect(child, &r);
    EXPECT_EQ(r.right, 20);
    EXPECT_EQ(r.bottom, 30);
    // 50 - 43 = 7 and 60 - 54 = 6; ClientToScreen maps the point back to 50, 60.
    POINT p{50, 60};
    ScreenToClient(child, &p);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 6);
    ClientToScreen(child, &p);
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 60);
    // The new size has its own pixels, and needs painting.
    ASSERT_NE(lumiro::platform::WindowSurface(child), nullptr);
    EXPECT_EQ(lumiro::platform::WindowSurface(child)->width, 20);
    EXPECT_EQ(lumiro::platform::WindowSurface(child)->height, 30);
    // The whole resized area is invalid.
    EXPECT_TRUE(GetUpdateRect(child, &r, FALSE));
}

// Sets a minimum tracking size of 100 x 50 and returns without calling DefWindowProcW.
LRESULT CALLBACK MinimumSizeProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_GETMINMAXINFO) {
        auto* mmi = reinterpret_cast<MINMAXINFO*>(lparam);
        mmi->ptMinTrackSize = POINT{100, 50};
        return 0;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

TEST_F(WindowMessagesTest, MinMaxInfoLimitsTheSizeUnlessTheProcedureSkipsIt) {
    HWND hwnd = Make(WS_POPUP, 0, 0, 200, 200);
    SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(MinimumSizeProc));
    // A 10 x 10 request is raised to the 100 x 50 minimum.
    MoveWindow(hwnd, 0, 0, 10, 10, FALSE);
    RECT r{};
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.right - r.left, 100);
    EXPECT_EQ(r.bottom - r.top, 50);
    // A procedure that answers WM_GETMINMAXINFO itself without filling it lets any size through,
    // down to nothing (the connect dialog is moved away as 0 x 0).
    SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
                       return m == WM_GETMINMAXINFO ? 0 : DefWindowProcW(h, m, w, l);
                   }));
    // Far off-screen at y 156000: the position is not clamped, and a 0 x 0 size is kept.
    MoveWindow(hwnd, 0, 156000, 0, 0, TRUE);
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.top, 156000);
    EXPECT_EQ(r.right - r.left, 0);
    EXPECT_EQ(r.bottom - r.top, 0);
}

TEST_F(WindowMessagesTest, MinimisingHidesOwnedPopupsAndRestoringBringsThemBack) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND popup = Make(WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, top);
    Pump();
    MessageLog::Get().Clear();
    // From here on, only messages to these two windows are logged.
    MessageLog::Get().Watch({top, popup});

    ShowWindow(top, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(top));
    // A minimised window still counts as visible, but its owned popup is hidden.
    EXPECT_TRUE(IsWindowVisible(top));
    EXPECT_FALSE(IsWindowVisible(popup));
    // top gets WM_SIZE with SIZE_MINIMIZED, and the popup gets WM_SHOWWINDOW FALSE with
    // SW_PARENTCLOSING, then deactivation and WM_KILLFOCUS. A final WM_ACTIVATE may or may not
    // appear.
    static const std::vector<ExpectedMsg> minimise = {
        {WM_SIZE, sent | wparam, SIZE_MINIMIZED},
        {WM_SHOWWINDOW, sent | wparam | lparam, FALSE, SW_PARENTCLOSING},  // the popup
        {WM_ACTIVATE, sent | wparam, MAKEWPARAM(WA_INACTIVE, 0)},          // the popup was active
        {WM_KILLFOCUS, sent},
        {WM_ACTIVATE, optional},
    };
    CHECK_SEQUENCE_OF(minimise, "minimise", (std::vector<UINT>{WM_SIZE, WM_SHOWWINDOW, WM_ACTIVATE, WM_KILLFOCUS}));
    EXPECT_EQ(GetActiveWindow(), nullptr);
    // The minimised top must not be among the shown top-level windows.
    EXPECT_TRUE(lumiro::platform::ShownTopLevelWindows().empty() ||
                std::find(lumiro::platform::ShownTopLevelWindows().begin(),
                          lumiro::platform::ShownTopLevelWindows().end(), top) == lumiro::platform::ShownTopLevelWindows().end());

    ShowWindow(top, SW_RESTORE);
    EXPECT_FALSE(IsIconic(top));
    EXPECT_TRUE(IsWindowVisible(popup));
    // On restore, top gets back its 100 x 100, the popup is reshown with SW_PARENTOPENING, and top
    // is activated.
    static const std::vector<ExpectedMsg> restore = {
        {WM_SIZE, sent | wparam | lparam, SIZE_RESTORED, MAKELPARAM(100, 100)},
        {WM_SHOWWINDOW, sent | wparam | lparam, TRUE, SW_PARENTOPENING},
        {WM_ACTIVATE, sent | wparam, WA_ACTIVE},
    };
    CHECK_SEQUENCE_OF(restore, "restore", (std::vector<UINT>{WM_SIZE, WM_SHOWWINDOW, WM_ACTIVATE}));
    EXPECT_EQ(GetActiveWindow(), top);
}

TEST_F(WindowMessagesTest, HidingAndShowingSendShowWindowOnlyOnChange) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 0, 0, 100, 100);
    HWND child = Make(WS_CHILD, 0, 0, 10, 10, top);
    MessageLog::Get().Clear();
    MessageLog::Get().Watch({child});
    // ShowWindow returns the previous visibility. Only the two calls that change it send
    // WM_SHOWWINDOW, which gives the two-message sequence below.
    EXPECT_FALSE(ShowWindow(child, SW_HIDE));  // was hidden: nothing happens
    EXPECT_FALSE(ShowWindow(child, SW_SHOW));
    EXPECT_TRUE(ShowWindow(child, SW_SHOW));   // already shown: no message
    EXPECT_TRUE(ShowWindow(child, SW_HIDE));
    static const std::vector<ExpectedMsg> seq = {
        {WM_SHOWWINDOW, sent | wparam, TRUE},
        {WM_SHOWWINDOW, sent | wparam, FALSE},
    };
    CHECK_SEQUENCE(seq, "child show and hide");
    // Visibility is the window's and its ancestors'.
    ShowWindow(child, SW_SHOW);
    ShowWindow(top, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(child));
    // The child keeps its WS_VISIBLE bit even though IsWindowVisible is false because its parent
    // is hidden.
    EXPECT_TRUE(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(WindowMessagesTest, SystemCloseCommandClosesAndAltF4AsksForIt) {
    HWND top = Make(WS_POPUP | WS_VISIBLE, 900, 900, 100, 100);
    Pump();
    MessageLog::Get().Clear();
    MessageLog::Get().Watch({top});
    // Alt down, F4 down, F4 up, Alt up. The expected sequence has both presses arrive as
    // WM_SYSKEYDOWN. The F4 press produces a posted WM_SYSCOMMAND SC_CLOSE, and the sent WM_CLOSE
    // that follows ends in destruction.
    lumiro::platform::InjectKey(VK_MENU, true);
    lumiro::platform::InjectKey(VK_F4, true);
    lumiro::platform::InjectKey(VK_F4, false);
    lumiro::platform::InjectKey(VK_MENU, false);
    Pump();
    static const std::vector<ExpectedMsg> seq = {
        {WM_SYSKEYDOWN, posted | wparam, VK_MENU},
        {WM_SYSKEYDOWN, posted | wparam, VK_F4},
        {WM_SYSCOMMAND, posted | wparam, SC_CLOSE},
        {WM_CLOSE, sent},
        {WM_DESTROY, sent},
        {WM_NCDESTROY, sent},
    };
    // Key-up messages are outside the filter, so only the presses and the close chain are
    // compared.
    CHECK_SEQUENCE_OF(seq, "Alt+F4",
                      (std::vector<UINT>{WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY, WM_NCDESTROY}));
    EXPECT_FALSE(IsWindow(top));
}

}  // namespace
