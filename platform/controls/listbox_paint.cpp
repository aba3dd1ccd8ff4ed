// Drawing a list box: its items (by the parent through WM_DRAWITEM for owner-drawn lists), the
// border and the vertical scroll bar.
#include <algorithm>

#include "platform/controls/control_base.h"
#include "platform/controls/control_types.h"
#include "platform/controls/listbox_state.h"
#include "platform/controls/theme.h"
#include "platform/core/input.h"
#include "platform/core/paint.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/gdi/gdi.h"

namespace lumiro::controls {
namespace {

// Reads the style on every call, so a style changed with SetWindowLongW shows at the next layout
// or paint without any stored copy.
DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// Either style gives the same one-pixel inset in LayOut and the same frame in PaintList, so the
// two always agree on where the border is.
bool HasBorder(HWND hwnd) {
    return (StyleOf(hwnd) & WS_BORDER) != 0 || (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0;
}

// One item, drawn by the parent or in the standard look, into `dc` (client coordinates).
void DrawItem(HWND hwnd, ListState& s, HDC dc, const ListLayout& layout, int index, UINT action) {
    const DWORD style = StyleOf(hwnd);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    const RECT rc = ItemRect(layout, s, index);
    // Owner-drawn lists hand the whole item to the parent: it gets the item's rectangle, state and
    // data, and nothing below runs. An index of -1, as in the focus-only call for an empty list,
    // goes out as itemID with itemData 0.
    if ((style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0) {
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_LISTBOX;
        dis.CtlID = static_cast<UINT>(GetDlgCtrlID(hwnd));
        dis.itemID = static_cast<UINT>(index);
        dis.itemAction = action;
        // Selected only for the one selected index; focus only while the window has the focus and
        // the caret is on this item; disabled from the window's enabled flag.
        dis.itemState = (index == s.selected ? ODS_SELECTED : 0u) |
                        (s.focused && index == s.caret ? ODS_FOCUS : 0u) | (enabled ? 0u : ODS_DISABLED);
        dis.hwndItem = hwnd;
        dis.hDC = dc;
        dis.rcItem = rc;
        dis.itemData = index >= 0 && index < static_cast<int>(s.items.size()) ? s.items[index].data : 0;
        SendMessageW(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
        return;
    }
    // In the standard look an index outside the items, such as -1, draws nothing.
    if (index < 0 || index >= static_cast<int>(s.items.size())) return;
    const bool selected = index == s.selected;
    // Only the selected item gets a face; other items keep the background the caller already
    // filled.
    if (selected) FillSolid(dc, rc, enabled ? theme::kSelectionFace : theme::kDisabledFace);
    const COLORREF saved = GetTextColor(dc);
    // Transparent mode lets the text lie on the fill without a box of its own. The text colour and
    // mode are put back afterwards because the same DC draws the next item.
    const int saved_mode = SetBkMode(dc, TRANSPARENT);
    if (selected) SetTextColor(dc, theme::kSelectionText);
    // Set after the selection colour, so a disabled list shows grey text even on the selected
    // item.
    if (!enabled) SetTextColor(dc, theme::kDisabledText);
    // The text is inset 3 pixels on the left and 2 on the right, e.g. an item from 0 to 200 draws
    // its text from 3 to 198.
    RECT text_rc{rc.left + 3, rc.top, rc.right - 2, rc.bottom};
    const std::wstring& text = s.items[index].text;
    const UINT tabs = (style & LBS_USETABSTOPS) != 0 ? DT_EXPANDTABS : 0u;
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &text_rc,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | tabs);
    SetTextColor(dc, saved);
    SetBkMode(dc, saved_mode);
    if (s.focused && index == s.caret) DrawFocusRect(dc, &rc);
}

void DrawArrow(HDC dc, const RECT& box, bool up, COLORREF colour) {
    FillSolid(dc, box, theme::kScrollTrack);
    const int cx = (box.left + box.right) / 2;
    const int cy = (box.top + box.bottom) / 2;
    // Row 0 is one pixel and row 3 is seven, e.g. with cx 8 row 3 covers 5 to 12. Up arrows start
    // narrow at cy-2 and widen downward; down arrows start narrow at cy+1 and widen upward.
    for (int row = 0; row < 4; ++row) {  // a small triangle, 7 pixels wide at its base
        const int y = up ? cy - 2 + row : cy + 1 - row;
        RECT line{cx - row, y, cx + row + 1, y + 1};
        FillSolid(dc, line, colour);
    }
}

void DrawScrollBar(HWND hwnd, const ListState& s, HDC dc, const ListLayout& layout) {
    if (IsRectEmpty(&layout.bar)) return;
    // With LBS_DISABLENOSCROLL and nothing to scroll the bar is still shown, but with grey arrows
    // and no thumb.
    const bool active = layout.max_top > 0 && IsWindowEnabled(hwnd);
    FillSolid(dc, layout.bar, theme::kScrollTrack);
    const COLORREF arrow = active ? theme::kScrollArrow : theme::kScrollArrowDisabled;
    DrawArrow(dc, layout.up, true, arrow);
    DrawArrow(dc, layout.down, false, arrow);
    if (active && !IsRectEmpty(&layout.thumb)) {
        RECT thumb = layout.thumb;
        // The thumb is narrowed by 2 pixels on each side so the track shows around it.
        thumb.left += 2;
        thumb.right -= 2;
        FillSolid(dc, thumb, s.thumb_drag ? theme::kScrollThumbActive : theme::kScrollThumb);
    }
}

}  // namespace

// Holds no state: every rectangle comes from the client size, border, style, item count and s.top,
// so callers lay out again after any change to these.
ListLayout LayOut(HWND hwnd, const ListState& s) {
    ListLayout l;
    GetClientRect(hwnd, &l.client);
    RECT inner = l.client;
    if (HasBorder(hwnd)) InflateRect(&inner, -1, -1);
    const int height = std::max<LONG>(0, inner.bottom - inner.top);
    // At least 1 so the row count below never divides by zero.
    const int ih = std::max(1, s.item_height);
    const int count = static_cast<int>(s.items.size());
    // At least one row even when the list is shorter than an item. E.g. an inner height of 100
    // with 16-pixel items gives 6 full rows, and 20 items give a max_top of 14.
    l.full_rows = std::max(1, height / ih);
    l.max_top = std::max(0, count - l.full_rows);
    const DWORD style = StyleOf(hwnd);
    const bool bar = (style & WS_VSCROLL) != 0 && (l.max_top > 0 || (style & LBS_DISABLENOSCROLL) != 0);
    l.items = inner;
    // When the inner area is not wider than the bar, no bar is made: bar stays empty and the items
    // take the whole width.
    if (bar && inner.right - inner.left > theme::kScrollBarWidth) {
        l.items.right = inner.right - theme::kScrollBarWidth;
        l.bar = RECT{l.items.right, inner.top, inner.right, inner.bottom};
        // Each arrow is a square the width of the bar, shrunk to half the height when the list is
        // too short for two.
        const int arrow = std::min(theme::kScrollBarWidth, height / 2);
        l.up = RECT{l.bar.left, l.bar.top, l.bar.right, l.bar.top + arrow};
        l.down = RECT{l.bar.left, l.bar.bottom - arrow, l.bar.right, l.bar.bottom};
        l.track = RECT{l.bar.left, l.up.bottom, l.bar.right, l.down.top};
        const int track = std::max<LONG>(0, l.track.bottom - l.track.top);
        if (l.max_top > 0 && track > 0) {
            // The thumb's share of the track is the share of items that fit, kept between 10
            // pixels (or the whole track if shorter) and the whole track. E.g. a 200-pixel track
            // with 6 of 20 items showing gives 60.
            const int thumb = std::clamp(track * l.full_rows / std::max(1, count), std::min(track, 10), track);
            // s.top is capped at max_top so a top past the end still puts the thumb at the track's
            // bottom. E.g. top 7 of 14 with a 60-pixel thumb in a 200-pixel track gives an offset
            // of 70.
            const int offset = (track - thumb) * std::min(s.top, l.max_top) / l.max_top;
            l.thumb = RECT{l.bar.left, l.track.top + offset, l.bar.right, l.track.top + offset + thumb};
        }
    }
    return l;
}

RECT ItemRect(const ListLayout& layout, const ListState& s, int index) {
    // Rows have a fixed height counted from s.top, so items above it get rectangles above the
    // area. E.g. top 3, height 16, index 5 lies 32 pixels below the area's top.
    const int top = layout.items.top + (index - s.top) * std::max(1, s.item_height);
    return RECT{layout.items.left, top, layout.items.right, top + s.item_height};
}

void PaintList(HWND hwnd, ListState& s) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr) return;
    const ListLayout layout = LayOut(hwnd, s);
    HGDIOBJ old_font = SelectObject(hdc, EffectiveFont(s.font));
    // The parent may set colours on the window DC and give a brush; without one the system window
    // colour is used.
    HBRUSH brush = AskParentColors(hwnd, hdc, WM_CTLCOLORLISTBOX);
    if (brush == nullptr) brush = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));

    // Items are drawn into a memory DC of the client's size and only the item area is copied in,
    // so that an item that runs past the area never covers the border or the scroll bar.
    const int w = layout.client.right;
    // The client rectangle starts at 0,0, so its right and bottom are its width and height.
    const int h = layout.client.bottom;
    if (w > 0 && h > 0) {
        HDC memory = CreateCompatibleDC(hdc);
        HBITMAP bitmap = CreateCompatibleBitmap(hdc, w, h);
        HGDIOBJ old_bitmap = SelectObject(memory, bitmap);
        HGDIOBJ old_memory_font = SelectObject(memory, EffectiveFont(s.font));
        // The colours and mode the parent put on the window DC are copied to the memory DC so the
        // items drawn there use them.
        SetTextColor(memory, GetTextColor(hdc));
        SetBkColor(memory, GetBkColor(hdc));
        SetBkMode(memory, GetBkMode(hdc));
        FillBackground(hwnd, memory, layout.items, brush);
        const int count = static_cast<int>(s.items.size());
        const DWORD style = StyleOf(hwnd);
        // An empty owner-drawn list that has the focus still asks the parent to draw a focus cue,
        // with index -1.
        if (count == 0 && s.focused && (style & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0) {
            DrawItem(hwnd, s, memory, layout, -1, ODA_FOCUS);
        }
        // Stops once an item's top reaches the area's bottom, so a partly visible last row is
        // drawn and then cut off by the copy.
        for (int i = s.top; i < count && ItemRect(layout, s, i).top < layout.items.bottom; ++i) {
            DrawItem(hwnd, s, memory, layout, i, ODA_DRAWENTIRE);
        }
        BitBlt(hdc, layout.items.left, layout.items.top, layout.items.right - layout.items.left,
               layout.items.bottom - layout.items.top, memory, layout.items.left, layout.items.top, SRCCOPY);
        // The font and bitmap are put back before deletion, since a bitmap still selected into a
        // DC is not deleted.
        SelectObject(memory, old_memory_font);
        SelectObject(memory, old_bitmap);
        DeleteObject(bitmap);
        DeleteDC(memory);
    }
    // The border and scroll bar go straight onto the window DC after the copy, outside the item
    // area.
    if (HasBorder(hwnd)) DrawFrame(hdc, layout.client, IsWindowEnabled(hwnd) ? theme::kListBorder : theme::kDisabledBorder);
    DrawScrollBar(hwnd, s, hdc, layout);
    SelectObject(hdc, old_font);
    EndPaint(hwnd, &ps);
}

void RedrawItems(HWND hwnd, ListState& s, const std::vector<int>& indexes, UINT action) {
    // Draws through GetDC outside WM_PAINT, so a hidden list is skipped entirely.
    if (!IsWindowVisible(hwnd)) return;
    const ListLayout layout = LayOut(hwnd, s);
    HDC hdc = GetDC(hwnd);
    if (hdc == nullptr) return;
    HDC memory = CreateCompatibleDC(hdc);
    // At least 1 by 1 so the bitmap is always given a positive size.
    const int w = std::max<LONG>(1, layout.client.right);
    const int h = std::max<LONG>(1, layout.client.bottom);
    HBITMAP bitmap = CreateCompatibleBitmap(hdc, w, h);
    HGDIOBJ old_bitmap = SelectObject(memory, bitmap);
    HGDIOBJ old_font = SelectObject(memory, EffectiveFont(s.font));
    HBRUSH brush = AskParentColors(hwnd, memory, WM_CTLCOLORLISTBOX);
    if (brush == nullptr) brush = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    for (int index : indexes) {
        // Items above the top or past the end are skipped; items below the area drop out at the
        // intersection test.
        if (index < s.top || index >= static_cast<int>(s.items.size())) continue;
        RECT rc = ItemRect(layout, s, index);
        RECT visible{};
        if (!IntersectRect(&visible, &rc, &layout.items)) continue;
        // Each row's background is refilled first because DrawItem fills only the selected face;
        // without it a row losing its selection would keep the old fill.
        FillBackground(hwnd, memory, rc, brush);
        DrawItem(hwnd, s, memory, layout, index, action);
        // Only the visible part of the row is copied, so a partly shown last row never covers the
        // border.
        BitBlt(hdc, visible.left, visible.top, visible.right - visible.left, visible.bottom - visible.top, memory,
               visible.left, visible.top, SRCCOPY);
    }
    SelectObject(memory, old_font);
    SelectObject(memory, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(hwnd, hdc);
}

}  // namespace lumiro::controls
