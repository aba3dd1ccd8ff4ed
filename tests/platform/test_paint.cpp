// Invalid areas and WM_PAINT, composing a window tree from the windows' own pixels, and what the
// display sink hears.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/display_bridge.h"
#include "platform/core/paint.h"
#include "platform/core/window_pos.h"
#include "tests/platform/message_log.h"

namespace {

using namespace lumiro::test;
using lumiro::platform::Surface;

class PaintTest : public WindowTest {
protected:
    // Creates a window of the recording class with the given style and bounds, and returns what
    // Keep gives back for it.
    HWND Make(DWORD style, int x, int y, int w, int h, HWND parent = nullptr) {
        HWND hwnd = CreateWindowExW(0, RecordingClass(), L"", style, x, y, w, h, parent, nullptr, nullptr, nullptr);
        return Keep(hwnd);
    }
};

TEST_F(PaintTest, InvalidAreasGrowTakeTheEraseFlagAndAreTakenByAPaint) {
    HWND hwnd = Make(WS_POPUP, 0, 0, 100, 50);
    RECT r{};
    bool erase = true;
    // A new window starts invalid. This first paint takes that area, so the cases start from
    // nothing; its result is not checked.
    lumiro::platform::BeginWindowPaint(hwnd, &r, &erase);  // the first paint of a new window

    const struct {
        const char* what;
        std::vector<std::pair<RECT, BOOL>> invalidations;
        bool invalid;
        RECT area;
        bool erase;
    } cases[] = {
        {"nothing", {}, false, {0, 0, 0, 0}, false},
        {"one rectangle, no erase", {{{10, 10, 20, 20}, FALSE}}, true, {10, 10, 20, 20}, false},
        {"two: bounding box, erase if any asked", {{{10, 10, 20, 20}, FALSE}, {{30, 5, 40, 15}, TRUE}}, true, {10, 5, 40, 20}, true},
        {"cut to the client area", {{{90, 40, 200, 200}, FALSE}}, true, {90, 40, 100, 50}, false},
        {"wholly outside: nothing", {{{100, 0, 120, 10}, TRUE}}, false, {0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // All of a case's invalidations build up before one BeginWindowPaint takes them together.
        for (const auto& [rect, e] : c.invalidations) InvalidateRect(hwnd, &rect, e);
        EXPECT_EQ(lumiro::platform::BeginWindowPaint(hwnd, &r, &erase), c.invalid);
        EXPECT_EQ(r.left, c.area.left);
        EXPECT_EQ(r.top, c.area.top);
        EXPECT_EQ(r.right, c.area.right);
        EXPECT_EQ(r.bottom, c.area.bottom);
        EXPECT_EQ(erase, c.erase);
        // A second paint finds nothing left, so each case starts from a valid window.
        EXPECT_FALSE(lumiro::platform::BeginWindowPaint(hwnd, &r, &erase)) << "validated";
    }
    // A null rectangle invalidates the whole client area, so the update rectangle reaches the
    // window's 100×50 size.
    InvalidateRect(hwnd, nullptr, TRUE);
    EXPECT_TRUE(GetUpdateRect(hwnd, &r, FALSE));
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 50);
}

TEST_F(PaintTest, HiddenWindowsArePaintedOnlyOnceShown) {
    HWND hwnd = Make(WS_POPUP, 0, 0, 10, 10);
    MessageLog::Get().Clear();
    Pump();
    // The window lacks WS_VISIBLE, so it gets no WM_PAINT although it starts invalid.
    EXPECT_TRUE(MessageLog::Get().Filtered({WM_PAINT}).empty());
    ShowWindow(hwnd, SW_SHOWNA);
    Pump();
    EXPECT_EQ(MessageLog::Get().Filtered({WM_PAINT}).size(), 1u);
}

TEST_F(PaintTest, InvalidationFromAnotherThreadWakesTheOwner) {
    HWND hwnd = Make(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    // Pumping first delivers the initial paint, so the next message can only come from the other
    // thread.
    Pump();
    std::thread other([hwnd] {
        // The sleep lets GetMessageW start waiting first, so the invalidation has to wake it.
        Sleep(30);
        InvalidateRect(hwnd, nullptr, FALSE);
    });
    MSG msg{};
    ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.message, WM_PAINT);
    EXPECT_EQ(msg.hwnd, hwnd);
    DispatchMessageW(&msg);
    other.join();
}

// Fills a window's whole surface with one colour. ASSERT_NE works here because the helper returns
// void.
void Fill(HWND hwnd, uint32_t color) {
    Surface* s = lumiro::platform::WindowSurface(hwnd);
    ASSERT_NE(s, nullptr);
    std::fill(s->pixels.begin(), s->pixels.end(), color);
}

TEST_F(PaintTest, ComposingDrawsVisibleDescendantsInCreationOrderClippedToTheirParents) {
    // Colours are 0xRRGGBB.
    constexpr uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, Y = 0xFFFF00, W = 0xFFFFFF;
    HWND top = Make(WS_POPUP, 0, 0, 8, 6);
    HWND green = Make(WS_CHILD | WS_VISIBLE, 1, 1, 4, 4, top);
    // Blue at (2,2) inside green at (1,1) covers (3,3)–(8,8) in top's coordinates. Clipped to
    // green's (1,1)–(5,5), only columns 3–4 of rows 3–4 remain.
    HWND blue = Make(WS_CHILD | WS_VISIBLE, 2, 2, 5, 5, green);  // reaches out of green: clipped
    // Yellow covers columns 4–5 of rows 0–2 and hides green's column 4 in rows 1–2.
    HWND yellow = Make(WS_CHILD | WS_VISIBLE, 4, 0, 2, 3, top);  // made after green: over it
    // This child lacks WS_VISIBLE, so its white covering all of top never shows.
    HWND hidden = Make(WS_CHILD, 0, 0, 8, 6, top);
    Fill(top, R);
    Fill(green, G);
    Fill(blue, B);
    Fill(yellow, Y);
    Fill(hidden, W);
    Surface out;
    // top was never shown, yet composing it succeeds.
    ASSERT_TRUE(lumiro::platform::ComposeWindow(top, &out));
    const std::vector<uint32_t> want = {
        R, R, R, R, Y, Y, R, R,  //
        R, G, G, G, Y, Y, R, R,  //
        R, G, G, G, Y, Y, R, R,  //
        R, G, G, B, B, R, R, R,  //
        R, G, G, B, B, R, R, R,  //
        R, R, R, R, R, R, R, R,  //
    };
    ASSERT_EQ(out.width, 8);
    ASSERT_EQ(out.height, 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 8; ++x) EXPECT_EQ(out.At(x, y), want[static_cast<size_t>(y * 8 + x)]) << x << "," << y;
    }
    EXPECT_FALSE(lumiro::platform::ComposeWindow(green, &out)) << "children are composed with their top-level window";
}

struct CountingSink : lumiro::platform::DisplaySink {
    void TopLevelChanged(HWND top) override { changed.push_back(top); }
    void TopLevelPixelsChanged(HWND top) override { pixels.push_back(top); }
    std::vector<HWND> changed;
    std::vector<HWND> pixels;
};

TEST_F(PaintTest, TheDisplayHearsOfTopLevelChangesAndPixels) {
    CountingSink sink;
    lumiro::platform::SetDisplaySink(&sink);
    HWND top = Make(WS_POPUP, 0, 0, 8, 6);
    HWND child = Make(WS_CHILD | WS_VISIBLE, 0, 0, 2, 2, top);
    // Both windows are created under a hidden top-level window, so the sink hears nothing.
    EXPECT_TRUE(sink.changed.empty()) << "a hidden window is nobody's business";

    // Showing, moving, minimising, restoring and hiding the top-level window count as top-level
    // changes. A child's paint or move reaches the sink only as a pixel change of its top-level
    // window.
    const struct {
        const char* what;
        std::function<void()> action;
        bool changed;
        bool pixels;
    } cases[] = {
        {"shown", [&] { ShowWindow(top, SW_SHOW); }, true, false},
        {"moved", [&] { MoveWindow(top, 5, 5, 8, 6, TRUE); }, true, false},
        {"minimised", [&] { ShowWindow(top, SW_MINIMIZE); }, true, false},
        {"restored", [&] { ShowWindow(top, SW_RESTORE); }, true, false},
        {"child painted", [&] { lumiro::platform::WindowPixelsChanged(child); }, false, true},
        {"child moved", [&] { MoveWindow(child, 1, 1, 2, 2, TRUE); }, false, true},
        {"hidden", [&] { ShowWindow(top, SW_HIDE); }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sink.changed.clear();
        sink.pixels.clear();
        c.action();
        // Only calls about top are counted, so reports about other windows do not affect the
        // check.
        EXPECT_EQ(std::count(sink.changed.begin(), sink.changed.end(), top) > 0, c.changed);
        EXPECT_EQ(std::count(sink.pixels.begin(), sink.pixels.end(), top) > 0, c.pixels);
    }
    // Shown again so its destruction has a listed window to report and remove.
    ShowWindow(top, SW_SHOWNA);
    auto shown = lumiro::platform::ShownTopLevelWindows();
    EXPECT_NE(std::find(shown.begin(), shown.end(), top), shown.end());
    sink.changed.clear();
    DestroyWindow(top);
    EXPECT_NE(std::find(sink.changed.begin(), sink.changed.end(), top), sink.changed.end());
    shown = lumiro::platform::ShownTopLevelWindows();
    EXPECT_EQ(std::find(shown.begin(), shown.end(), top), shown.end());
    // Cleared so later tests do not call into this stack-held sink.
    lumiro::platform::SetDisplaySink(nullptr);
}

// Atomic, and records which window the handler answered for.
std::atomic<HWND> g_erasedBy{nullptr};

bool EraseHandler(HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
    // Answers only WM_ERASEBKGND for windows whose GWL_USERDATA holds the tag the test sets.
    // Anything else returns false and is passed on.
    if (msg != WM_ERASEBKGND || GetWindowLongW(hwnd, GWL_USERDATA) != 0x5EED) return false;
    g_erasedBy = hwnd;
    *result = 1;
    // Returning true with *result set to 1 makes DefWindowProcW return 1 without reaching the
    // window system.
    return true;
}

TEST_F(PaintTest, DefaultHandlersAnswerBeforeTheWindowSystem) {
    lumiro::platform::AddDefaultMessageHandler(EraseHandler);
    HWND hwnd = Make(WS_POPUP, 0, 0, 4, 4);
    // The window is not tagged yet, so the handler declines and the window system's own answer, 0,
    // comes back.
    EXPECT_EQ(DefWindowProcW(hwnd, WM_ERASEBKGND, 0, 0), 0) << "not this handler's window";
    SetWindowLongW(hwnd, GWL_USERDATA, 0x5EED);
    EXPECT_EQ(DefWindowProcW(hwnd, WM_ERASEBKGND, 0, 0), 1);
    EXPECT_EQ(g_erasedBy.load(), hwnd);
}

}  // namespace
