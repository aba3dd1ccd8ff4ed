// Window DCs: BeginPaint with the erase message and the paint area's clipping, EndPaint and
// ReleaseDC telling the display that pixels changed, and DCs of unknown windows.
#include <gtest/gtest.h>

#include "platform/core/display_bridge.h"
#include "platform/core/messages.h"
#include "platform/core/paint.h"
#include "platform/core/window.h"
#include "platform/core/window_styles.h"
#include "tests/platform/test_gdi_support.h"
#include "tests/testkit/probe_window.h"

namespace {

// The window procedure has no per-window context, so what it sees is recorded in this global,
// reset to defaults in SetUp and between steps.
struct PaintLog {
    int erase_messages = 0;
    HDC erase_dc = nullptr;
    // The value WM_ERASEBKGND returns; the default 1 reports the background as erased.
    LRESULT erase_result = 1;
    HDC paint_dc = nullptr;
    PAINTSTRUCT ps{};
};
PaintLog g_log;

// Erasing fills the client area green, painting fills it red; both through the paint DC.
LRESULT CALLBACK PaintProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // 100 x 100 covers the whole 6 x 4 window, so the pixels that change show exactly what the
    // DC's clipping allowed.
    RECT all{0, 0, 100, 100};
    switch (msg) {
        case WM_ERASEBKGND: {
            ++g_log.erase_messages;
            // WM_ERASEBKGND carries its DC in wparam; it is kept so tests can compare it with the
            // paint DC.
            g_log.erase_dc = reinterpret_cast<HDC>(wparam);
            HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
            FillRect(g_log.erase_dc, &all, green);
            DeleteObject(green);
            return g_log.erase_result;
        }
        case WM_PAINT: {
            // The returned DC and the PAINTSTRUCT are both logged, so tests can check rcPaint,
            // fErase and whether EndPaint released the DC.
            g_log.paint_dc = BeginPaint(hwnd, &g_log.ps);
            HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
            FillRect(g_log.paint_dc, &all, red);
            DeleteObject(red);
            EndPaint(hwnd, &g_log.ps);
            return 0;
        }
        default: return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

class CountingSink : public lumiro::platform::DisplaySink {
public:
    void TopLevelChanged(HWND) override {}
    // Counts pixel-change reports; top-level changes are ignored.
    void TopLevelPixelsChanged(HWND) override { ++pixels_changed; }
    int pixels_changed = 0;
};

class GdiWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testkit::RegisterTestClass(L"GdiPaintTest", PaintProc));
        // Reset before creation so the creation-time paint is recorded from a clean log.
        g_log = PaintLog{};
        m_hwnd = CreateWindowExW(0, L"GdiPaintTest", L"", WS_POPUP | WS_VISIBLE, 0, 0, 6, 4, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(nullptr, m_hwnd);
        // The first paint fills the window red; the white fill below then gives every test a known
        // starting picture.
        UpdateWindow(m_hwnd);  // the first, whole-window paint
        // Start from white pixels drawn through a window DC.
        HDC dc = GetDC(m_hwnd);
        RECT all{0, 0, 6, 4};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        ReleaseDC(m_hwnd, dc);
        // Reset again so each test sees only the messages its own steps cause.
        g_log = PaintLog{};
    }
    void TearDown() override {
        // The sink is cleared before the window is destroyed, so a test's sink is not left
        // installed.
        lumiro::platform::SetDisplaySink(nullptr);
        if (m_hwnd != nullptr) DestroyWindow(m_hwnd);
    }
    std::vector<std::string> Pixels() const {
        // Reads the window's surface directly rather than through a DC. If there is no surface,
        // the result is an empty list.
        const lumiro::platform::Surface* s = lumiro::platform::WindowSurface(m_hwnd);
        std::vector<std::string> rows;
        for (int y = 0; s != nullptr && y < s->height; ++y) {
            std::string row;
            for (int x = 0; x < s->width; ++x) row += gdi_test::LetterOf(lumiro::platform::PixelToColorRef(s->At(x, y)));
            rows.push_back(row);
        }
        return rows;
    }
    HWND m_hwnd = nullptr;
};

TEST_F(GdiWindowTest, PaintIsClippedToTheUpdateAreaAndEraseGoesThroughThePaintDc) {
    const lumiro::platform::Surface* surface = lumiro::platform::WindowSurface(m_hwnd);
    ASSERT_NE(nullptr, surface);
    ASSERT_EQ(6, surface->width);
    ASSERT_EQ(4, surface->height);
    RECT area{1, 1, 3, 3};
    // A 2 x 2 area at (1,1) is invalidated with erasing asked for.
    ASSERT_TRUE(InvalidateRect(m_hwnd, &area, TRUE));
    UpdateWindow(m_hwnd);
    EXPECT_EQ(1, g_log.erase_messages);
    EXPECT_EQ(g_log.paint_dc, g_log.erase_dc);
    EXPECT_FALSE(g_log.ps.fErase) << "the erase handler returned non-zero";
    EXPECT_TRUE(EqualRect(&area, &g_log.ps.rcPaint));
    // The red fill covered 100 x 100, yet only the invalidated 2 x 2 turned red. The green erase
    // was clipped the same way and then painted over.
    EXPECT_EQ(std::vector<std::string>({"......", ".rr...", ".rr...", "......"}), Pixels());
    // GetObjectType returns 0 for a handle that no longer names an object.
    EXPECT_EQ(0u, GetObjectType(g_log.paint_dc)) << "EndPaint released the DC";
}

TEST_F(GdiWindowTest, EraseFlagReflectsTheHandlerAndIsSkippedWithoutErase) {
    g_log.erase_result = 0;
    RECT area{4, 0, 6, 1};
    InvalidateRect(m_hwnd, &area, TRUE);
    UpdateWindow(m_hwnd);
    EXPECT_EQ(1, g_log.erase_messages);
    // The handler now returns 0, so fErase must tell the painter that erasing is still to be done.
    EXPECT_TRUE(g_log.ps.fErase) << "a handler returning 0 leaves the erasing to the painter";

    g_log = PaintLog{};
    // FALSE asks for no erase, so no WM_ERASEBKGND arrives. The whole window is invalid, so all of
    // it turns red.
    InvalidateRect(m_hwnd, nullptr, FALSE);
    UpdateWindow(m_hwnd);
    EXPECT_EQ(0, g_log.erase_messages);
    EXPECT_FALSE(g_log.ps.fErase);
    EXPECT_EQ(std::vector<std::string>({"rrrrrr", "rrrrrr", "rrrrrr", "rrrrrr"}), Pixels());
}

TEST_F(GdiWindowTest, EndPaintAndReleaseDcPresentThePixels) {
    // A static sink stays alive until TearDown unregisters it, after the test body returns.
    static CountingSink sink;  // outlives the window, which reports to it until TearDown
    sink.pixels_changed = 0;
    lumiro::platform::SetDisplaySink(&sink);
    HDC dc = GetDC(m_hwnd);
    ASSERT_NE(nullptr, dc);
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 5, 3));
    SetPixel(dc, 5, 3, RGB(0, 0, 0));
    // Releasing with no window returns 0 and reports nothing.
    EXPECT_EQ(0, ReleaseDC(nullptr, dc)) << "not the screen DC";
    EXPECT_EQ(0, sink.pixels_changed);
    EXPECT_EQ(1, ReleaseDC(m_hwnd, dc));
    EXPECT_EQ(1, sink.pixels_changed);
    EXPECT_EQ(0, ReleaseDC(m_hwnd, dc)) << "released once only";
    // Row 3, column 5 now reads black through the surface after the release.
    EXPECT_EQ("#", Pixels()[3].substr(5));

    InvalidateRect(m_hwnd, nullptr, FALSE);
    UpdateWindow(m_hwnd);
    // The paint's EndPaint counts as a second report.
    EXPECT_EQ(2, sink.pixels_changed);
}

TEST_F(GdiWindowTest, DcsOfUnknownWindowsAreRefused) {
    HWND gone = m_hwnd;
    // The DC is taken before the window is destroyed, to see how it behaves afterwards.
    HDC dc = GetDC(gone);
    ASSERT_TRUE(DestroyWindow(gone));
    // Cleared so TearDown does not destroy the window a second time.
    m_hwnd = nullptr;
    EXPECT_EQ(nullptr, GetDC(gone));
    PAINTSTRUCT ps{};
    EXPECT_EQ(nullptr, BeginPaint(gone, &ps));
    EXPECT_TRUE(SetPixel(dc, 0, 0, RGB(0, 0, 0)) == CLR_INVALID) << "the window's pixels are gone";
    RECT box{};
    // 1 is NULLREGION: the clip box is empty.
    EXPECT_EQ(1, GetClipBox(dc, &box));  // nothing left to draw on
    ReleaseDC(gone, dc);
}

}  // namespace
