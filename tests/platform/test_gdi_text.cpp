// Text: Korean strings drawn as Korean in every face the pages name, inside their box and nowhere
// else; DrawTextW alignment, measuring, wrapping, ellipsis and prefixes; metrics and base units;
// text drawn from several threads at once.
#include <gtest/gtest.h>

#include <cwchar>
#include <thread>

#include "tests/platform/test_gdi_support.h"

namespace {

using gdi_test::Canvas;

// The default fill of Canvas, so any other pixel counts as ink.
const COLORREF kWhite = RGB(255, 255, 255);

// A font selected into a DC for the scope of a test.
class SelectedFont {
public:
    // Only height, weight and face are set; every other CreateFontW argument is zero. Each test
    // declares this after its Canvas, so it is destroyed first and restores the old font while the
    // DC still exists.
    SelectedFont(HDC dc, int height, const wchar_t* face, int weight = FW_NORMAL) : m_dc(dc) {
        m_font = CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, 0, 0, 0, 0, 0, face);
        m_previous = SelectObject(dc, m_font);
    }
    ~SelectedFont() {
        SelectObject(m_dc, m_previous);
        DeleteObject(m_font);
    }

private:
    HDC m_dc;
    HFONT m_font;
    HGDIOBJ m_previous;
};

// Counts pixels that differ from white, so it assumes a canvas left at its default fill.
int InkCount(const Canvas& canvas) {
    int n = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) n += canvas.At(x, y) != kWhite ? 1 : 0;
    return n;
}

// Transparent mode leaves only glyph pixels on the white canvas. Two calls can then be compared to
// tell whether two characters come out as different shapes.
std::vector<std::string> DrawnAlone(const wchar_t* text, const wchar_t* face, int height) {
    Canvas canvas(40, 30);
    SelectedFont font(canvas.dc(), height, face);
    SetBkMode(canvas.dc(), TRANSPARENT);
    TextOutW(canvas.dc(), 2, 2, text, static_cast<int>(std::wcslen(text)));
    return canvas.Picture();
}

struct Face {
    const wchar_t* name;
    int height;
};
// Positive heights ask for the cell height and negative ones for the character height, as the
// metrics test below checks.
const Face kPageFaces[] = {{L"Tahoma", 13}, {L"\uad74\ub9bc", 12}, {L"gulim", 12}, {L"MS Shell Dlg", -11},
                           {L"Microsoft Sans Serif", -11}};

TEST(GdiTextTest, KoreanDrawsAsKoreanInsideItsBoxInEveryPageFace) {
    const wchar_t* text = L"\uc885\ub8cc\ud558\uc2dc\uaca0\uc2b5\ub2c8\uae4c?";  // 종료하시겠습니까?
    for (const Face& face : kPageFaces) {
        // The trace names the face by its index, taken as the pointer difference from the start of
        // the array.
        SCOPED_TRACE(testing::Message() << "face index " << (&face - kPageFaces));
        Canvas canvas(200, 40);
        SelectedFont font(canvas.dc(), face.height, face.name);
        SetBkMode(canvas.dc(), TRANSPARENT);
        SetTextColor(canvas.dc(), RGB(0, 0, 0));
        SIZE extent{};
        // 9 is the number of UTF-16 units in `text`: eight syllables and '?'.
        ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc(), text, 9, &extent));
        // 8 * 8 = 64 pixels, so the eight syllables average more than 8 pixels each.
        EXPECT_GT(extent.cx, 8 * 8) << "eight syllables of real width";
        ASSERT_TRUE(TextOutW(canvas.dc(), 10, 12, text, 9));
        // The text cell: the TextOutW origin (10,12) plus the measured extent, half-open like
        // every RECT here.
        const RECT box{10, 12, 10 + extent.cx, 12 + extent.cy};
        EXPECT_EQ(0, canvas.CountOutside(box, kWhite));
        // A floor on the ink, so a string that draws almost nothing still fails even though it
        // stays inside the box.
        EXPECT_GT(InkCount(canvas), 150);
        // Two different syllables come out different: real glyphs, not the same missing-glyph box.
        EXPECT_NE(DrawnAlone(L"\uac00", face.name, face.height), DrawnAlone(L"\uac01", face.name, face.height));
    }
}

TEST(GdiTextTest, DrawTextAlignsSingleLinesInTheRectangle) {
    struct Case {
        const char* name;
        UINT format;
    };
    const Case cases[] = {
        {"centred", DT_CENTER | DT_VCENTER | DT_SINGLELINE},
        {"left, top", DT_LEFT | DT_TOP | DT_SINGLELINE},
        {"right, bottom", DT_RIGHT | DT_BOTTOM | DT_SINGLELINE},
    };
    const wchar_t* text = L"\ud504\ub9b0\ud130 \uc124\uc815\uc744 \uc9c4\ud589\uc911\uc785\ub2c8\ub2e4";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas canvas(240, 60);
        SelectedFont font(canvas.dc(), 12, L"\uad74\ub9bc");
        SetBkMode(canvas.dc(), TRANSPARENT);
        SIZE extent{};
        // The extent is measured before DrawTextW so the expected text cell can be placed for each
        // alignment.
        GetTextExtentPoint32W(canvas.dc(), text, static_cast<int>(std::wcslen(text)), &extent);
        RECT rect{20, 10, 220, 50};
        // DrawTextW returns the height of the drawn text, which is checked against the cell
        // position at the end.
        const int returned = DrawTextW(canvas.dc(), text, -1, &rect, c.format);
        const RECT ink = canvas.InkBox(kWhite);
        EXPECT_EQ(0, canvas.CountOutside(rect, kWhite));
        int cell_left = rect.left, cell_top = rect.top;
        // 200 and 40 are the rectangle's width (220 - 20) and height (50 - 10). For example,
        // extent.cx 150 centred gives cell_left = 20 + 25 = 45, and extent.cy 12 vertically
        // centred gives cell_top = 10 + 14 = 24.
        if ((c.format & DT_CENTER) != 0) cell_left = rect.left + (200 - extent.cx) / 2;
        if ((c.format & DT_RIGHT) != 0) cell_left = rect.right - extent.cx;
        if ((c.format & DT_VCENTER) != 0) cell_top = rect.top + (40 - extent.cy) / 2;
        if ((c.format & DT_BOTTOM) != 0) cell_top = rect.bottom - extent.cy;
        // The ink lies within the text cell, a pixel or two inside its edges (the last glyph may
        // overhang its advance by a pixel, as glyphs do).
        EXPECT_GE(ink.left, cell_left);
        // The ink may start up to two pixels inside the cell's left edge, and its right edge may
        // fall up to three pixels short of the advance or one past it.
        EXPECT_LE(ink.left, cell_left + 2);
        EXPECT_LE(ink.right, cell_left + extent.cx + 1);
        EXPECT_GE(ink.right, cell_left + extent.cx - 3);
        EXPECT_GE(ink.top, cell_top);
        EXPECT_LE(ink.bottom, cell_top + extent.cy);
        // For top alignment this is just extent.cy. For bottom alignment it is 40. Centred with cy
        // 12 it is 14 + 12 = 26.
        EXPECT_EQ(cell_top - rect.top + extent.cy, returned) << "the offset from the top to the text's bottom";
    }
}

TEST(GdiTextTest, CalcRectMeasuresAndWordBreakWraps) {
    Canvas canvas(200, 100);
    SelectedFont font(canvas.dc(), -11, L"MS Shell Dlg");
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
    const wchar_t* text = L"Lumiro \ub124\ud2b8\uc6cc\ud06c \ud504\ub9b0\ud130";
    SIZE extent{};
    GetTextExtentPoint32W(canvas.dc(), text, static_cast<int>(std::wcslen(text)), &extent);

    // A zero-size rectangle at (5,5). DT_CALCRECT grows its right and bottom from that corner and
    // returns the height.
    RECT one{5, 5, 5, 5};
    EXPECT_EQ(tm.tmHeight, DrawTextW(canvas.dc(), text, -1, &one, DT_SINGLELINE | DT_CALCRECT));
    EXPECT_EQ(5 + extent.cx, one.right);
    EXPECT_EQ(5 + tm.tmHeight, one.bottom);
    // DT_CALCRECT only measures, so the canvas is still all white.
    EXPECT_EQ(0, InkCount(canvas)) << "measuring draws nothing";

    // Two thirds of the one-line width is too narrow for one line but wide enough for two. For
    // example, a width of 120 gives 120 * 2 / 3 = 80.
    RECT narrow{0, 0, extent.cx * 2 / 3, 0};
    EXPECT_EQ(2 * tm.tmHeight, DrawTextW(canvas.dc(), text, -1, &narrow, DT_WORDBREAK | DT_CALCRECT));
    // The measured rectangle narrows to its widest line and never exceeds the width it was given.
    EXPECT_LE(narrow.right, extent.cx * 2 / 3);
    RECT lines{0, 0, 200, 0};
    // "\n" and "\r\n" each count as one line break, so the three letters take three lines.
    EXPECT_EQ(3 * tm.tmHeight, DrawTextW(canvas.dc(), L"a\nb\r\nc", -1, &lines, DT_CALCRECT));
    RECT tiny{0, 0, 3, 0};  // a word wider than the line is cut inside the word
    // A 3-pixel line holds at most one W, so six Ws take six lines.
    EXPECT_EQ(6 * tm.tmHeight, DrawTextW(canvas.dc(), L"WWWWWW", -1, &tiny, DT_WORDBREAK | DT_CALCRECT));

    RECT prefixed{0, 0, 0, 0}, plain{0, 0, 0, 0};
    DrawTextW(canvas.dc(), L"&Yes && no", -1, &prefixed, DT_SINGLELINE | DT_CALCRECT);
    DrawTextW(canvas.dc(), L"Yes & no", -1, &plain, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
    // '&' before a letter is hidden and "&&" draws one '&', so the prefixed string measures the
    // same as the plain one drawn with DT_NOPREFIX.
    EXPECT_EQ(plain.right, prefixed.right);
}

TEST(GdiTextTest, EllipsisKeepsTheLineInsideAndClippingCanBeTurnedOff) {
    const wchar_t* text = L"\uc124\uce58\ud30c\uc77c \ub2e4\uc6b4\ub85c\ub4dc\uc5d0 \uc2e4\ud328\ud558\uc600\uc2b5\ub2c8\ub2e4.";
    RECT rect{10, 5, 90, 25};
    // Three canvases draw the same text into the same rectangle, which is narrower than the text.
    Canvas clipped(200, 30), ellipsis(200, 30), unclipped(200, 30);
    for (Canvas* canvas : {&clipped, &ellipsis, &unclipped}) {
        SelectedFont font(canvas->dc(), 12, L"gulim");
        SetBkMode(canvas->dc(), TRANSPARENT);
        // The extra flag is chosen by canvas identity: none for `clipped`, DT_END_ELLIPSIS for
        // `ellipsis`, DT_NOCLIP for `unclipped`.
        UINT extra = canvas == &ellipsis ? DT_END_ELLIPSIS : (canvas == &unclipped ? DT_NOCLIP : 0);
        DrawTextW(canvas->dc(), text, -1, &rect, DT_LEFT | DT_SINGLELINE | extra);
    }
    EXPECT_EQ(0, clipped.CountOutside(rect, kWhite));
    EXPECT_EQ(0, ellipsis.CountOutside(rect, kWhite));
    // More than 100 ink pixels outside the rectangle shows that DT_NOCLIP really lets the long
    // line run past it.
    EXPECT_GT(unclipped.CountOutside(rect, kWhite), 100);
    // The ellipsis replaces the line's tail, so its picture must differ from the plainly clipped
    // one.
    EXPECT_NE(clipped.Picture(), ellipsis.Picture());
    // The ellipsis's three dots sit on the baseline at the end of the shortened line.
    const RECT ink = ellipsis.InkBox(kWhite);
    // The shortened line, dots included, ends at or before the rectangle's right edge.
    EXPECT_LE(ink.right, rect.right);
}

TEST(GdiTextTest, OpaqueModeFillsTheTextCellWithTheBackgroundColour) {
    Canvas canvas(120, 30, RGB(0, 255, 255));
    SelectedFont font(canvas.dc(), 13, L"Tahoma");
    SetBkColor(canvas.dc(), RGB(255, 255, 0));
    SetTextColor(canvas.dc(), RGB(0, 0, 0));
    // There is no SetBkMode call, so this checks that OPAQUE is the default.
    EXPECT_EQ(OPAQUE, GetBkMode(canvas.dc()));
    SIZE extent{};
    GetTextExtentPoint32W(canvas.dc(), L"1.04", 4, &extent);
    TextOutW(canvas.dc(), 5, 7, L"1.04", 4);
    const RECT cell{5, 7, 5 + extent.cx, 7 + extent.cy};
    // Outside the text cell every pixel must still be the cyan fill.
    EXPECT_EQ(0, canvas.CountOutside(cell, RGB(0, 255, 255)));
    // Cell corners usually carry no glyph ink, so yellow there shows that the whole cell was
    // filled, not just behind the strokes.
    EXPECT_EQ(RGB(255, 255, 0), canvas.At(cell.left, cell.top));
    EXPECT_EQ(RGB(255, 255, 0), canvas.At(cell.right - 1, cell.bottom - 1));
}

TEST(GdiTextTest, MetricsHeightsAndDialogBaseUnits) {
    struct Case {
        const wchar_t* face;
        int height;
        LONG cell;  // tmHeight
    };
    // Negative heights give the character height, positive ones the cell; the Korean faces' cell
    // equals their character height.
    const Case cases[] = {{L"Tahoma", 13, 13}, {L"MS Shell Dlg", -11, 13}, {L"Tahoma", -11, 13}};
    for (const auto& c : cases) {
        Canvas canvas(1, 1);
        SelectedFont font(canvas.dc(), c.height, c.face);
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
        EXPECT_EQ(c.cell, tm.tmHeight) << c.height;
        // The cell height must split exactly into ascent plus descent.
        EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    }
    Canvas canvas(1, 1);
    SelectedFont gulim(canvas.dc(), 12, L"gulim");
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(canvas.dc(), &tm));
    EXPECT_EQ(12, tm.tmHeight - tm.tmInternalLeading) << "a 12-pixel Gulim has 12-pixel characters";
    // The font chosen for this face must report the Hangul character set.
    EXPECT_EQ(HANGUL_CHARSET, tm.tmCharSet);

    // The dialog templates' font: 347 x 210 dialog units must come out near the 527 x 347 page.
    SIZE units{};
    // Dialog units convert at cx/4 and cy/8 pixels each. With 6 x 13 that is 347 * 6 / 4 = 520 by
    // 210 * 13 / 8 = 341.
    ASSERT_TRUE(lumiro::platform::DialogFontBaseUnits(L"MS Shell Dlg", 8, FW_NORMAL, &units));
    EXPECT_EQ(6, units.cx);
    EXPECT_EQ(13, units.cy);
    LONG height = 0;
    SelectedFont dialog(canvas.dc(), -11, L"MS Shell Dlg");
    // With the same face selected at a height of -11, the DC's own character dimensions must agree
    // with the base units computed from point size 8.
    EXPECT_EQ(units.cx, GdiGetCharDimensions(canvas.dc(), nullptr, &height));
    EXPECT_EQ(units.cy, height);
}

TEST(GdiTextTest, BoldDrawsHeavierThanRegular) {
    Canvas regular(120, 20), bold(120, 20);
    {
        SelectedFont font(regular.dc(), 13, L"Tahoma", FW_NORMAL);
        // Both canvases draw identical text with the same face and size; only the weight differs.
        // The inner scopes restore each DC's font before counting.
        TextOutW(regular.dc(), 0, 0, L"\u3006\uae30\uc874 \ubc84\uc804 1.04", 10);
    }
    {
        SelectedFont font(bold.dc(), 13, L"Tahoma", FW_BOLD);
        TextOutW(bold.dc(), 0, 0, L"\u3006\uae30\uc874 \ubc84\uc804 1.04", 10);
    }
    EXPECT_GT(InkCount(bold), InkCount(regular));
}

// Windows of different threads draw text at once: every thread's result equals the one drawn alone.
TEST(GdiTextTest, ThreadsDrawTextAtTheSameTime) {
    const wchar_t* text = L"\ub124\ud2b8\uc6cc\ud06c \ud504\ub9b0\ud130 Lumiro 1.04";
    // Every call builds its own canvas and font, so no threads share a DC. Odd sizes (11, 13) use
    // Tahoma and even ones (12, 14) use gulim.
    auto draw = [&](int size) {
        Canvas canvas(200, 30);
        SelectedFont font(canvas.dc(), size, size % 2 == 0 ? L"gulim" : L"Tahoma");
        SetBkMode(canvas.dc(), TRANSPARENT);
        TextOutW(canvas.dc(), 1, 1, text, static_cast<int>(std::wcslen(text)));
        return canvas.Picture();
    };
    std::vector<std::vector<std::string>> alone;
    // Reference pictures for sizes 11 to 14, drawn on this thread before any worker starts.
    for (int size = 11; size < 15; ++size) alone.push_back(draw(size));
    std::vector<std::thread> threads;
    // Each thread writes only its own slot, and the slots are read only after every join, so no
    // lock is needed.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 25; ++round)
                if (draw(11 + t) != alone[static_cast<size_t>(t)]) ++mismatches[static_cast<size_t>(t)];
        });
    for (auto& thread : threads) thread.join();
    // Comparing the whole vector shows on failure which thread's drawings went wrong and how
    // often.
    EXPECT_EQ(std::vector<int>(4, 0), mismatches);
}

}  // namespace
