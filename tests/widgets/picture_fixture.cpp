// The picture control's test window and pixel comparisons.
#include "tests/widgets/picture_fixture.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/core/paint.h"
#include "platform/core/window.h"
#include "platform/display/headless_display.h"
#include "platform/gdi/gdi.h"
#include "tests/testkit/painting_window.h"

namespace picture_test {
namespace {

// Fill colour handed to MakePaintingWindow for the parent window that hosts the control.
constexpr COLORREF PARENT_FACE = RGB(0x20, 0x40, 0x60);
constexpr int PICTURE_ID = 1024;

// Maps a letter of PictureIs's rows to the pixel value it stands for; any other letter gives
// 0xFFFFFFFF, so it matches only a pixel of exactly that value.
std::uint32_t LetterPixel(char letter) {
    switch (letter) {
        case 'r': return gif_test::Pixel(gif_test::RED);
        case 'g': return gif_test::Pixel(gif_test::GREEN);
        case 'b': return gif_test::Pixel(gif_test::BLUE);
        case 'w': return gif_test::Pixel(gif_test::WHITE);
        case 'k': return gif_test::Pixel(gif_test::BLACK);
        case 'y': return gif_test::Pixel(gif_test::YELLOW);
        case 'c': return gif_test::Pixel(gif_test::CYAN);
        case 'm': return gif_test::Pixel(gif_test::MAGENTA);
        case '.': return gif_test::BACKGROUND_PIXEL;
        default: return 0xFFFFFFFFu;
    }
}

// Reverse of LetterPixel, used only to print a failure: the first letter in "rgbwkycm." whose
// pixel equals the given one wins, and '?' marks a pixel that matches none of them.
char PixelLetter(std::uint32_t pixel) {
    for (char letter : std::string("rgbwkycm.")) {
        if (LetterPixel(letter) == pixel) return letter;
    }
    return '?';
}

}  // namespace

void PictureTest::SetUp() {
    setenv("LUMIRO_DPI", "96", 1);  // pictures other than GIFs are sized by the screen's resolution
    parent = testkit::MakePaintingWindow(PARENT_FACE, 40, 40, 600, 200);
    ASSERT_NE(parent, nullptr);
    picture = std::make_unique<CPictureEx>();
    // The 20 x 20 rectangle is only a starting size; loading a picture resizes the window to the
    // picture's own size.
    ASSERT_TRUE(picture->Create(L"", WS_CHILD | WS_VISIBLE, RECT{10, 10, 30, 30}, CWnd::FromHandle(parent), PICTURE_ID));
    // Dispatches the messages that creating the window posted, so each test starts with nothing
    // pending.
    Pump();
}

// The control object is released first, while its parent window still exists; the parent goes
// after it, and Pump then dispatches what the destruction posted.
void PictureTest::TearDown() {
    picture.reset();
    DestroyWindow(parent);
    Pump();
}

// An empty byte vector still gets a zero-size block but is never locked or copied into, so
// LoadFromBuffer receives size 0; the block is freed right after the call, so nothing the control
// keeps may point into it.
bool PictureTest::Load(const gif_test::Bytes& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (block == nullptr) return false;
    if (!bytes.empty()) {
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
    }
    const bool loaded = picture->LoadFromBuffer(block, static_cast<DWORD>(bytes.size()));
    GlobalFree(block);
    return loaded;
}

// Invalidate(FALSE) asks for a repaint without erasing, and Pump lets that paint run before the
// capture; a failed capture is reported but still returns the empty surface.
lumiro::platform::Surface PictureTest::Shown() {
    picture->Invalidate(FALSE);
    Pump();
    lumiro::platform::Surface surface;
    EXPECT_TRUE(lumiro::display::CaptureWindow(picture->GetSafeHwnd(), &surface));
    return surface;
}

// `done` is checked before every pump, so a condition that already holds returns true without
// dispatching anything; between checks the thread sleeps 2 ms.
bool PictureTest::WaitUntil(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void PictureTest::Pump() { lumiro::display::DispatchPending(); }

::testing::AssertionResult PictureIs(const lumiro::platform::Surface& surface, const std::vector<std::string>& rows) {
    // Comparison stops at the first difference: a wrong row count or a wrong row length fails
    // before any pixel is read.
    bool same = static_cast<std::size_t>(surface.height) == rows.size();
    for (std::size_t y = 0; same && y < rows.size(); ++y) {
        same = rows[y].size() == static_cast<std::size_t>(surface.width);
        for (std::size_t x = 0; same && x < rows[y].size(); ++x)
            same = surface.At(static_cast<int>(x), static_cast<int>(y)) == LetterPixel(rows[y][x]);
    }
    if (same) return ::testing::AssertionSuccess();
    // On a failure both sides are printed in full; the shown picture is laid out by the surface's
    // own size, which can differ from the expected rows.
    std::string expected, actual;
    for (const std::string& row : rows) expected += "  " + row + "\n";
    for (int y = 0; y < surface.height; ++y) {
        actual += "  ";
        for (int x = 0; x < surface.width; ++x) actual += PixelLetter(surface.At(x, y));
        actual += "\n";
    }
    return ::testing::AssertionFailure() << "expected\n" << expected << "shown (" << surface.width << " x "
                                         << surface.height << ")\n" << actual;
}

}  // namespace picture_test
