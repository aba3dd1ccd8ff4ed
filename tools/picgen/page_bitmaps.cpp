// The page backgrounds with their title band, the title-button strips and the test-print bar.
//
// Where the pages put things (page pixels): the drag band is (1, 2)-(525, 50); the minimise and
// close buttons are 12 x 12 at (491, 10) and (506, 10). The device list, result and searching
// pages write their two title lines at x 16 from y 11 to 42 (the searching popup fills them with
// RGB(224,224,224), the band colour); the update page writes its title at (32, 14) and its first
// line at (48, 50); the start-up page writes its version at (462, 61) and its status line at y 294.
#include <vector>

#include "tools/picgen/canvas.h"
#include "tools/picgen/figures.h"
#include "tools/picgen/image_files.h"
#include "tools/picgen/palette.h"
#include "tools/picgen/pictures.h"

namespace lumiro::picgen {
namespace {

namespace pal = palette;

constexpr int BAND_BOTTOM = 49;  // the band's edge line; the body starts below it
constexpr int ACCENT_STRIP = 3;  // olive rows along the top edge
constexpr int RULE_Y = 304;      // the etched line above the button row
constexpr std::uint32_t MASK_ALPHA = 64;  // strip pixels fainter than this are the mask colour
constexpr wchar_t PRODUCT_NAME[] = L"Lumiro 네트워크 프린터";
constexpr wchar_t TITLE_FACE[] = L"NanumSquare";
constexpr wchar_t BODY_FACE[] = L"NanumGothic";

enum class TitleButton { Minimize, Close };

// One 12 x 12 title button; the glyph is grey at rest and white on a filled square when hovered.
Canvas TitleButtonImage(TitleButton kind, bool hovered) {
    Canvas c(TITLE_BUTTON_SIZE, TITLE_BUTTON_SIZE);
    Rgb glyph = pal::TEXT_MID;
    if (hovered) {
        c.Fill(RoundRect(0, 0, 12, 12, 2.5f), kind == TitleButton::Close ? pal::CLOSE_HOVER : pal::ACCENT);
        glyph = pal::NEAR_WHITE;
    }
    if (kind == TitleButton::Minimize) {
        c.Fill(RoundRect(3, 7, 9, 8.6f, 0.5f), glyph);
    } else {
        c.Fill(Segment(3.6f, 3.6f, 8.4f, 8.4f, 1.5f), glyph);
        c.Fill(Segment(8.4f, 3.6f, 3.6f, 8.4f, 1.5f), glyph);
    }
    return c;
}

// The strip as the image lists cut it: normal, then hovered. White (255,255,255) is the mask
// colour, so the transparent corners are exactly white and the glyph's soft edges are blended
// against the band they will be drawn on.
platform::Surface TitleButtonStrip(TitleButton kind) {
    platform::Surface strip(2 * TITLE_BUTTON_SIZE, TITLE_BUTTON_SIZE, 0xFFFFFF);
    for (int cell = 0; cell < 2; ++cell) {
        const Canvas image = TitleButtonImage(kind, cell == 1);
        const platform::Surface over_band = image.ToSurface(pal::BAND);
        const std::vector<std::uint32_t> argb = image.ToArgb();
        for (int y = 0; y < TITLE_BUTTON_SIZE; ++y) {
            for (int x = 0; x < TITLE_BUTTON_SIZE; ++x) {
                // The mask is all or nothing: faint corner pixels are left to the band.
                if ((argb[static_cast<size_t>(y) * TITLE_BUTTON_SIZE + x] >> 24) < MASK_ALPHA) continue;
                strip.At(cell * TITLE_BUTTON_SIZE + x, y) = over_band.At(x, y);
            }
        }
    }
    return strip;
}

// The product's mark: an olive tile with a white printer.
void DrawMark(Canvas& c, float x, float y) {
    c.FillVertical(RoundRect(x, y, x + 15, y + 15, 3.5f), Mix(pal::ACCENT, pal::WHITE, 0.15f), pal::ACCENT_DARK, y,
                   y + 15);
    c.Fill(RoundRect(x + 4.5f, y + 2.5f, x + 10.5f, y + 6.5f, 0.5f), pal::NEAR_WHITE);
    c.Fill(RoundRect(x + 2.5f, y + 5.5f, x + 12.5f, y + 10.5f, 1.2f), pal::NEAR_WHITE);
    c.Fill(RoundRect(x + 4.5f, y + 9, x + 10.5f, y + 12.5f, 0.5f), pal::NEAR_WHITE);
    c.Fill(RoundRect(x + 4.5f, y + 8.6f, x + 10.5f, y + 9.6f, 0), pal::ACCENT_DARK);
}

// Body, band, accent strip, band edge and the window's outline: what every page has in common.
Canvas PageFrame() {
    Canvas c(PAGE_WIDTH, PAGE_HEIGHT, pal::BODY);
    c.Rect(0, 0, PAGE_WIDTH, BAND_BOTTOM, pal::BAND);
    c.Rect(0, BAND_BOTTOM, PAGE_WIDTH, BAND_BOTTOM + 1, pal::BAND_EDGE);
    c.RectVertical(0, 0, PAGE_WIDTH, ACCENT_STRIP, pal::ACCENT, pal::ACCENT_DARK);
    c.Rect(0, ACCENT_STRIP, 1, PAGE_HEIGHT, pal::BORDER);
    c.Rect(PAGE_WIDTH - 1, ACCENT_STRIP, PAGE_WIDTH, PAGE_HEIGHT, pal::BORDER);
    c.Rect(0, PAGE_HEIGHT - 1, PAGE_WIDTH, PAGE_HEIGHT, pal::BORDER);
    return c;
}

void DrawRule(Canvas& c, int y) {
    c.Rect(12, y, PAGE_WIDTH - 12, y + 1, pal::RULE);
    c.Rect(12, y + 1, PAGE_WIDTH - 12, y + 2, pal::WHITE);
}

// 210: the pages write their own two title lines at the left of the band, so the product name
// stands at its right, under the title buttons.
Canvas CommonPage() {
    Canvas c = PageFrame();
    const int height = 11;
    const int width = Canvas::TextWidth(PRODUCT_NAME, BODY_FACE, height, true);
    c.Text(CLOSE_X + TITLE_BUTTON_SIZE - width, 30, PRODUCT_NAME, BODY_FACE, height, true, pal::TEXT_LIGHT);
    DrawRule(c, RULE_Y);
    return c;
}

// 209: the start-up page. Its band carries the mark and the product name; only the close button
// is drawn over it, so the minimise spot stays plain band.
Canvas StartupPage() {
    Canvas c = PageFrame();
    DrawMark(c, 14, 17);
    const int x = 38;
    const int lumiro = c.Text(x, 16, L"Lumiro", TITLE_FACE, 17, true, pal::ACCENT_DARK);
    c.Text(x + lumiro + 6, 16, L"네트워크 프린터", TITLE_FACE, 17, true, pal::TEXT_DARK);

    // The scene: the PC, the link and the box with its printer, over a soft floor.
    const float floor_y = 232;
    DrawShadow(c, 160, floor_y, 62, 6);
    DrawShadow(c, 368, floor_y, 92, 6);
    DrawPC(c, 104, 118, 3.6f);
    DrawBox(c, 298, 160, 2.6f);
    DrawPrinter(c, 368, 114, 3.6f);
    for (int i = 0; i < 9; ++i) {
        const float x0 = 228 + 8.0f * static_cast<float>(i);
        c.Fill(Circle(x0, 200, 2.0f), pal::ACCENT, 0.35f + 0.07f * static_cast<float>(i));
    }
    const float waves[] = {0.9f, 0.65f, 0.4f};
    DrawWaves(c, 340, 178, 9, 3, pal::ACCENT, waves, 3);
    const wchar_t caption[] = L"네트워크 프린터 설정 마법사";
    const int width = Canvas::TextWidth(caption, BODY_FACE, 13, false);
    c.Text((PAGE_WIDTH - width) / 2, 252, caption, BODY_FACE, 13, false, pal::TEXT_MID);
    return c;
}

// 233: the update page. It writes its title at (32, 14) but never draws the title-button strips,
// so the buttons at rest are part of this background.
Canvas UpdatePage() {
    Canvas c = PageFrame();
    DrawMark(c, 12, 13);
    c.Draw(TitleButtonImage(TitleButton::Minimize, false), MINIMIZE_X, TITLE_BUTTON_Y);
    c.Draw(TitleButtonImage(TitleButton::Close, false), CLOSE_X, TITLE_BUTTON_Y);
    // The "new version found" line at (48, 50) gets a small badge before it.
    DrawBadge(c, 33, 57, 7, pal::ACCENT, BadgeMark::ArrowUp);
    // A panel behind the two version rows at y 75 and 92 (labels at 24, numbers at 142).
    c.Fill(RoundRect(16, 69, PAGE_WIDTH - 16, 112, 3), pal::RULE);
    c.Fill(RoundRect(17, 70, PAGE_WIDTH - 17, 111, 2), pal::WHITE);
    c.Rect(128, 75, 129, 106, pal::RULE);
    DrawRule(c, RULE_Y - 4);
    return c;
}

// 231: the test-print bar, 390 x 33, drawn stretched into its button; the corners show the body.
Canvas TestPrintBar() {
    constexpr int W = 390, H = 33;
    Canvas c(W, H, pal::BODY);
    c.Fill(RoundRect(0, 0, W, H, 5), pal::ACCENT_DARK);
    c.FillVertical(RoundRect(1, 1, W - 1, H - 1, 4), Mix(pal::ACCENT, pal::WHITE, 0.22f), pal::ACCENT, 1, H - 1);
    c.Fill(RoundRect(2, 1.5f, W - 2, H / 2.0f, 3.5f), pal::WHITE, 0.10f);
    const wchar_t text[] = L"테스트 페이지 인쇄";
    const int height = 14;
    const int width = Canvas::TextWidth(text, TITLE_FACE, height, true);
    const int icon = 22, gap = 10;
    const int x = (W - (icon + gap + width)) / 2;
    // A white printer: paper, body, sheet.
    const float ix = static_cast<float>(x), iy = 5.5f;
    c.Fill(RoundRect(ix + 5, iy, ix + 17, iy + 7, 1), pal::NEAR_WHITE);
    c.Fill(RoundRect(ix, iy + 6, ix + 22, iy + 17, 2.5f), pal::NEAR_WHITE);
    c.Fill(RoundRect(ix + 4, iy + 12, ix + 18, iy + 13.5f, 0), pal::ACCENT_DARK);
    c.Fill(RoundRect(ix + 5, iy + 13, ix + 17, iy + 22, 1), pal::NEAR_WHITE);
    c.Fill(Circle(ix + 18.5f, iy + 9, 1.3f), pal::ACCENT);
    c.Text(x + icon + gap, (H - height) / 2 - 1, text, TITLE_FACE, height, true, pal::NEAR_WHITE);
    return c;
}

Picture BitmapPicture(int id, const std::string& caption, const platform::Surface& image) {
    Picture p;
    p.id = id;
    p.file_name = std::to_string(id) + ".bmp";
    p.caption = caption;
    p.bytes = EncodeBmp24(image);
    p.views.push_back(image);
    return p;
}

}  // namespace

void AddPageBitmaps(std::vector<Picture>* out) {
    out->push_back(BitmapPicture(209, "209 start-up page", StartupPage().ToSurface()));
    out->push_back(BitmapPicture(210, "210 page background", CommonPage().ToSurface()));
    out->push_back(BitmapPicture(211, "211 minimise strip", TitleButtonStrip(TitleButton::Minimize)));
    out->push_back(BitmapPicture(212, "212 close strip", TitleButtonStrip(TitleButton::Close)));
    out->push_back(BitmapPicture(231, "231 test-print bar", TestPrintBar().ToSurface()));
    out->push_back(BitmapPicture(233, "233 update page", UpdatePage().ToSurface()));
}

}  // namespace lumiro::picgen
