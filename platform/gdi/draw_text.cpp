// DrawTextW: text laid out in a rectangle (alignment, line breaks, word wrapping, prefixes,
// ellipsis), measured or drawn.
#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "platform/gdi/font_engine.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/text.h"

using namespace lumiro::platform::gdi;

namespace {

// Text after prefix processing: the characters shown, and which one is underlined (-1: none).
struct Shown {
    // The characters after prefix and tab processing. Layout and drawing index into this string,
    // not the caller's text.
    std::wstring text;
    // Pixel advance of each character of text, the same length, filled by MeasureText after
    // stripping.
    std::vector<int> advances;
    // Index in text of the character that followed the last single '&'.
    long underline = -1;
};

Shown StripPrefixes(const wchar_t* text, size_t count, UINT format) {
    Shown shown;
    for (size_t i = 0; i < count; ++i) {
        wchar_t c = text[i];
        if ((format & DT_NOPREFIX) == 0 && c == L'&') {
            // "&&" gives one literal '&' and marks nothing for underlining.
            if (i + 1 < count && text[i + 1] == L'&') {
                shown.text += L'&';
                ++i;
                continue;
            }
            // A single '&' is dropped and marks the next character at the index it will take in
            // text. A later '&' overrides an earlier one, and a trailing '&' marks nothing. With
            // DT_HIDEPREFIX the '&' is still stripped but nothing is marked.
            if (i + 1 < count && (format & DT_HIDEPREFIX) == 0) shown.underline = static_cast<long>(shown.text.size());
            continue;
        }
        if (c == L'\t' && (format & DT_EXPANDTABS) != 0) {
            // Tab stops every eight characters.
            size_t column = shown.text.size() - (shown.text.rfind(L'\n') == std::wstring::npos
                                                     ? 0
                                                     : shown.text.rfind(L'\n') + 1);
            shown.text.append(8 - column % 8, L' ');
            continue;
        }
        shown.text += c;
    }
    return shown;
}

struct Line {
    size_t begin = 0;
    size_t end = 0;  // exclusive
    int width = 0;
    // Set by Ellipsize; the dots are drawn after end.
    bool ellipsis = false;
};

// Sums the advances over [begin, end); advances must already be filled.
int Width(const Shown& s, size_t begin, size_t end) {
    int w = 0;
    for (size_t i = begin; i < end; ++i) w += s.advances[i];
    return w;
}

// Breaks one paragraph [begin, end) into lines no wider than max_width: at the last blank that
// fits, or inside a word that is wider than a whole line. Blanks at a break are dropped.
void WrapParagraph(const Shown& s, size_t begin, size_t end, int max_width, std::vector<Line>* lines) {
    size_t start = begin;
    while (true) {
        size_t i = start;
        int width = 0;
        size_t last_blank = std::wstring::npos;
        // The i == start clause always takes at least one character. A character wider than
        // max_width thus still gets a line of its own and the loop progresses.
        while (i < end && (width + s.advances[i] <= max_width || i == start)) {
            if (s.text[i] == L' ') last_blank = i;
            width += s.advances[i];
            ++i;
        }
        size_t cut = i;
        // Example with advance 5 and max_width 17 on "ab cd": the scan stops at 'c' (15 + 5 > 17),
        // and the cut moves back to the blank at 2, giving "ab" and then "cd".
        if (i < end && s.text[i] != L' ' && last_blank != std::wstring::npos && last_blank > start) cut = last_blank;
        size_t shown_end = cut;
        while (shown_end > start && s.text[shown_end - 1] == L' ') --shown_end;
        lines->push_back(Line{start, shown_end, Width(s, start, shown_end), false});
        if (cut >= end) return;
        start = cut;
        while (start < end && s.text[start] == L' ') ++start;
        if (start >= end) return;
    }
}

// Empty text gives no lines. With DT_SINGLELINE the whole text, line breaks included, is one line.
std::vector<Line> LayOut(const Shown& s, UINT format, int max_width) {
    std::vector<Line> lines;
    const size_t n = s.text.size();
    if (n == 0) return lines;
    if ((format & DT_SINGLELINE) != 0) {
        lines.push_back(Line{0, n, Width(s, 0, n), false});
        return lines;
    }
    size_t begin = 0;
    while (begin <= n) {
        size_t end = begin;
        while (end < n && s.text[end] != L'\n' && s.text[end] != L'\r') ++end;
        // Empty paragraphs, and any text without DT_WORDBREAK, keep one unwrapped line each, so
        // "a\n\nb" gives three lines, the middle one empty. The wrap width is at least 1.
        if ((format & DT_WORDBREAK) != 0 && end > begin)
            WrapParagraph(s, begin, end, std::max(1, max_width), &lines);
        else
            lines.push_back(Line{begin, end, Width(s, begin, end), false});
        if (end >= n) break;
        if (s.text[end] == L'\r' && end + 1 < n && s.text[end + 1] == L'\n') ++end;
        begin = end + 1;
        if (begin == n) break;  // a final line break starts no new line
    }
    return lines;
}

// Shortens a line that is too wide so that it ends in "...".
void Ellipsize(const Shown& s, Line* line, int max_width, int dots_width) {
    if (line->width <= max_width) return;
    size_t end = line->end;
    int width = line->width;
    // Characters are dropped from the end until the rest plus the dots fits. With advances 5, a
    // 30-wide line, max 20 and dots 9, two characters stay and the line becomes 19 wide. No
    // characters may remain.
    while (end > line->begin && width + dots_width > max_width) {
        --end;
        width -= s.advances[end];
    }
    line->end = end;
    line->width = width + dots_width;
    line->ellipsis = true;
}

}  // namespace

int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rect, UINT format) {
    DcState s;
    if (text == nullptr || rect == nullptr || !SnapshotDc(hdc, &s)) return 0;
    // A negative count means the text ends at its NUL.
    const size_t n = count < 0 ? std::wcslen(text) : static_cast<size_t>(count);
    const LOGFONTW lf = FontOf(s);
    FontMetrics m;
    // When no font can be resolved, nothing is measured or drawn and 0 is returned.
    if (!GetFontMetrics(lf, &m)) return 0;

    Shown shown = StripPrefixes(text, n, format);
    MeasureText(lf, shown.text.data(), shown.text.size(), &shown.advances);
    const int box_width = rect->right - rect->left;
    std::vector<Line> lines = LayOut(shown, format, box_width);
    const bool calc = (format & DT_CALCRECT) != 0;
    const wchar_t ELLIPSIS_DOTS[] = L"...";
    const int dots_width = MeasureText(lf, ELLIPSIS_DOTS, 3, nullptr);
    // Every ellipsis flag shortens each too-wide line at its end. DT_CALCRECT measures the lines
    // unshortened.
    if (!calc && (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) != 0)
        for (Line& line : lines) Ellipsize(shown, &line, box_width, dots_width);

    const int line_height = m.height;
    const int text_height = static_cast<int>(lines.size()) * line_height;
    int widest = 0;
    for (const Line& line : lines) widest = std::max(widest, line.width);
    // DT_CALCRECT moves only right and bottom, to the widest line and the total line height, and
    // draws nothing.
    if (calc) {
        rect->right = rect->left + widest;
        rect->bottom = rect->top + text_height;
        return text_height;
    }

    int top = rect->top;
    const bool single = (format & DT_SINGLELINE) != 0;
    // Vertical alignment applies only to single-line text; other text starts at rect->top.
    if (single && (format & DT_VCENTER) != 0)
        top = rect->top + (rect->bottom - rect->top - text_height) / 2;
    else if (single && (format & DT_BOTTOM) != 0)
        top = rect->bottom - text_height;
    // With DT_VCENTER or DT_BOTTOM the result runs from rect->top to the text's bottom. For a rect
    // 0 to 40 and one 16-pixel centred line, top is 12 and the result 28.
    const int result = (single && (format & (DT_VCENTER | DT_BOTTOM)) != 0) ? top - rect->top + text_height
                                                                            : text_height;
    Target t;
    // A DC that draws nowhere still returns the layout height.
    if (!ResolveTarget(s, &t)) return result;
    // DT_NOCLIP lets text leave the rectangle but never the target's bounds.
    const RECT clip = (format & DT_NOCLIP) != 0 ? t.clip : Intersect(*rect, t.clip);
    const std::uint32_t ink = lumiro::platform::ColorRefToPixel(s.text_color);
    int y = top;
    for (const Line& line : lines) {
        int x = rect->left;
        if ((format & DT_CENTER) != 0)
            x = rect->left + (box_width - line.width) / 2;
        else if ((format & DT_RIGHT) != 0)
            x = rect->right - line.width;
        // In opaque mode only each line's own box, its width by the line height, is filled, not
        // the whole rectangle.
        if (s.bk_mode == OPAQUE)
            FillArea(Target{t.surface, clip, nullptr}, RECT{x, y, x + line.width, y + line_height},
                     lumiro::platform::ColorRefToPixel(s.bk_color));
        const int baseline = y + m.ascent;
        // pen ends just after the line's glyphs, where the dots start.
        int pen = x + DrawGlyphs(lf, t, clip, x, baseline, shown.text.data() + line.begin, line.end - line.begin, ink);
        if (line.ellipsis) DrawGlyphs(lf, t, clip, pen, baseline, ELLIPSIS_DOTS, 3, ink);
        // Only the line that holds the marked character is underlined, under that character's
        // advance.
        if (shown.underline >= 0 && static_cast<size_t>(shown.underline) >= line.begin &&
            static_cast<size_t>(shown.underline) < line.end) {
            const int ux = x + Width(shown, line.begin, static_cast<size_t>(shown.underline));
            // The prefix underline is one pixel high, half the descent below the baseline and at
            // least 1.
            const int uy = baseline + std::max(1, m.descent / 2);
            FillArea(Target{t.surface, clip, nullptr},
                     RECT{ux, uy, ux + shown.advances[static_cast<size_t>(shown.underline)], uy + 1}, ink);
        }
        y += line_height;
    }
    return result;
}
