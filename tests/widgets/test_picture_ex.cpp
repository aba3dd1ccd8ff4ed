// CPictureEx on the headless display: frames and still pictures, disposal, stopping and resuming,
// reloading while animating, the paint position, resources, and damaged pictures.
#include <gtest/gtest.h>

#include "platform/mfc/win_app.h"
#include "res/resource_table.h"
#include "tests/widgets/picture_fixture.h"
#include "tests/testkit/painting_window.h"

namespace {

using namespace gif_test;
using picture_test::PictureIs;
using picture_test::PictureTest;

// A 4 x 4 picture of four colours in diagonals, so that any misplaced pixel shows.
const std::vector<std::string> PATTERN = {"rgby", "gbyr", "byrg", "yrgb"};

// Turns each letter of PATTERN into its colour index, row by row; any letter other than r, g or b
// becomes YELLOW. The sixteen indices become one 4 x 4 image at (0, 0).
Bytes PatternImage() {
    Bytes indices;
    for (const std::string& row : PATTERN)
        for (char c : row) indices.push_back(c == 'r' ? RED : c == 'g' ? GREEN : c == 'b' ? BLUE : YELLOW);
    return Image(0, 0, 4, 4, indices);
}

// The pattern, then a 2 x 2 blue square at (1, 1) with the given disposal, then a 1 x 1 red frame at
// (0, 0) without a graphic control extension, where the animation rests until it is stopped.
Bytes PatternThenSquare(int square_disposal) {
    // The pattern's control has disposal 1, so it stays under the square. Both controls have delay
    // 0, which GifFrameWaitMs turns into a 100 ms wait. The last image has no control, so its
    // delay is GIF_NO_DELAY.
    return Cat({Header(4, 4), LoopExtension(), GraphicControl(1, 0), PatternImage(), GraphicControl(square_disposal, 0),
                SolidImage(1, 1, 2, 2, BLUE), SolidImage(0, 0, 1, 1, RED), Trailer()});
}

TEST_F(PictureTest, AnimationIsSplitIntoFramesAndTheControlTakesTheScreenSize) {
    // Five frames, one for each disposal value 0 to 3. They have delays 0, 8, 50 and 200, a
    // comment between a control and its image, and a final image without a control.
    const Bytes gif = Cat({Header(5, 3), LoopExtension(), GraphicControl(0, 0), SolidImage(0, 0, 5, 3, RED),
                           GraphicControl(1, 8), SolidImage(1, 0, 2, 2, GREEN), GraphicControl(2, 50),
                           Comment("between"), SolidImage(2, 1, 3, 2, BLUE), GraphicControl(3, 200),
                           SolidImage(4, 2, 1, 1, CYAN), SolidImage(0, 2, 2, 1, YELLOW), Trailer()});
    ASSERT_TRUE(Load(gif));
    EXPECT_TRUE(picture->IsGIF());
    EXPECT_TRUE(picture->IsReady());
    EXPECT_FALSE(picture->HasStillPicture());
    // Loading alone starts no thread; StartAnimation does that.
    EXPECT_FALSE(picture->HasAnimationThread());
    EXPECT_EQ(PICTURE_BACKGROUND, picture->GetBkColor());
    // The control takes the logical screen size of 5 x 3, and its window is resized to match.
    EXPECT_EQ(5, picture->GetSize().cx);
    EXPECT_EQ(3, picture->GetSize().cy);
    RECT rect{};
    picture->GetWindowRect(&rect);
    EXPECT_EQ(5, rect.right - rect.left);
    EXPECT_EQ(3, rect.bottom - rect.top);

    const struct {
        int left, top, width, height, delay, disposal;
    } expected[] = {
        {0, 0, 5, 3, 0, 0}, {1, 0, 2, 2, 8, 1}, {2, 1, 3, 2, 50, 2}, {4, 2, 1, 1, 200, 3}, {0, 2, 2, 1, GIF_NO_DELAY, 0},
    };
    ASSERT_EQ(std::size(expected), picture->GetFrameCount());
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const GifFrame* frame = picture->GetFrame(i);
        ASSERT_NE(frame, nullptr);
        EXPECT_NE(frame->m_pPicture, nullptr);
        EXPECT_EQ(expected[i].left, frame->m_nLeft);
        EXPECT_EQ(expected[i].top, frame->m_nTop);
        EXPECT_EQ(expected[i].width, frame->m_nWidth);
        EXPECT_EQ(expected[i].height, frame->m_nHeight);
        EXPECT_EQ(expected[i].delay, frame->m_nDelay);
        EXPECT_EQ(expected[i].disposal, frame->m_nDisposal);
    }
    // An index one past the last frame gives nullptr rather than a frame.
    EXPECT_EQ(nullptr, picture->GetFrame(std::size(expected)));

    // Before anything is shown the off-screen bitmap holds the menu colour.
    const COLORREF menu = GetSysColor(COLOR_MENU);
    // A COLORREF holds red in its low byte; the bytes are rearranged into 0x00RRGGBB, the layout
    // the captured pixels are compared in.
    const std::uint32_t menu_pixel = (GetRValue(menu) << 16) | (GetGValue(menu) << 8) | GetBValue(menu);
    const lumiro::platform::Surface shown = Shown();
    // 15 pixels, the 5 x 3 control.
    ASSERT_EQ(15u, shown.pixels.size());
    for (std::uint32_t pixel : shown.pixels) EXPECT_EQ(menu_pixel, pixel);
}

TEST_F(PictureTest, SingleFrameGifIsDrawnOnceWithoutAThread) {
    // Transparent white: those pixels keep the background the control fills in first.
    const Bytes gif = Cat({Header(3, 2), GraphicControl(0, 10, WHITE), Image(0, 0, 3, 2, {RED, WHITE, BLUE, GREEN, RED, WHITE}),
                           Trailer()});
    // A GIF of one image is kept as a still picture with zero frames, so StartAnimation draws it
    // at once and returns true without a thread.
    ASSERT_TRUE(Load(gif));
    EXPECT_TRUE(picture->IsGIF());
    EXPECT_TRUE(picture->HasStillPicture());
    EXPECT_EQ(0u, picture->GetFrameCount());
    EXPECT_TRUE(picture->StartAnimation());
    EXPECT_FALSE(picture->HasAnimationThread());
    EXPECT_FALSE(picture->IsAnimating());
    // The two WHITE pixels were made transparent, so they show the background ('.') instead of
    // white.
    EXPECT_TRUE(PictureIs(Shown(), {"r.b", "gr."}));
}

TEST_F(PictureTest, PictureThatIsNoGifIsShownStillAtItsOwnSize) {
    const std::uint32_t r = Pixel(RED), g = Pixel(GREEN), b = Pixel(BLUE), y = Pixel(YELLOW);
    // A BMP is sized by the screen resolution, fixed at 96 by SetUp, and comes out at its 3 x 2
    // pixels.
    ASSERT_TRUE(Load(Bmp(3, 2, {r, g, b, y, r, g})));
    EXPECT_FALSE(picture->IsGIF());
    EXPECT_TRUE(picture->HasStillPicture());
    EXPECT_EQ(3, picture->GetSize().cx);
    EXPECT_EQ(2, picture->GetSize().cy);
    EXPECT_TRUE(picture->StartAnimation());
    EXPECT_FALSE(picture->HasAnimationThread());
    EXPECT_TRUE(PictureIs(Shown(), {"rgb", "yrg"}));
}

TEST_F(PictureTest, DisposalDecidesWhatStaysWhereTheFrameWas) {
    const struct {
        int disposal;
        std::vector<std::string> after;
    } cases[] = {
        {0, {"rgby", "gbbr", "bbbg", "yrgb"}},  // left in place
        {1, {"rgby", "gbbr", "bbbg", "yrgb"}},
        {2, {"rgby", "g..r", "b..g", "yrgb"}},  // the background colour where the frame was
        {3, PATTERN},                           // what was under it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("disposal " + std::to_string(c.disposal));
        // The same control is reloaded for each case; a load stops whatever the previous case left
        // animating.
        ASSERT_TRUE(Load(PatternThenSquare(c.disposal)));
        ASSERT_EQ(3u, picture->GetFrameCount());
        // For an animation StartAnimation returns false because the thread, not this call, does
        // the drawing.
        EXPECT_FALSE(picture->StartAnimation());  // an animation: the thread draws
        EXPECT_TRUE(picture->HasAnimationThread());
        // The last frame is reached only after the square's disposal; it then rests until stopped.
        ASSERT_TRUE(WaitUntil([&] { return picture->GetCurrentFrame() == 2; }));
        // Stopped before the capture so that no thread draws while the pixels are read.
        picture->StopAnimation();
        EXPECT_TRUE(PictureIs(Shown(), c.after));
    }
}

TEST_F(PictureTest, StartingAgainResumesAtTheFrameWhereTheAnimationStopped) {
    // No loop extension this time. The second image has no control, so the animation rests on
    // frame 1 once it gets there.
    const Bytes gif = Cat({Header(4, 4), GraphicControl(1, 0), PatternImage(), SolidImage(1, 1, 2, 2, BLUE), Trailer()});
    ASSERT_TRUE(Load(gif));
    picture->StartAnimation();
    // Frame 1 alone is not enough: IsAnimating must also hold, so the thread has really reached
    // it.
    ASSERT_TRUE(WaitUntil([&] { return picture->GetCurrentFrame() == 1 && picture->IsAnimating(); }));
    picture->StopAnimation();
    EXPECT_FALSE(picture->HasAnimationThread());
    EXPECT_FALSE(picture->IsAnimating());
    EXPECT_EQ(1u, picture->GetCurrentFrame());

    // Resumed: the picture is cleared to the background and the square drawn; the pattern of
    // frame 0 would show if the animation began again from the start.
    picture->StartAnimation();
    EXPECT_TRUE(picture->HasAnimationThread());
    const std::vector<std::string> resumed = {"....", ".bb.", ".bb.", "...."};
    // Each poll captures again, since the thread may not yet have drawn. On a timeout, a fresh
    // capture's mismatch message is printed.
    EXPECT_TRUE(WaitUntil([&] { return PictureIs(Shown(), resumed); })) << PictureIs(Shown(), resumed).message();
    EXPECT_EQ(1u, picture->GetCurrentFrame());
    picture->StopAnimation();
}

TEST_F(PictureTest, StartWhileAnimatingKeepsTheOneThread) {
    ASSERT_TRUE(Load(PatternThenSquare(0)));
    picture->StartAnimation();
    ASSERT_TRUE(picture->HasAnimationThread());
    // A second start while the thread runs returns false and leaves HasAnimationThread true.
    EXPECT_FALSE(picture->StartAnimation());
    ASSERT_TRUE(WaitUntil([&] { return picture->GetCurrentFrame() == 2; }));
    picture->StopAnimation();
    EXPECT_FALSE(picture->HasAnimationThread());
}

TEST_F(PictureTest, LoadingWhileAnimatingStopsTheAnimationFirst) {
    ASSERT_TRUE(Load(PatternThenSquare(2)));
    picture->StartAnimation();
    ASSERT_TRUE(WaitUntil([&] { return picture->IsAnimating(); }));

    // A 2 x 1 image with one frame replaces the running animation.
    ASSERT_TRUE(Load(Cat({Header(2, 1), SolidImage(0, 0, 2, 1, MAGENTA), Trailer()})));
    EXPECT_FALSE(picture->HasAnimationThread());
    EXPECT_FALSE(picture->IsAnimating());
    EXPECT_EQ(0u, picture->GetFrameCount());
    EXPECT_EQ(0u, picture->GetCurrentFrame());
    EXPECT_TRUE(picture->StartAnimation());
    EXPECT_TRUE(PictureIs(Shown(), {"mm"}));
    // The second capture, taken after more messages have been dispatched, shows that the stopped
    // thread painted nothing further.
    EXPECT_TRUE(PictureIs(Shown(), {"mm"}));  // nothing of the old animation draws any more
}

TEST_F(PictureTest, ClearPictureLeavesTheControlEmpty) {
    ASSERT_TRUE(Load(PatternThenSquare(3)));
    picture->StartAnimation();
    ASSERT_TRUE(WaitUntil([&] { return picture->GetCurrentFrame() == 2; }));
    picture->ClearPicture();
    EXPECT_FALSE(picture->HasAnimationThread());
    EXPECT_FALSE(picture->IsAnimating());
    EXPECT_FALSE(picture->IsReady());
    EXPECT_FALSE(picture->IsGIF());
    EXPECT_FALSE(picture->HasStillPicture());
    EXPECT_EQ(0u, picture->GetFrameCount());
    EXPECT_EQ(0u, picture->GetCurrentFrame());
    // After clearing, the control reports PICTURE_EMPTY_BACKGROUND instead of PICTURE_BACKGROUND.
    EXPECT_EQ(PICTURE_EMPTY_BACKGROUND, picture->GetBkColor());
    // With nothing loaded there is nothing to draw, so the start fails.
    EXPECT_FALSE(picture->StartAnimation());
}

TEST_F(PictureTest, DestroyingTheWindowStopsTheAnimation) {
    ASSERT_TRUE(Load(PatternThenSquare(1)));
    picture->StartAnimation();
    ASSERT_TRUE(WaitUntil([&] { return picture->IsAnimating(); }));
    // The control's window is destroyed directly; TearDown then only releases the object.
    picture->DestroyWindow();
    EXPECT_FALSE(picture->HasAnimationThread());
    EXPECT_FALSE(picture->IsAnimating());
}

TEST_F(PictureTest, PaintPlacesThePictureByTheWidthOfTheMainWindow) {
    const struct {
        int main_width;  // 0: no main window
        int picture_width;
        int left;
    } cases[] = {
        {527, 495, 8}, {527, 308, 101}, {24, 4, 2}, {21, 5, 0}, {0, 6, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("main window " + std::to_string(c.main_width) + ", picture " + std::to_string(c.picture_width));
        // A fresh application object for each case; m_pMainWnd is set only when a main window is
        // created.
        CWinApp app(L"picture test");
        CWnd main_window;
        if (c.main_width > 0) {
            ASSERT_TRUE(main_window.CreateEx(0, testkit::PAINTING_WINDOW_CLASS, L"", WS_POPUP, 0, 0, c.main_width, 50, nullptr,
                                             nullptr));
            app.m_pMainWnd = &main_window;
        }
        Bytes columns;
        // Column x uses colour index x % 8, so each shown column reveals which picture column it
        // came from, modulo 8.
        for (int x = 0; x < c.picture_width; ++x) columns.push_back(static_cast<std::uint8_t>(x % 8));
        ASSERT_TRUE(Load(Cat({Header(c.picture_width, 1), Image(0, 0, c.picture_width, 1, columns), Trailer()})));
        ASSERT_TRUE(picture->StartAnimation());
        const lumiro::platform::Surface shown = Shown();
        // The control is exactly as wide as the picture. Columns left of `left` are not checked.
        ASSERT_EQ(c.picture_width, shown.width);
        // Column x of the control shows column x - left of the picture; the part beyond its right
        // edge is not seen.
        for (int x = c.left; x < shown.width; ++x)
            ASSERT_EQ(Pixel(static_cast<Colour>((x - c.left) % 8)), shown.At(x, 0)) << "column " << x;
        // Destroyed here so that the next case starts without this main window.
        if (c.main_width > 0) main_window.DestroyWindow();
    }
}

// ---- resources ----------------------------------------------------------------------------------------

const Bytes& ResourceAnimation() {
    // Function-local statics: the resource table below points into these bytes, so they must
    // outlive every test.
    static const Bytes gif = PatternThenSquare(2);
    return gif;
}
const Bytes& ResourceBitmap() {
    static const Bytes bmp = Bmp(1, 1, {Pixel(GREEN)});
    return bmp;
}

void RegisterTestResources() {
    // Entries 901 and 902 have the type name "GIF"; entry 903 holds the same animation under
    // numeric type 10.
    static const lumiro::res::ResourceEntry entries[] = {
        {0, L"GIF", 901, nullptr, ResourceAnimation().data(), ResourceAnimation().size()},
        {0, L"GIF", 902, nullptr, ResourceBitmap().data(), ResourceBitmap().size()},
        {10, nullptr, 903, nullptr, ResourceAnimation().data(), ResourceAnimation().size()},  // RT_RCDATA
    };
    static const lumiro::res::ResourceModule module = {entries, std::size(entries), nullptr, 0};
    // The static bool makes registration happen once per process, though every test that needs
    // resources calls this.
    static const bool registered = lumiro::res::RegisterResourceModule(&module);
    (void)registered;
}

TEST_F(PictureTest, LoadFromResourceFindsPicturesOfTypeGif) {
    RegisterTestResources();
    // 901 is PatternThenSquare(2): three frames.
    ASSERT_TRUE(picture->LoadFromResource(901));
    EXPECT_EQ(3u, picture->GetFrameCount());
    ASSERT_TRUE(picture->LoadFromResource(902));
    EXPECT_FALSE(picture->IsGIF());
    EXPECT_TRUE(picture->StartAnimation());
    // 902 holds a BMP under type "GIF"; it still loads, as a still picture.
    EXPECT_TRUE(PictureIs(Shown(), {"g"}));

    // A resource that is not found never reaches the load: the control keeps what it shows.
    EXPECT_FALSE(picture->LoadFromResource(903));  // there, but not of type "GIF"
    EXPECT_FALSE(picture->LoadFromResource(904));
    EXPECT_TRUE(PictureIs(Shown(), {"g"}));
}

// ---- damaged pictures -----------------------------------------------------------------------------------

TEST_F(PictureTest, ASizeBeyondTheBlockIsRefused) {
    // LoadFromBuffer is called directly here, to give it sizes that do not match the block.
    const Bytes gif = PatternThenSquare(0);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, gif.size());
    std::memcpy(GlobalLock(block), gif.data(), gif.size());
    GlobalUnlock(block);
    // A size one byte past the block, or a size of zero, is refused; the exact size then loads.
    EXPECT_FALSE(picture->LoadFromBuffer(block, static_cast<DWORD>(gif.size() + 1)));
    EXPECT_FALSE(picture->LoadFromBuffer(block, 0));
    EXPECT_TRUE(picture->LoadFromBuffer(block, static_cast<DWORD>(gif.size())));
    GlobalFree(block);
    EXPECT_FALSE(picture->LoadFromBuffer(block, static_cast<DWORD>(gif.size())));  // freed: no block any more
    // The refused load leaves the control not ready, even though the load before it succeeded.
    EXPECT_FALSE(picture->IsReady());
}

}  // namespace
