// Fonts: creation from face, height and weight, and the metrics that layout code reads.
#include "platform/gdi/fonts.h"

#include <cwchar>

#include "platform/gdi/font_engine.h"

using namespace lumiro::platform::gdi;

namespace {

// The Latin letters whose average width Windows takes for dialog base units.
constexpr wchar_t AVERAGE_WIDTH_ALPHABET[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Starts from a zeroed struct, so tmOverhang stays 0 and only the listed fields carry values.
// Underline and strike-out come from the request, italic from the resolved face. A Korean face
// reports HANGUL_CHARSET whatever was asked, and a DEFAULT_CHARSET request is reported as
// ANSI_CHARSET.
void FillTextMetrics(const FontMetrics& m, const LOGFONTW& lf, TEXTMETRICW* tm) {
    *tm = TEXTMETRICW{};
    tm->tmHeight = m.height;
    tm->tmAscent = m.ascent;
    tm->tmDescent = m.descent;
    tm->tmInternalLeading = m.internal_leading;
    tm->tmExternalLeading = 0;
    tm->tmAveCharWidth = m.ave_char_width;
    tm->tmMaxCharWidth = m.max_char_width;
    tm->tmWeight = m.weight;
    tm->tmDigitizedAspectX = 96;
    tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = m.italic ? 1 : 0;
    tm->tmUnderlined = lf.lfUnderline != 0 ? 1 : 0;
    tm->tmStruckOut = lf.lfStrikeOut != 0 ? 1 : 0;
    tm->tmPitchAndFamily = 0x07 | FF_SWISS;  // variable pitch, vector, TrueType
    tm->tmCharSet = m.korean_face ? HANGUL_CHARSET : (lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet);
}

// total covers 52 letters, so total / 26 is twice the average, truncated; adding 1 and halving
// rounds the average half up. Example: a total of 390 gives 15, then 8 (390 / 52 = 7.5); a total
// of 364 gives 14, then 7.
LONG AverageAlphabetWidth(const LOGFONTW& lf) {
    int total = MeasureText(lf, AVERAGE_WIDTH_ALPHABET, 52, nullptr);
    return (total / 26 + 1) / 2;
}

}  // namespace

// A null argument gives a null handle. The last slot of the copy's face name is forced to zero, so
// the stored name ends within the array even when the caller's does not.
HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (font == nullptr) return nullptr;
    auto object = std::make_shared<FontObject>();
    object->logfont = *font;
    object->logfont.lfFaceName[LF_FACESIZE - 1] = L'\0';
    return static_cast<HFONT>(Insert(std::move(object)));
}

// lf starts zeroed, so copying at most LF_FACESIZE - 1 characters keeps the last slot zero. A null
// face leaves an empty name, which maps to the Latin interface face. Each nonzero flag is stored
// as 1.
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strike_out, DWORD charset, DWORD out_precision, DWORD clip_precision, DWORD quality,
                  DWORD pitch_and_family, LPCWSTR face) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic != 0 ? 1 : 0;
    lf.lfUnderline = underline != 0 ? 1 : 0;
    lf.lfStrikeOut = strike_out != 0 ? 1 : 0;
    lf.lfCharSet = static_cast<BYTE>(charset);
    lf.lfOutPrecision = static_cast<BYTE>(out_precision);
    lf.lfClipPrecision = static_cast<BYTE>(clip_precision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitch_and_family);
    if (face != nullptr) std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);  // cut to the field, as Windows does
    return CreateFontIndirectW(&lf);
}

// Fails for a null output or a handle whose DC state cannot be read; the font measured is the one
// FontOf gives for that state.
BOOL GetTextMetricsW(HDC hdc, TEXTMETRICW* metrics) {
    DcState s;
    if (metrics == nullptr || !SnapshotDc(hdc, &s)) return FALSE;
    LOGFONTW lf = FontOf(s);
    FontMetrics m;
    if (!GetFontMetrics(lf, &m)) return FALSE;
    FillTextMetrics(m, lf, metrics);
    return TRUE;
}

// text may be null only when count is 0. A count of 0 still reports the cell height as cy, with
// the width MeasureText gives for no characters.
BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR text, int count, SIZE* size) {
    DcState s;
    if (size == nullptr || count < 0 || (text == nullptr && count > 0) || !SnapshotDc(hdc, &s)) return FALSE;
    LOGFONTW lf = FontOf(s);
    FontMetrics m;
    if (!GetFontMetrics(lf, &m)) return FALSE;
    size->cx = MeasureText(lf, text, static_cast<size_t>(count), nullptr);
    size->cy = m.height;
    return TRUE;
}

// metrics and height are optional outputs; every failure returns 0.
LONG GdiGetCharDimensions(HDC hdc, TEXTMETRICW* metrics, LONG* height) {
    DcState s;
    if (!SnapshotDc(hdc, &s)) return 0;
    LOGFONTW lf = FontOf(s);
    FontMetrics m;
    if (!GetFontMetrics(lf, &m)) return 0;
    if (metrics != nullptr) FillTextMetrics(m, lf, metrics);
    if (height != nullptr) *height = m.height;
    return AverageAlphabetWidth(lf);
}

namespace lumiro::platform {

// The point size is turned into pixels at 96 DPI and passed as a negative, em height. Example: 8
// points gives MulDiv(8, 96, 72) = 11 (10.67 rounded), so lfHeight = -11; 9 points gives exactly
// 12. Only face, height and weight are set; the other fields stay zero.
bool DialogFontBaseUnits(LPCWSTR face, int point_size, int weight, SIZE* base_units) {
    if (base_units == nullptr) return false;
    LOGFONTW lf{};
    lf.lfHeight = -MulDiv(point_size, 96, 72);
    lf.lfWeight = weight;
    if (face != nullptr) std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    FontMetrics m;
    if (!GetFontMetrics(lf, &m)) return false;
    base_units->cx = AverageAlphabetWidth(lf);
    base_units->cy = m.height;
    return true;
}

}  // namespace lumiro::platform

// Works on magnitudes in unsigned 64-bit arithmetic so that negating never overflows, then
// restores the sign. Adding half the divisor before dividing rounds halves away from zero:
// MulDiv(-5, 1, 2) gives magnitude 5, (5 + 1) / 2 = 3, result -3.
int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    long long product = static_cast<long long>(number) * numerator;
    bool negative = (product < 0) != (denominator < 0);
    unsigned long long magnitude = product < 0 ? 0ULL - static_cast<unsigned long long>(product)
                                               : static_cast<unsigned long long>(product);
    unsigned long long divisor = denominator < 0 ? 0ULL - static_cast<unsigned long long>(static_cast<long long>(denominator))
                                                 : static_cast<unsigned long long>(denominator);
    unsigned long long quotient = (magnitude + divisor / 2) / divisor;  // halves round away from zero
    // A quotient whose magnitude exceeds INT_MAX returns -1, even when the true result is INT_MIN.
    // That is the same value as a zero divisor or a genuine result of -1.
    if (quotient > 0x7FFFFFFFULL) return -1;
    return negative ? -static_cast<int>(quotient) : static_cast<int>(quotient);
}
