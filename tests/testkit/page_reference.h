// Texts of a page as the page's layout places them, drawn by the test itself on the page's
// background: statics (the page's titles, field labels) and read-only edit fields, in the page's
// font ("MS Shell Dlg" 8 at 96 DPI, 6 x 13 dialog base units). Page tests and whole-program tests
// compare what the wizard shows with it, area by area, pixel for pixel.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/surface.h"
#include "platform/core/types.h"
#include "platform/gdi/gdi_types.h"

namespace testkit {

// A control's rectangle in page pixels from its place in dialog units.
RECT DialogUnitsToPixels(int x, int y, int w, int h);

struct PageText {
    enum class Kind { Static, Edit, Painted };
    Kind kind = Kind::Static;
    RECT place{};                   // the control's rectangle in page pixels
    std::wstring text;
    COLORREF colour = 0;            // the text's colour
    std::optional<COLORREF> fill;   // the control's background; none: the page shows through
    bool centred = false;           // a static's text centred in its width (else left-aligned)
    // A static drawn with these DrawText flags instead (a line the page draws itself in a band).
    UINT format = 0;
    // A line the page paints itself with TextOut at the corner of `place`, in this font (a height
    // in pixels, as CreateFont takes it); a static or field uses the page's font.
    const wchar_t* face = nullptr;
    int height = 0;
    int weight = 0;
    RECT compared{};                // the page area compared (must hold the control, may hold more)
};

// Empty when `shown`, read with the page's corner at (left, top), equals in every compared area
// the page background (bitmap `background` of the resources the test program embeds) with every
// text drawn on it; else what differs, naming the text and the first pixel (page coordinates).
// A read-only edit is drawn as its interior: the fill, and the text `edit_margin` pixels in from
// the border, centred in height.
std::string ComparePageTexts(const lumiro::platform::Surface& shown, int left, int top, int background,
                             const std::vector<PageText>& texts, int edit_margin = 3);

// A line the page paints at (x, y) with TextOut in `face` (`height` pixels, `weight`), transparent,
// compared in its band of `rows` rows from y, left of x = `right`.
PageText PaintedLine(int x, int y, const wchar_t* face, int height, int weight, COLORREF colour, std::wstring text,
                     int rows = 15, int right = 480);

// A static text of the page at `pixels` (a control the page moves itself), compared in its own
// rectangle grown by `around` pixels.
PageText StaticTextAt(RECT pixels, std::wstring text, COLORREF colour, std::optional<COLORREF> fill, bool centred,
                      int around = 3);

// A line the page draws with DrawText in its font within `band` (page pixels), with `format`
// (DT_CENTER | DT_VCENTER | DT_SINGLELINE ...), compared in the band's rows across the whole page.
PageText BandLine(RECT band, std::wstring text, COLORREF colour, UINT format);

// A static text of the page at `dialog` units, compared in its own rectangle grown by `around` pixels.
PageText StaticText(RECT dialog, std::wstring text, COLORREF colour, std::optional<COLORREF> fill, int around = 3);

// A page's title and subtitle: black, on the page background, at (11, 7) and (11, 18) dialog units,
// `width` units wide.
std::vector<PageText> PageTitles(const wchar_t* title, const wchar_t* subtitle, int width);

// The searching popup's titles (black on its light grey title face) and its three lines (grey on
// the line face), as its layout places them.
std::vector<PageText> SearchingPopupTexts();

// The printer-added page's titles, field labels and read-only fields with the given values, as the
// page's layout places them (labels and values grey on the page's grey; the fields compared inside
// their borders, the labels left of the fields).
std::vector<PageText> PrinterAddedPageTexts(const std::wstring& ip, const std::wstring& model, const std::wstring& name);

}  // namespace testkit
