// The page texts a test expects, drawn with the window system's GDI on a copy of the page background.
#include "tests/testkit/page_reference.h"

#include <algorithm>
#include <cstdint>
#include <sstream>

#include "platform/gdi/gdi.h"
#include "platform/os/text.h"
#include "tests/testkit/drawn_picture.h"

namespace testkit {
namespace {

// The page's size in pixels: the size of the reference canvas, and the width a BandLine's area
// spans.
constexpr int PAGE_W = 527;
constexpr int PAGE_H = 347;

// Rounds value * numerator / denominator to the nearest integer, halves up, for non-negative
// values: Round(11, 6, 4) = (132 + 4) / 8 = 17, where the exact value is 16.5.
int Round(int value, int numerator, int denominator) {
    return (2 * value * numerator + denominator) / (2 * denominator);
}

}  // namespace

// Horizontal units are a quarter of the 6-pixel base unit, vertical ones an eighth of 13. The far
// edges add the rounded size to the rounded corner, so Field(70, 56) gives {105, 91, 495, 112}.
RECT DialogUnitsToPixels(int x, int y, int w, int h) {
    const int px = Round(x, 6, 4), py = Round(y, 13, 8);
    return RECT{px, py, px + Round(w, 6, 4), py + Round(h, 13, 8)};
}

PageText StaticText(RECT dialog, std::wstring text, COLORREF colour, std::optional<COLORREF> fill, int around) {
    PageText t;
    // The dialog RECT carries x, y, width and height, not edges, so right and bottom go in as the
    // size.
    t.place = DialogUnitsToPixels(dialog.left, dialog.top, dialog.right, dialog.bottom);
    t.text = std::move(text);
    t.colour = colour;
    t.fill = fill;
    t.compared = RECT{t.place.left - around, t.place.top - around, t.place.right + around, t.place.bottom + around};
    return t;
}

PageText PaintedLine(int x, int y, const wchar_t* face, int height, int weight, COLORREF colour, std::wstring text,
                     int rows, int right) {
    PageText t;
    t.kind = PageText::Kind::Painted;
    // Only the corner is used: TextOut starts there, and the comparison uses the band of rows from
    // y instead.
    t.place = RECT{x, y, x, y};
    t.text = std::move(text);
    t.colour = colour;
    t.face = face;
    t.height = height;
    t.weight = weight;
    t.compared = RECT{0, y, right, y + rows};
    return t;
}

PageText StaticTextAt(RECT pixels, std::wstring text, COLORREF colour, std::optional<COLORREF> fill, bool centred,
                      int around) {
    PageText t;
    t.place = pixels;
    t.text = std::move(text);
    t.colour = colour;
    t.fill = fill;
    t.centred = centred;
    t.compared = RECT{pixels.left - around, pixels.top - around, pixels.right + around, pixels.bottom + around};
    return t;
}

PageText BandLine(RECT band, std::wstring text, COLORREF colour, UINT format) {
    PageText t;
    t.place = band;
    t.text = std::move(text);
    t.colour = colour;
    t.format = format;
    t.compared = RECT{0, band.top, PAGE_W, band.bottom};
    return t;
}

std::string ComparePageTexts(const lumiro::platform::Surface& shown, int left, int top, int background,
                             const std::vector<PageText>& texts, int edit_margin) {
    Canvas canvas(PAGE_W, PAGE_H);
    HDC dc = canvas.Dc();
    HDC source = CreateCompatibleDC(dc);
    HBITMAP picture = LoadBitmapW(nullptr, MAKEINTRESOURCEW(background));
    HGDIOBJ old_source = SelectObject(source, picture);
    // The whole background bitmap is copied first and released at once; every text is then drawn
    // over it, as on the page.
    BitBlt(dc, 0, 0, PAGE_W, PAGE_H, source, 0, 0, SRCCOPY);
    SelectObject(source, old_source);
    DeleteObject(picture);
    DeleteDC(source);
    // A height of -11 asks for 11-pixel characters; the canvas keeps this font selected, and its
    // metrics centre the edits' text below.
    const HFONT font = canvas.UseFont(L"MS Shell Dlg", -11);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    for (const PageText& t : texts) {
        RECT r = t.place;
        // A field's fill and text both stay inside its 1-pixel border, which is not drawn here
        // and, by Field, not compared.
        if (t.kind == PageText::Kind::Edit) InflateRect(&r, -1, -1);  // inside the border
        if (t.fill) {
            HBRUSH brush = CreateSolidBrush(*t.fill);
            FillRect(dc, &r, brush);
            DeleteObject(brush);
        }
        SetTextColor(dc, t.colour);
        if (t.kind == PageText::Kind::Painted) {
            HFONT own = CreateFontW(t.height, 0, 0, 0, t.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, t.face);
            SelectObject(dc, own);
            TextOutW(dc, t.place.left, t.place.top, t.text.c_str(), static_cast<int>(t.text.size()));
            // The page font goes back in before the own font is deleted, so a selected font is
            // never deleted.
            SelectObject(dc, font);
            DeleteObject(own);
        } else if (t.kind == PageText::Kind::Static) {
            // An explicit format (a BandLine) replaces the default of wrapped, tab-expanding, left
            // or centred text.
            const UINT format = t.format != 0 ? t.format : (t.centred ? DT_CENTER : DT_LEFT) | DT_WORDBREAK | DT_EXPANDTABS;
            DrawTextW(dc, t.text.c_str(), static_cast<int>(t.text.size()), &r, format);
        } else {
            // The text is drawn on a piece the size of the area between the margins and copied in,
            // so that what does not fit is cut at the margin, as a field cuts it.
            const int w = r.right - r.left - 2 * edit_margin, h = r.bottom - r.top;
            // A field no wider than its two margins draws no text at all.
            if (w > 0 && h > 0) {
                HDC piece = CreateCompatibleDC(dc);
                HBITMAP bits = CreateCompatibleBitmap(dc, w, h);
                HGDIOBJ old_bits = SelectObject(piece, bits);
                BitBlt(piece, 0, 0, w, h, dc, r.left + edit_margin, r.top, SRCCOPY);
                HGDIOBJ old_piece_font = SelectObject(piece, font);
                SetBkMode(piece, TRANSPARENT);
                SetTextColor(piece, t.colour);
                // For a Field the inner height is 21 - 2 = 19, so the text starts (19 - tmHeight)
                // / 2 rows down, rounded down.
                TextOutW(piece, 0, (h - tm.tmHeight) / 2, t.text.c_str(), static_cast<int>(t.text.size()));
                BitBlt(dc, r.left + edit_margin, r.top, w, h, piece, 0, 0, SRCCOPY);
                SelectObject(piece, old_piece_font);
                SelectObject(piece, old_bits);
                DeleteObject(bits);
                DeleteDC(piece);
            }
        }
    }
    // Every text is drawn before any comparison, so an area that reaches into a neighbour expects
    // the neighbour drawn too.
    const lumiro::platform::Surface want = canvas.Pixels();
    std::ostringstream said;
    for (const PageText& t : texts) {
        // Each area is compared on its own, so a pixel lying in two areas is counted, and
        // reported, in both.
        const Difference d = Differ(shown, left, top, want, t.compared);
        if (d.count > 0)
            said << "the area of \"" << lumiro::platform::WideToUtf8(t.text) << "\" differs in " << d.count
                 << " pixels, first at (" << d.x << "," << d.y << "); ";
    }
    return said.str();
}

namespace {

constexpr COLORREF TITLE_TEXT = RGB(0, 0, 0);
constexpr COLORREF FIELD_TEXT = RGB(105, 105, 105);
constexpr COLORREF FIELD_FACE = RGB(241, 241, 241);

// A read-only edit of 260 x 13 units; its compared area is its interior, {106, 92, 494, 111} for
// the first field.
PageText Field(int x, int y, std::wstring text) {
    PageText t;
    t.kind = PageText::Kind::Edit;
    t.place = DialogUnitsToPixels(x, y, 260, 13);
    t.text = std::move(text);
    t.colour = FIELD_TEXT;
    t.fill = FIELD_FACE;
    t.compared = t.place;
    InflateRect(&t.compared, -1, -1);
    return t;
}

}  // namespace

std::vector<PageText> PageTitles(const wchar_t* title, const wchar_t* subtitle, int width) {
    // `width` is in units, so both lines start at pixel x 17, at y 11 and 29.
    return {StaticText({11, 7, width, 8}, title, TITLE_TEXT, std::nullopt),
            StaticText({11, 18, width, 8}, subtitle, TITLE_TEXT, std::nullopt)};
}

std::vector<PageText> SearchingPopupTexts() {
    // The popup paints its own faces: the title band in a darker grey than the text lines below
    // it.
    constexpr COLORREF TITLE_FACE = RGB(224, 224, 224), LINE_FACE = RGB(241, 241, 241);
    return {
        StaticText({11, 7, 218, 8}, L"Lumiro 검색", TITLE_TEXT, TITLE_FACE),
        StaticText({11, 18, 218, 8}, L"네트워크 상에 프린터 서버가 설정된 Lumiro 검색", TITLE_TEXT, TITLE_FACE),
        StaticText({11, 115, 325, 8}, L"프린터 서버가 설정된 Lumiro 제품을 검색하고 있습니다.", FIELD_TEXT, LINE_FACE),
        StaticText({11, 126, 327, 8}, L"네트워크 프린터 설정을 위해서 Lumiro NAS 또는 공유기의 USB 포트에 프린터가", FIELD_TEXT,
                   LINE_FACE),
        StaticText({11, 137, 329, 8}, L"정상적으로 연결되어 있어야 합니다.", FIELD_TEXT, LINE_FACE),
    };
}

std::vector<PageText> PrinterAddedPageTexts(const std::wstring& ip, const std::wstring& model, const std::wstring& name) {
    std::vector<PageText> texts = PageTitles(L"프린터 추가 성공", L"선택한 Lumiro 제품에 연결된 프린터가 PC에 추가됨", 226);
    // The labels follow the two titles, at indexes 2 to 4, which the loop below relies on.
    texts.push_back(StaticText({23, 58, 26, 8}, L"IP주소", FIELD_TEXT, FIELD_FACE));
    texts.push_back(StaticText({22, 74, 26, 8}, L"모델명", FIELD_TEXT, FIELD_FACE));
    texts.push_back(StaticText({22, 90, 42, 8}, L"프린터 이름", FIELD_TEXT, FIELD_FACE));
    // The labels' areas stop short of the fields (at x 105), which the fields' own areas cover.
    for (std::size_t i = 2; i < texts.size(); ++i) texts[i].compared.right = std::min<LONG>(texts[i].compared.right, 104);
    // The fields are added after the cap, so their own compared areas keep their full width.
    texts.push_back(Field(70, 56, ip));
    texts.push_back(Field(70, 72, model));
    texts.push_back(Field(70, 88, name));
    return texts;
}

}  // namespace testkit
