// The framework classes' message maps (derived before base, commands by id and notification, custom
// messages), the handle map and subclassing.
#include <gtest/gtest.h>

#include <string>

#include "platform/mfc/afxwin.h"
#include "tests/platform/message_log.h"

namespace {

using namespace lumiro::test;

// WM_CUSTOM is mapped by both classes, and WM_UNMAPPED by neither.
constexpr UINT WM_CUSTOM = WM_USER + 7;
constexpr UINT WM_UNMAPPED = WM_USER + 8;

// ---- message maps --------------------------------------------------------------------------------------

class MfcMapTest : public WindowTest {};

class BaseWnd : public CWnd {
public:
    // Records which handlers ran, in order, for comparison against the expected list.
    std::vector<std::string> calls;

protected:
    afx_msg void OnTimer(UINT_PTR id) { calls.push_back("base timer " + std::to_string(id)); }
    afx_msg LRESULT OnCustom(WPARAM wparam, LPARAM) {
        calls.push_back("base custom");
        // Returns wparam unchanged, so the reply to a send shows which entry answered; the derived
        // entry returns ten times as much.
        return static_cast<LRESULT>(wparam);
    }
    afx_msg void OnShowWindow(BOOL show, UINT status) {
        calls.push_back(show ? "base show" : "base hide");
        CWnd::OnShowWindow(show, status);  // the default processing
    }
    // Mapped for id 1002 with notification code 0 (BN_CLICKED), and for id 1019 with code 2
    // (LBN_DBLCLK).
    afx_msg void OnConnect() { calls.push_back("connect"); }
    afx_msg void OnListDoubleClick() { calls.push_back("list double click"); }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseWnd, CWnd)
    ON_WM_TIMER()
    ON_MESSAGE(WM_CUSTOM, OnCustom)
    ON_WM_SHOWWINDOW()
    ON_BN_CLICKED(1002, OnConnect)
    ON_LBN_DBLCLK(1019, OnListDoubleClick)
END_MESSAGE_MAP()

class DerivedWnd : public BaseWnd {
public:
    int destroyed = 0;

protected:
    afx_msg LRESULT OnCustomAgain(WPARAM wparam, LPARAM) {
        calls.push_back("derived custom");
        return static_cast<LRESULT>(wparam) * 10;
    }
    // Counts the call made after the window is gone; a single destroy must produce exactly one
    // call.
    void PostNcDestroy() override { ++destroyed; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedWnd, BaseWnd)
    ON_MESSAGE(WM_CUSTOM, OnCustomAgain)
END_MESSAGE_MAP()


TEST_F(MfcMapTest, MapsAskTheMostDerivedClassFirstAndLeaveTheRestToTheWindow) {
    DerivedWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, RecordingClass(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    // The log of creation messages is cleared, so only the sends below are compared.
    MessageLog::Get().Clear();

    EXPECT_EQ(wnd.SendMessage(WM_CUSTOM, 4), 40) << "the derived entry wins over the base's";
    wnd.SendMessage(WM_TIMER, 9);
    EXPECT_EQ(wnd.SendMessage(WM_UNMAPPED, 1, 2), 0);
    // Shows the window without activating it. This yields WM_SHOWWINDOW with TRUE, which the base
    // handler passes on.
    wnd.ShowWindow(SW_SHOWNA);
    // Commands by control id and notification code; another code of the same control is not mapped.
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(1002, 0), 0);
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(1019, 2), 0);
    // Code 1 on control 1019 is not mapped, since only code 2 is, and control 1003 has no entry at
    // all. Both fall through to the window procedure.
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(1019, 1), 0);
    wnd.SendMessage(WM_COMMAND, MAKEWPARAM(1003, 0), 0);
    EXPECT_EQ(wnd.calls, (std::vector<std::string>{"derived custom", "base timer 9", "base show", "connect",
                                                   "list double click"}));
    // What no map handles reaches the window's own procedure, and so does the default processing
    // a handler asks for.
    static const std::vector<ExpectedMsg> defaults = {
        {WM_UNMAPPED, sent | wparam | lparam, 1, 2},
        {WM_SHOWWINDOW, sent | wparam, TRUE},
        {WM_COMMAND, sent | wparam, MAKEWPARAM(1019, 1)},
        {WM_COMMAND, sent | wparam, MAKEWPARAM(1003, 0)},
    };
    // Compares the log, filtered to these five message ids, with defaults. WM_CUSTOM and WM_TIMER
    // are absent because the maps handled them completely.
    CHECK_SEQUENCE_OF(defaults, "defaults", (std::vector<UINT>{WM_CUSTOM, WM_TIMER, WM_UNMAPPED, WM_SHOWWINDOW, WM_COMMAND}));
}

TEST_F(MfcMapTest, TheHandleMapFollowsTheWindowsLife) {
    HWND hwnd;
    {
        DerivedWnd wnd;
        ASSERT_TRUE(wnd.CreateEx(0, RecordingClass(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        hwnd = wnd.GetSafeHwnd();
        EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), &wnd);
        EXPECT_EQ(CWnd::FromHandle(hwnd), &wnd);
        // Destroying through the object detaches it: the handle is cleared, PostNcDestroy runs
        // once, and the handle map entry is removed.
        wnd.DestroyWindow();
        EXPECT_EQ(wnd.GetSafeHwnd(), nullptr);
        EXPECT_EQ(wnd.destroyed, 1);
        EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), nullptr);
    }
    {
        DerivedWnd wnd;
        // This window is never destroyed explicitly; the object's destructor takes it at the end
        // of the scope.
        wnd.CreateEx(0, RecordingClass(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr);
        hwnd = wnd.GetSafeHwnd();
    }
    EXPECT_FALSE(IsWindow(hwnd)) << "the window goes with its object";

    // A window nobody attached gets a temporary object, the same one each time.
    HWND foreign = CreateWindowExW(0, RecordingClass(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    CWnd* temp = CWnd::FromHandle(foreign);
    ASSERT_NE(temp, nullptr);
    EXPECT_EQ(CWnd::FromHandle(foreign), temp);
    EXPECT_EQ(CWnd::FromHandlePermanent(foreign), nullptr);
    // Subclassed, its messages go through the maps first and then to its own procedure.
    DerivedWnd wrapper;
    // Attaches wrapper to the window, so its maps see the window's messages before the original
    // procedure does.
    ASSERT_TRUE(wrapper.SubclassWindow(foreign));
    MessageLog::Get().Clear();
    EXPECT_EQ(SendMessageW(foreign, WM_CUSTOM, 2, 0), 20);
    SendMessageW(foreign, WM_UNMAPPED, 0, 0);
    // Only WM_UNMAPPED reaches the original procedure's log, because the map answered WM_CUSTOM (2
    // gives 20).
    EXPECT_EQ(MessageLog::Get().Filtered({WM_CUSTOM, WM_UNMAPPED}).size(), 1u);
    EXPECT_EQ(wrapper.UnsubclassWindow(), foreign);
    EXPECT_EQ(SendMessageW(foreign, WM_CUSTOM, 2, 0), 0) << "its own procedure again";
    DestroyWindow(foreign);
}

}  // namespace
