// The reference row of the device list, drawn with the window system's GDI on a memory bitmap.
#include "tests/testkit/device_row_reference.h"

#include <sstream>

#include "platform/gdi/gdi.h"
#include "platform/os/text.h"
#include "tests/testkit/drawn_picture.h"

namespace testkit {
namespace {

// The selected colour overrides the odd and even row colours.
constexpr COLORREF SELECTED_ROW = RGB(185, 187, 96);
constexpr COLORREF ODD_ROW = RGB(247, 247, 247);
constexpr COLORREF EVEN_ROW = RGB(255, 255, 255);
constexpr COLORREF SELECTED_TEXT = RGB(0, 0, 0);
constexpr COLORREF TEXT = RGB(105, 105, 105);
// LINE_X is the left edge of all three lines, and LINE_Y holds each line's top. SPARE is the
// number of pixels kept free at the right.
constexpr int LINE_X = 67;
constexpr int LINE_Y[3] = {5, 19, 33};
constexpr int SPARE = 4;
constexpr wchar_t MARK[] = L"\u2026";

int Width(HDC dc, const std::wstring& text) {
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    return size.cx;
}

// The line as it must read in `room` pixels: whole, or cut letter by letter until it fits with "…".
std::wstring Fitted(HDC dc, std::wstring line, int room) {
    // A line that fits is returned untouched, without the mark.
    if (Width(dc, line) <= room) return line;
    while (!line.empty() && Width(dc, line + MARK) > room) line.pop_back();
    // The loop drops letters until the line plus "…" fits. For example, "ABCDEF" in room for
    // "ABC…" becomes "ABC…". If nothing fits, only the mark is returned.
    return line + MARK;
}

}  // namespace

lumiro::platform::Surface DrawDeviceRow(const DeviceRowExpectation& row) {
    Canvas canvas(row.width, DEVICE_ROW_HEIGHT);
    HDC dc = canvas.Dc();
    RECT all{0, 0, row.width, DEVICE_ROW_HEIGHT};
    // An odd index gets the odd colour. For example, index 3 gets RGB(247,247,247) and index 4
    // gets white.
    HBRUSH brush = CreateSolidBrush(row.selected ? SELECTED_ROW : (row.index % 2 != 0 ? ODD_ROW : EVEN_ROW));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    // A null icon leaves the row without one.
    if (row.icon != nullptr) DrawIcon(dc, 16, 12, row.icon);
    // The value -11 corresponds to 8 points at 96 DPI: 8 × 96 / 72 ≈ 10.67, rounded to 11.
    canvas.UseFont(L"MS Shell Dlg", -11);
    SetTextColor(dc, row.selected ? SELECTED_TEXT : TEXT);
    for (int i = 0; i < 3; ++i) {
        // The room is the row width less 67 and 4. For example, a 300-pixel row leaves 229 pixels.
        const std::wstring line = Fitted(dc, row.lines[i], row.width - LINE_X - SPARE);
        TextOutW(dc, LINE_X, LINE_Y[i], line.c_str(), static_cast<int>(line.size()));
    }
    return canvas.Pixels();
}

std::string CompareDeviceRow(const lumiro::platform::Surface& shown, int left, int top, const DeviceRowExpectation& row) {
    const lumiro::platform::Surface want = DrawDeviceRow(row);
    const Difference d = Differ(shown, left, top, want);
    // An empty string tells the caller the row matches.
    if (d.count == 0) return {};
    std::ostringstream said;
    said << "the row at (" << left << "," << top << ") differs from \"" << lumiro::platform::WideToUtf8(row.lines[0]) << "\" in "
         << d.count << " of " << want.width * want.height << " pixels, first at (" << d.x << "," << d.y << ")";
    return said.str();
}

}  // namespace testkit
