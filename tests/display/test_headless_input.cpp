// Injected input through the headless helpers (each helper once, in one table), and pictures of a
// child window cut from its composed top-level window.
#include <gtest/gtest.h>

#include <functional>
#include <string_view>
#include <vector>

#include "platform/core/display_bridge.h"
#include "platform/core/input.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/display/headless_display.h"
#include "tests/testkit/probe_window.h"

namespace {

using lumiro::display::DispatchPending;

// One recorded message. For keys and characters, y is always 0.
struct Seen {
    HWND hwnd;
    UINT msg;
    LONG x;  // client x for mouse messages, wParam for keys and characters
    LONG y;
};
// Shared by every recording window. SetUp and ExpectSeen clear it, so each table row sees only its
// own messages.
std::vector<Seen> g_seen;

// Only button and key messages are kept, so mouse moves and other traffic never enter the expected
// lists. WM_RBUTTONUP is left out, so a right release is never recorded.
bool Recorded(UINT msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONUP || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN ||
           msg == WM_KEYDOWN || msg == WM_KEYUP || msg == WM_CHAR;
}

LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (Recorded(msg)) {
        const bool mouse = msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST;
        // Client coordinates go through short so that positions left of or above the window keep
        // their sign.
        g_seen.push_back({hwnd, msg, mouse ? static_cast<short>(LOWORD(lparam)) : static_cast<LONG>(wparam),
                          mouse ? static_cast<short>(HIWORD(lparam)) : 0});
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// Answering HTTRANSPARENT makes a hit test pass over this window to what lies beneath it.
LRESULT CALLBACK SeeThroughProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_NCHITTEST) return HTTRANSPARENT;
    return RecordingProc(hwnd, msg, wparam, lparam);
}


class HeadlessInputTest : public ::testing::Test {
public:
    // In client coordinates of `top` (200 by 150), `a` covers 10..89 by 10..69 and `b` covers
    // 15..44 by 15..44. The disabled child is at 100..149 by 10..59, and the see-through child at
    // 100..149 by 80..129. Creation traffic is dispatched and then cleared before any row runs.
    void SetUp() override {
        testkit::RegisterTestClass(L"InputTestPlain", RecordingProc, 0);
        testkit::RegisterTestClass(L"InputTestDbl", RecordingProc, CS_DBLCLKS);
        testkit::RegisterTestClass(L"InputTestSeeThrough", SeeThroughProc, 0);
        m_top = CreateWindowExW(0, L"InputTestPlain", L"top", WS_POPUP | WS_VISIBLE, 100, 100, 200, 150, nullptr,
                                nullptr, nullptr, nullptr);
        m_a = Child(L"InputTestPlain", m_top, 10, 10, 80, 60, 0);
        m_b = Child(L"InputTestDbl", m_a, 5, 5, 30, 30, 0);
        m_disabled = Child(L"InputTestPlain", m_top, 100, 10, 50, 50, WS_DISABLED);
        m_seeThrough = Child(L"InputTestSeeThrough", m_top, 100, 80, 50, 50, 0);
        DispatchPending();
        g_seen.clear();
    }
    // Releasing capture first keeps a row that failed while holding it from affecting the next
    // test. Destroying `top` also destroys its children.
    void TearDown() override {
        if (GetCapture() != nullptr) ReleaseCapture();
        DestroyWindow(m_top);
        DispatchPending();
    }
    static HWND Child(LPCWSTR cls, HWND parent, int x, int y, int w, int h, DWORD extra) {
        return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | extra, x, y, w, h, parent,
                               nullptr, nullptr, nullptr);
    }
    // Compares in order, including coordinates, and then clears the record for the next row.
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

// The routing rules themselves (deepest child, capture, double clicks, focus) are the window
// system's and are tested in tests/platform/test_input.cpp. Here each helper of the headless
// display is driven once per kind of target, in client coordinates of the window it is given,
// and must deliver what a user's hand would: one table, one row per helper call.
TEST_F(HeadlessInputTest, HelpersDeliverInputAsAUserWould) {
    namespace hl = lumiro::display;
    using lumiro::platform::MouseButton;
    // The lambdas capture these copies by reference.
    const HWND top = m_top, a = m_a, b = m_b;
    const struct {
        const char* what;
        std::function<void()> act;
        std::vector<Seen> seen;
    } rows[] = {
        {"click on a grandchild", [&] { hl::Click(top, 20, 20); }, {{b, WM_LBUTTONDOWN, 5, 5}, {b, WM_LBUTTONUP, 5, 5}}},
        {"click on the child around it", [&] { hl::Click(top, 12, 12); },
         {{a, WM_LBUTTONDOWN, 2, 2}, {a, WM_LBUTTONUP, 2, 2}}},
        {"click on a disabled child: its parent", [&] { hl::Click(top, 120, 20); },
         {{top, WM_LBUTTONDOWN, 120, 20}, {top, WM_LBUTTONUP, 120, 20}}},
        {"click on a see-through child: its parent", [&] { hl::Click(top, 120, 90); },
         {{top, WM_LBUTTONDOWN, 120, 90}, {top, WM_LBUTTONUP, 120, 90}}},
        {"click on the last pixel", [&] { hl::Click(top, 199, 149); },
         {{top, WM_LBUTTONDOWN, 199, 149}, {top, WM_LBUTTONUP, 199, 149}}},
        {"click outside every window", [&] { hl::Click(top, 250, 20); }, {}},
        {"captured: click and a right press off the window",
         [&] {
             // Under capture, input goes to `a` in its own client coordinates: top's (190,140)
             // becomes (180,130), and (300,300), off every window, becomes (290,290). Messages are
             // dispatched before the release, so they arrive while capture is still held.
             SetCapture(a);
             hl::Click(top, 190, 140);
             hl::MouseDown(top, 300, 300, MouseButton::Right);
             hl::MouseUp(top, 300, 300, MouseButton::Right);
             DispatchPending();
             ReleaseCapture();
         },
         {{a, WM_LBUTTONDOWN, 180, 130}, {a, WM_LBUTTONUP, 180, 130}, {a, WM_RBUTTONDOWN, 290, 290}}},
        {"released: the click goes where it is", [&] { hl::Click(top, 190, 140); },
         {{top, WM_LBUTTONDOWN, 190, 140}, {top, WM_LBUTTONUP, 190, 140}}},
        {"double click on a CS_DBLCLKS class", [&] { hl::DoubleClick(top, 20, 20); },
         {{b, WM_LBUTTONDOWN, 5, 5}, {b, WM_LBUTTONUP, 5, 5}, {b, WM_LBUTTONDBLCLK, 5, 5}, {b, WM_LBUTTONUP, 5, 5}}},
        {"double click on a class without it", [&] { hl::DoubleClick(top, 60, 60); },
         {{a, WM_LBUTTONDOWN, 50, 50}, {a, WM_LBUTTONUP, 50, 50}, {a, WM_LBUTTONDOWN, 50, 50}, {a, WM_LBUTTONUP, 50, 50}}},
        {"keys and text to the focus window",
         [&] {
             // A key press yields WM_KEYDOWN, WM_CHAR and WM_KEYUP. Typed text yields only
             // WM_CHAR, one per character, Hangul included.
             SetFocus(b);
             hl::PressKey(VK_RETURN);
             hl::TypeText(L"a한");
         },
         {{b, WM_KEYDOWN, static_cast<LONG>(VK_RETURN), 0},
          {b, WM_CHAR, L'\r', 0},
          {b, WM_KEYUP, static_cast<LONG>(VK_RETURN), 0},
          {b, WM_CHAR, L'a', 0},
          {b, WM_CHAR, L'한', 0}}},
    };
    // Every row reports the same __LINE__, so SCOPED_TRACE is what names the failing row.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A lower bound, not a race: a double click must not pair with the row before it.
        if (std::string_view(row.what).rfind("double click", 0) == 0) Sleep(GetDoubleClickTime() + 20);
        row.act();
        DispatchPending();
        ExpectSeen(row.seen, __LINE__);
    }
}

// Each window's own surface gets a distinct colour. Capturing `a` must compose its child over it:
// `b` occupies a's 5..34, so (34,34) shows b's colour and (35,35) shows a's. In the capture of
// `top`, (100,10) is the disabled child's first pixel.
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

    // Hiding `a` takes its child off screen too, so `b` can no longer be captured.
    ShowWindow(m_a, SW_HIDE);
    EXPECT_FALSE(lumiro::display::CaptureWindow(m_b, &picture));  // not on screen
}

// The window is created without WS_VISIBLE, so the sink lists it only after it is shown and drops
// it again when it is destroyed. The sink is unset at the end.
TEST(HeadlessDisplayTest, KeepsTheVisibleTopLevelWindows) {
    lumiro::display::HeadlessDisplay sink;
    lumiro::platform::SetDisplaySink(&sink);
    testkit::RegisterTestClass(L"InputTestPlain", RecordingProc, 0);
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
