// Injected input through the headless helpers: hit-testing to the deepest enabled visible child,
// see-through and disabled children, capture, double clicks by class style, keys to the focus
// window, and pictures of a child window cut from its composed top-level window.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/display_bridge.h"
#include "platform/core/input.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/display/headless_display.h"

namespace {

using lumiro::display::DispatchPending;

struct Seen {
    HWND hwnd;
    UINT msg;
    LONG x;  // client x for mouse messages, wParam for keys and characters
    LONG y;
};
std::vector<Seen> g_seen;

bool Recorded(UINT msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN ||
           msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR;
}

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (Recorded(msg)) {
        const bool mouse = msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST;
        g_seen.push_back({hwnd, msg, mouse ? static_cast<short>(LOWORD(lparam)) : static_cast<LONG>(wparam),
                          mouse ? static_cast<short>(HIWORD(lparam)) : 0});
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

LRESULT CALLBACK SeeThroughProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCHITTEST) return HTTRANSPARENT;
    return RecordingProc(hwnd, msg, wparam, lparam);
}

void Register(LPCWSTR name, WNDPROC proc, UINT style) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClassW(&wc);
}

class HeadlessInputTest : public ::testing::Test {
public:
    void SetUp() override {
        Register(L"InputTestPlain", RecordingProc, 0);
        Register(L"InputTestDbl", RecordingProc, CS_DBLCLKS);
        Register(L"InputTestSeeThrough", SeeThroughProc, 0);
        m_top = CreateWindowExW(0, L"InputTestPlain", L"top", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr,
                                nullptr, nullptr, nullptr);
        m_a = Child(L"InputTestPlain", m_top, 10, 10, 80, 60, 0);
        m_b = Child(L"InputTestDbl", m_a, 5, 5, 30, 30, 0);
        m_disabled = Child(L"InputTestPlain", m_top, 100, 10, 50, 50, WS_DISABLED);
        m_seeThrough = Child(L"InputTestSeeThrough", m_top, 100, 80, 50, 50, 0);
        DispatchPending();
        g_seen.clear();
    }
    void TearDown() override {
        if (GetCapture() != nullptr) ReleaseCapture();
        DestroyWindow(m_top);
        DispatchPending();
    }
    static HWND Child(LPCWSTR cls, HWND parent, int x, int y, int w, int h, DWORD extra) {
        return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | extra, x, y, w, h, parent,
                               nullptr, nullptr, nullptr);
    }
    void ExpectSeen(const std::vector<Seen>& expected, int line) {
        ASSERT_EQ(g_seen.size(), expected.size()) << "step list of line " << line;
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(g_seen[i].hwnd, expected[i].hwnd) << "line " << line << " step " << i;
            EXPECT_EQ(g_seen[i].msg, expected[i].msg) << "line " << line << " step " << i;
            EXPECT_EQ(g_seen[i].x, expected[i].x) << "line " << line << " step " << i;
            EXPECT_EQ(g_seen[i].y, expected[i].y) << "line " << line << " step " << i;
        }
        g_seen.clear();
    }

    HWND m_top = nullptr, m_a = nullptr, m_b = nullptr, m_disabled = nullptr, m_seeThrough = nullptr;
};

TEST_F(HeadlessInputTest, ClicksReachTheDeepestEnabledVisibleChild) {
    struct Case {
        int x, y;  // in the top-level window's client area
        HWND HeadlessInputTest::*target;
        LONG tx, ty;  // in the target's client area
    } cases[] = {
        {20, 20, &HeadlessInputTest::m_b, 5, 5},                // grandchild inside a child
        {12, 12, &HeadlessInputTest::m_a, 2, 2},                // the child around it
        {120, 20, &HeadlessInputTest::m_top, 120, 20},          // a disabled child: its parent
        {120, 90, &HeadlessInputTest::m_top, 120, 90},          // a see-through child: its parent
        {199, 149, &HeadlessInputTest::m_top, 199, 149},        // the last pixel
    };
    for (const Case& c : cases) {
        lumiro::display::Click(m_top, c.x, c.y);
        DispatchPending();
        const HWND target = this->*c.target;
        ExpectSeen({{target, WM_LBUTTONDOWN, c.tx, c.ty}, {target, WM_LBUTTONUP, c.tx, c.ty}}, __LINE__);
    }
    lumiro::display::Click(m_top, 250, 20);  // outside every window: nothing
    DispatchPending();
    ExpectSeen({}, __LINE__);
}

TEST_F(HeadlessInputTest, CaptureTakesEveryMouseMessageUntilReleased) {
    SetCapture(m_a);
    lumiro::display::Click(m_top, 190, 140);
    lumiro::display::MouseDown(m_top, 300, 300, lumiro::platform::MouseButton::Right);  // off the window
    DispatchPending();
    ExpectSeen({{m_a, WM_LBUTTONDOWN, 180, 130}, {m_a, WM_LBUTTONUP, 180, 130}, {m_a, WM_RBUTTONDOWN, 290, 290}},
               __LINE__);
    lumiro::display::MouseUp(m_top, 300, 300, lumiro::platform::MouseButton::Right);
    ReleaseCapture();
    lumiro::display::Click(m_top, 190, 140);
    DispatchPending();
    ExpectSeen({{m_top, WM_LBUTTONDOWN, 190, 140}, {m_top, WM_LBUTTONUP, 190, 140}}, __LINE__);
}

TEST_F(HeadlessInputTest, DoubleClicksOnlyForClassesThatAskForThem) {
    lumiro::display::DoubleClick(m_top, 20, 20);  // m_b's class has CS_DBLCLKS
    DispatchPending();
    ExpectSeen({{m_b, WM_LBUTTONDOWN, 5, 5},
                {m_b, WM_LBUTTONUP, 5, 5},
                {m_b, WM_LBUTTONDBLCLK, 5, 5},
                {m_b, WM_LBUTTONUP, 5, 5}},
               __LINE__);
    lumiro::display::DoubleClick(m_top, 60, 60);  // m_a's class has not
    DispatchPending();
    ExpectSeen({{m_a, WM_LBUTTONDOWN, 50, 50},
                {m_a, WM_LBUTTONUP, 50, 50},
                {m_a, WM_LBUTTONDOWN, 50, 50},
                {m_a, WM_LBUTTONUP, 50, 50}},
               __LINE__);
}

TEST_F(HeadlessInputTest, KeysAndTextGoToTheFocusWindow) {
    SetFocus(m_b);
    lumiro::display::PressKey(VK_RETURN);
    lumiro::display::TypeText(L"a한");
    DispatchPending();
    ExpectSeen({{m_b, WM_KEYDOWN, static_cast<LONG>(VK_RETURN), 0},
                {m_b, WM_CHAR, L'\r', 0},
                {m_b, WM_KEYUP, static_cast<LONG>(VK_RETURN), 0},
                {m_b, WM_CHAR, L'a', 0},
                {m_b, WM_CHAR, L'한', 0}},
               __LINE__);
}

TEST_F(HeadlessInputTest, PictureOfAChildIsCutFromTheComposedWindow) {
    struct Fill {
        HWND hwnd;
        std::uint32_t colour;
    } fills[] = {{m_top, 0x112233}, {m_a, 0x445566}, {m_b, 0x778899}, {m_disabled, 0xAABBCC}, {m_seeThrough, 0xDDEEFF}};
    for (const Fill& f : fills) {
        lumiro::platform::Surface* s = lumiro::platform::WindowSurface(f.hwnd);
        ASSERT_NE(s, nullptr);
        std::fill(s->pixels.begin(), s->pixels.end(), f.colour);
    }
    lumiro::platform::Surface picture;
    ASSERT_TRUE(lumiro::display::CaptureWindow(m_a, &picture));
    ASSERT_EQ(picture.width, 80);
    ASSERT_EQ(picture.height, 60);
    EXPECT_EQ(picture.At(0, 0), 0x445566u);
    EXPECT_EQ(picture.At(5, 5), 0x778899u);    // the grandchild is included
    EXPECT_EQ(picture.At(34, 34), 0x778899u);
    EXPECT_EQ(picture.At(35, 35), 0x445566u);
    ASSERT_TRUE(lumiro::display::CaptureWindow(m_top, &picture));
    EXPECT_EQ(picture.width, 200);
    EXPECT_EQ(picture.At(100, 10), 0xAABBCCu);
    EXPECT_EQ(picture.At(0, 0), 0x112233u);

    ShowWindow(m_a, SW_HIDE);
    EXPECT_FALSE(lumiro::display::CaptureWindow(m_b, &picture));  // not on screen
}

TEST(HeadlessDisplayTest, KeepsTheVisibleTopLevelWindows) {
    lumiro::display::HeadlessDisplay sink;
    lumiro::platform::SetDisplaySink(&sink);
    Register(L"InputTestPlain", RecordingProc, 0);
    HWND top = CreateWindowExW(0, L"InputTestPlain", L"", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
    EXPECT_TRUE(sink.VisibleTopLevels().empty());
    ShowWindow(top, SW_SHOW);
    DispatchPending();
    EXPECT_EQ(sink.VisibleTopLevels(), std::vector<HWND>{top});
    DestroyWindow(top);
    EXPECT_TRUE(sink.VisibleTopLevels().empty());
    lumiro::platform::SetDisplaySink(nullptr);
}

}  // namespace
