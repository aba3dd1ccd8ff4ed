// The reference row of the device list, drawn with the window system's GDI on a memory bitmap.
#include "tests/testkit/device_row_reference.h"

#include <cstdint>
#include <sstream>

#include "platform/gdi/gdi.h"
#include "platform/os/text.h"

namespace testkit {
namespace {

constexpr COLORREF SELECTED_ROW = RGB(185, 187, 96);
constexpr COLORREF ODD_ROW = RGB(247, 247, 247);
constexpr COLORREF EVEN_ROW = RGB(255, 255, 255);
constexpr COLORREF SELECTED_TEXT = RGB(0, 0, 0);
constexpr COLORREF TEXT = RGB(105, 105, 105);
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
    if (Width(dc, line) <= room) return line;
    while (!line.empty() && Width(dc, line + MARK) > room) line.pop_back();
    return line + MARK;
}

}  // namespace

lumiro::platform::Surface DrawDeviceRow(const DeviceRowExpectation& row) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP canvas = CreateCompatibleBitmap(dc, row.width, DEVICE_ROW_HEIGHT);
    HGDIOBJ old_bitmap = SelectObject(dc, canvas);
    RECT all{0, 0, row.width, DEVICE_ROW_HEIGHT};
    HBRUSH brush = CreateSolidBrush(row.selected ? SELECTED_ROW : (row.index % 2 != 0 ? ODD_ROW : EVEN_ROW));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    if (row.icon != nullptr) DrawIcon(dc, 16, 12, row.icon);
    HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg");
    HGDIOBJ old_font = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, row.selected ? SELECTED_TEXT : TEXT);
    for (int i = 0; i < 3; ++i) {
        const std::wstring line = Fitted(dc, row.lines[i], row.width - LINE_X - SPARE);
        TextOutW(dc, LINE_X, LINE_Y[i], line.c_str(), static_cast<int>(line.size()));
    }
    lumiro::platform::Surface out(row.width, DEVICE_ROW_HEIGHT);
    for (int y = 0; y < DEVICE_ROW_HEIGHT; ++y)
        for (int x = 0; x < row.width; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            out.At(x, y) = (static_cast<std::uint32_t>(GetRValue(c)) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    SelectObject(dc, old_font);
    DeleteObject(font);
    SelectObject(dc, old_bitmap);
    DeleteObject(canvas);
    DeleteDC(dc);
    return out;
}

std::string CompareDeviceRow(const lumiro::platform::Surface& shown, int left, int top, const DeviceRowExpectation& row) {
    const lumiro::platform::Surface want = DrawDeviceRow(row);
    int differing = 0;
    int fx = -1, fy = -1;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const bool inside = shown.Contains(left + x, top + y);
            if (inside && (shown.At(left + x, top + y) & 0xFFFFFF) == want.At(x, y)) continue;
            if (differing++ == 0) {
                fx = x;
                fy = y;
            }
        }
    if (differing == 0) return {};
    std::ostringstream said;
    said << "the row at (" << left << "," << top << ") differs from \"" << lumiro::platform::WideToUtf8(row.lines[0]) << "\" in "
         << differing << " of " << want.width * want.height << " pixels, first at (" << fx << "," << fy << ")";
    return said.str();
}

}  // namespace testkit
