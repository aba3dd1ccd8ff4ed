// Brushes, pens, stock objects and the system colour table.
#include "platform/gdi/brushes.h"

#include <array>

#include "platform/gdi/object_table.h"

namespace {

// A fixed light theme, as 0x00RRGGBB (see brushes.h); indexes without a colour hold 0.
constexpr std::array<std::uint32_t, 31> SYS_COLORS = {
    0xC8C8C8, 0x000000, 0x99B4D1, 0xBFCDDB, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,  // 0-7
    0x000000, 0x000000, 0xB4B4B4, 0xF4F7FC, 0xABABAB, 0x0078D7, 0xFFFFFF, 0xF0F0F0,  // 8-15
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,  // 16-23
    0xFFFFE1, 0x000000, 0x0066CC, 0xB9D1EA, 0xD7E4F2, 0x3399FF, 0xF0F0F0,            // 24-30
};

}  // namespace

using namespace lumiro::platform::gdi;

HBRUSH CreateSolidBrush(COLORREF color) {
    auto brush = std::make_shared<BrushObject>();
    // Only the low 24 bits are kept, so a value with a high byte set, such as 0x01FF0000, is
    // stored as 0xFF0000.
    brush->color = color & 0xFFFFFF;
    return static_cast<HBRUSH>(Insert(std::move(brush)));
}

HPEN CreatePen(int style, int width, COLORREF color) {
    // Styles outside the PS_SOLID to PS_INSIDEFRAME range make no pen: null is returned and
    // nothing enters the object table.
    if (style < PS_SOLID || style > PS_INSIDEFRAME) return nullptr;
    auto pen = std::make_shared<PenObject>();
    pen->style = style;
    // Any width below 1, zero or negative, becomes 1.
    pen->width = width < 1 ? 1 : width;
    pen->color = color & 0xFFFFFF;
    return static_cast<HPEN>(Insert(std::move(pen)));
}

HGDIOBJ GetStockObject(int index) {
    if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
    return StockHandle(index);
}

DWORD GetSysColor(int index) {
    // A negative index, or one past the table's 31 entries, gives 0, the same as an index the
    // table holds no colour for.
    if (index < 0 || index >= static_cast<int>(SYS_COLORS.size())) return 0;
    // Table entries are 0x00RRGGBB; PixelToColorRef turns them into the value returned.
    return lumiro::platform::PixelToColorRef(SYS_COLORS[static_cast<size_t>(index)]);
}

HBRUSH GetSysColorBrush(int index) {
    if (index < 0 || index >= static_cast<int>(SYS_COLORS.size())) return nullptr;
    // Brushes for system colours sit in the stock range at a fixed offset, so index 5 is the stock
    // handle SYS_COLOR_BRUSH_BASE + 5.
    return static_cast<HBRUSH>(StockHandle(SYS_COLOR_BRUSH_BASE + index));
}
