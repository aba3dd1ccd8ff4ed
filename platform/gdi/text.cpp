// TextOutW: a run of text at a point, aligned as SetTextAlign says.
#include "platform/gdi/text.h"

#include "platform/gdi/font_engine.h"
#include "platform/gdi/raster.h"

using namespace lumiro::platform::gdi;

BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count) {
    DcState s;
    // A negative count, or null text with a positive count, fails; count 0 succeeds without
    // drawing.
    if (count < 0 || (text == nullptr && count > 0) || !SnapshotDc(hdc, &s)) return FALSE;
    Target t;
    if (!ResolveTarget(s, &t) || count == 0) return TRUE;
    const LOGFONTW lf = FontOf(s);
    FontMetrics m;
    if (!GetFontMetrics(lf, &m)) return FALSE;
    const int width = MeasureText(lf, text, static_cast<size_t>(count), nullptr);
    int left = x;
    // Horizontal alignment is read by masking with TA_CENTER, whose bits include TA_RIGHT's; e.g.
    // width 40 centred at x 100 starts at 80.
    if ((s.text_align & TA_CENTER) == TA_CENTER)
        left = x - width / 2;
    else if ((s.text_align & TA_CENTER) == TA_RIGHT)
        left = x - width;
    // By default y is the cell's top, so the baseline lies ascent pixels below it.
    int baseline = y + m.ascent;
    if ((s.text_align & TA_BASELINE) == TA_BASELINE)
        baseline = y;
    else if ((s.text_align & TA_BASELINE) == TA_BOTTOM)
        baseline = y - m.descent;
    // In OPAQUE mode the whole cell from ascent above to descent below the baseline is filled
    // before the glyphs are drawn.
    if (s.bk_mode == OPAQUE)
        FillArea(t, RECT{left, baseline - m.ascent, left + width, baseline + m.descent},
                 lumiro::platform::ColorRefToPixel(s.bk_color));
    DrawGlyphs(lf, t, t.clip, left, baseline, text, static_cast<size_t>(count),
               lumiro::platform::ColorRefToPixel(s.text_color));
    return TRUE;
}
