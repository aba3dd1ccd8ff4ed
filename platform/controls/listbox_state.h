// A list box's items, selection, scroll position and geometry, shared by its message handling
// (listbox.cpp) and its drawing (listbox_paint.cpp).
#pragma once

#include <string>
#include <vector>

#include "platform/core/types.h"
#include "platform/gdi/gdi_types.h"

namespace lumiro::controls {

struct ListItem {
    std::wstring text;
    ULONG_PTR data = 0;
};

struct ListState {
    std::vector<ListItem> items;
    HFONT font = nullptr;
    int selected = -1;  // LB_ERR when nothing is selected
    int caret = 0;      // the item with the focus
    int top = 0;        // first item shown
    int item_height = 16;
    bool focused = false;
    bool tracking = false;    // a press in the items is being followed
    bool thumb_drag = false;  // the scroll bar's thumb is being dragged
    int thumb_grab = 0;       // where in the thumb it was grabbed
    int wheel_rest = 0;       // wheel distance short of a notch (fine-grained wheels and touchpads)
};

// Where things are, from the window's size, style and state.
struct ListLayout {
    RECT client{};
    RECT items{};    // the item area: inside the border, left of the scroll bar
    RECT bar{};      // the scroll bar; empty when it is not shown
    RECT up{}, down{}, track{}, thumb{};
    int full_rows = 1;  // rows that fit wholly
    int max_top = 0;
};

ListLayout LayOut(HWND hwnd, const ListState& s);
RECT ItemRect(const ListLayout& layout, const ListState& s, int index);
// Paints the whole list (WM_PAINT), or draws the given items at once with `action` (ODA_SELECT
// or ODA_FOCUS) when only their state changed.
void PaintList(HWND hwnd, ListState& s);
void RedrawItems(HWND hwnd, ListState& s, const std::vector<int>& indexes, UINT action);

}  // namespace lumiro::controls
