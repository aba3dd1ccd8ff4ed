// The "ListBox" class: single selection, strings or owner-drawn fixed-height items
// (WM_MEASUREITEM once at creation, WM_DRAWITEM per item), LBN_SELCHANGE and LBN_DBLCLK for
// LBS_NOTIFY lists, keyboard and mouse-wheel scrolling and a vertical scroll bar whose thumb drags.
#include <algorithm>
#include <cstring>
#include <cwctype>

#include "platform/controls/control_base.h"
#include "platform/controls/control_types.h"
#include "platform/controls/controls.h"
#include "platform/controls/listbox_state.h"
#include "platform/core/input.h"
#include "platform/core/paint.h"
#include "platform/core/win_event.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/gdi/gdi.h"

namespace lumiro::controls {
namespace {

constexpr int WHEEL_ROWS = 3;  // rows a wheel notch scrolls

StateMap<ListState>& States() {
    // Allocated once and never deleted, so no destructor runs for the map at program exit.
    static auto* states = new StateMap<ListState>();
    return *states;
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
bool OwnerDrawn(HWND hwnd) { return (StyleOf(hwnd) & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
// Plain lists always keep strings; owner-drawn ones only with LBS_HASSTRINGS. Otherwise the lparam
// of LB_ADDSTRING is stored as item data instead.
bool KeepsStrings(HWND hwnd) { return !OwnerDrawn(hwnd) || (StyleOf(hwnd) & LBS_HASSTRINGS) != 0; }
int Count(const ListState& s) { return static_cast<int>(s.items.size()); }

int FontHeight(HFONT font) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, EffectiveFont(font));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    DeleteDC(dc);
    // 13 is used when the metrics report no positive height.
    return tm.tmHeight > 0 ? tm.tmHeight : 13;
}

bool LessIgnoringCase(const std::wstring& a, const std::wstring& b) {
    // Compares character by character after towlower, and a prefix sorts first: "ab" is less than
    // "AbC", and "ABC" and "abc" are neither less than the other.
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](wchar_t x, wchar_t y) {
        return std::towlower(static_cast<wint_t>(x)) < std::towlower(static_cast<wint_t>(y));
    });
}

void ScrollTo(HWND hwnd, ListState& s, int top) {
    // Clamped into 0..max_top; when the clamped top is unchanged nothing is invalidated.
    const int clamped = std::clamp(top, 0, LayOut(hwnd, s).max_top);
    if (clamped == s.top) return;
    s.top = clamped;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void EnsureVisible(HWND hwnd, ListState& s, int index) {
    if (index < 0) return;
    const ListLayout layout = LayOut(hwnd, s);
    if (index < s.top) ScrollTo(hwnd, s, index);
    // Example: top 10, 5 full rows, index 17 gives top 13, so item 17 becomes the last full row.
    if (index >= s.top + layout.full_rows) ScrollTo(hwnd, s, index - layout.full_rows + 1);
}

// Moves the selection (and the focus item) to `index`; the items whose look changed are drawn
// again at once with ODA_SELECT, or all of them on the next paint when the list scrolled.
void Select(HWND hwnd, ListState& s, int index, bool notify) {
    // An index below -1 or past the end is ignored, -1 clears the selection, and LBS_NOSEL lists
    // never select.
    if (index < -1 || index >= Count(s) || (StyleOf(hwnd) & LBS_NOSEL) != 0) return;
    if (index == s.selected) return;
    const int old = s.selected;
    const int old_top = s.top;
    s.selected = index;
    // The caret keeps the last real index, so clearing the selection leaves the focus item where
    // it was.
    if (index >= 0) s.caret = index;
    EnsureVisible(hwnd, s, index);
    // When EnsureVisible scrolled, ScrollTo has already invalidated everything, so the per-item
    // redraw is skipped.
    if (s.top == old_top) RedrawItems(hwnd, s, {old, index}, ODA_SELECT);
    // Accessibility child ids are 1-based with 0 meaning the list itself, so index -1 reports the
    // list.
    NotifyWinEvent(EVENT_OBJECT_SELECTION, hwnd, OBJID_CLIENT, index + 1);
    if (s.focused && index >= 0) NotifyWinEvent(EVENT_OBJECT_FOCUS, hwnd, OBJID_CLIENT, index + 1);
    if (notify && (StyleOf(hwnd) & LBS_NOTIFY) != 0) NotifyParent(hwnd, LBN_SELCHANGE);
}

// The item at a point. The border lies inside the client area here (on Windows it is outside),
// so a point on it counts as the row next to it: a press posted at (0, 0) means the first row.
int ItemAt(HWND hwnd, const ListState& s, POINT pt, bool* outside) {
    const ListLayout layout = LayOut(hwnd, s);
    // At least 1, so the division below cannot be by zero.
    const int ih = std::max(1, s.item_height);
    const bool in_client = PtInRect(&layout.client, pt) != FALSE;
    if (in_client && pt.y < layout.items.top) pt.y = layout.items.top;
    if (in_client && pt.x < layout.items.left) pt.x = layout.items.left;
    // Row -1 is only possible for points outside the client area, since client points were moved
    // onto the items rectangle above.
    const int row = pt.y < layout.items.top ? -1 : (pt.y - layout.items.top) / ih;
    const int index = s.top + row;
    *outside = PtInRect(&layout.items, pt) == FALSE || index >= Count(s) || row < 0;
    // The returned index is always in range: in the example it becomes 2, and an empty list
    // returns 0 with outside set.
    return std::clamp(index, 0, std::max(0, Count(s) - 1));
}

POINT PointOf(LPARAM lparam) {
    // The short casts sign-extend, so points left of or above the window come out negative while
    // the mouse is captured.
    return POINT{static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lparam))),
                 static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lparam)))};
}

// A press in the scroll bar: arrows step one row, the track pages, the thumb starts a drag.
void PressScrollBar(HWND hwnd, ListState& s, const ListLayout& layout, POINT pt, bool really_down) {
    // With nothing to scroll, a press anywhere in the bar does nothing.
    if (layout.max_top == 0) return;
    if (PtInRect(&layout.up, pt)) {
        ScrollTo(hwnd, s, s.top - 1);
    } else if (PtInRect(&layout.down, pt)) {
        ScrollTo(hwnd, s, s.top + 1);
    } else if (PtInRect(&layout.thumb, pt)) {
        // A posted press with no button down does not start a drag, since a drag needs the
        // capture.
        if (!really_down) return;
        s.thumb_drag = true;
        // Remembers where in the thumb it was grabbed, so the thumb does not jump to put its top
        // under the pointer.
        s.thumb_grab = pt.y - layout.thumb.top;
        SetCapture(hwnd);
        InvalidateRect(hwnd, nullptr, FALSE);
    } else if (pt.y < layout.thumb.top) {
        // The track above the thumb pages up by one full screen of rows; below it, down.
        ScrollTo(hwnd, s, s.top - layout.full_rows);
    } else {
        ScrollTo(hwnd, s, s.top + layout.full_rows);
    }
}

void DragThumb(HWND hwnd, ListState& s, POINT pt) {
    const ListLayout layout = LayOut(hwnd, s);
    const int track = layout.track.bottom - layout.track.top;
    const int thumb = layout.thumb.bottom - layout.thumb.top;
    if (track <= thumb || layout.max_top == 0) return;
    const int offset = pt.y - s.thumb_grab - layout.track.top;
    // Maps the thumb's top in the track linearly onto 0..max_top, rounding to nearest: track 100,
    // thumb 20, max_top 40 and offset 30 give (1200 + 40) / 80 = 15. ScrollTo clamps offsets
    // outside the track.
    ScrollTo(hwnd, s, (offset * layout.max_top + (track - thumb) / 2) / (track - thumb));
}

LRESULT OnMouse(HWND hwnd, ListState& s, UINT msg, WPARAM wparam, LPARAM lparam) {
    const POINT pt = PointOf(lparam);
    const ListLayout layout = LayOut(hwnd, s);
    bool outside = false;
    switch (msg) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            // Focus is taken before selecting, so the focus events below are sent with the list
            // already focused.
            if (!s.focused) SetFocus(hwnd);
            if (!IsRectEmpty(&layout.bar) && PtInRect(&layout.bar, pt)) {
                PressScrollBar(hwnd, s, layout, pt, (wparam & MK_LBUTTON) != 0);
                return 0;
            }
            const int index = ItemAt(hwnd, s, pt, &outside);
            // A press below the last item or outside the items selects nothing and takes no
            // capture.
            if (outside) return 0;
            Select(hwnd, s, index, true);
            if (msg == WM_LBUTTONDBLCLK && (StyleOf(hwnd) & LBS_NOTIFY) != 0) NotifyParent(hwnd, LBN_DBLCLK);
            // A press that a program posts (no button really down) selects without a capture,
            // which would otherwise hold every later mouse message.
            if (msg == WM_LBUTTONDOWN && (wparam & MK_LBUTTON) != 0) {
                s.tracking = true;
                SetCapture(hwnd);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            // Moves only matter during a press this list captured; hovering does nothing.
            if (GetCapture() != hwnd) return 0;
            if (s.thumb_drag) {
                DragThumb(hwnd, s, pt);
            } else if (s.tracking && Count(s) > 0) {
                // Dragging above or below the items scrolls one row per move message, then selects
                // the row under the pointer, clamped into the list.
                if (pt.y < layout.items.top) ScrollTo(hwnd, s, s.top - 1);
                if (pt.y >= layout.items.bottom) ScrollTo(hwnd, s, s.top + 1);
                Select(hwnd, s, ItemAt(hwnd, s, pt, &outside), true);
            }
            return 0;
        case WM_LBUTTONUP:
            if (s.tracking || s.thumb_drag) {
                // Read before the flags are cleared below.
                const bool redraw = s.thumb_drag;
                s.tracking = s.thumb_drag = false;
                if (GetCapture() == hwnd) ReleaseCapture();
                if (redraw) InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        default:
            return 0;
    }
}

bool OnKeyDown(HWND hwnd, ListState& s, UINT vk) {
    // With no items the key is not handled and goes to DefWindowProcW.
    if (Count(s) == 0) return false;
    const int page = LayOut(hwnd, s).full_rows;
    // With no selection the keys start from the focus item.
    const int from = s.selected >= 0 ? s.selected : s.caret;
    int to = from;
    switch (vk) {
        case VK_UP: to = from - 1; break;
        // Down with no selection selects the focus item itself instead of the one after it.
        case VK_DOWN: to = s.selected < 0 ? s.caret : from + 1; break;
        // Paging moves one row less than a screen: with 5 full rows, Page Up from 10 goes to 6.
        case VK_PRIOR: to = from - page + 1; break;
        case VK_NEXT: to = from + page - 1; break;
        case VK_HOME: to = 0; break;
        case VK_END: to = Count(s) - 1; break;
        default: return false;
    }
    // Clamped, so Up on the first item or Page Down near the end stays in the list.
    Select(hwnd, s, std::clamp(to, 0, Count(s) - 1), true);
    return true;
}

// Messages that change or read the items.
LRESULT OnListMessage(HWND hwnd, ListState& s, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Read as signed so a wparam of -1 stays -1.
    const auto index = static_cast<int>(static_cast<INT_PTR>(wparam));
    const bool valid = index >= 0 && index < Count(s);
    switch (msg) {
        case LB_ADDSTRING:
        case LB_INSERTSTRING: {
            ListItem item;
            if (KeepsStrings(hwnd)) {
                // A null string pointer is stored as an empty string.
                item.text = lparam != 0 ? reinterpret_cast<LPCWSTR>(lparam) : L"";
            } else {
                item.data = static_cast<ULONG_PTR>(lparam);
            }
            int at = Count(s);
            // LB_INSERTSTRING with -1 appends; an index equal to the count also appends, and one
            // past it fails.
            if (msg == LB_INSERTSTRING && index >= 0) {
                if (index > Count(s)) return LB_ERR;
                at = index;
            } else if (msg == LB_ADDSTRING && (StyleOf(hwnd) & LBS_SORT) != 0 && KeepsStrings(hwnd)) {
                // upper_bound puts a new string after all equal ones, so duplicates stay in the
                // order they were added.
                at = static_cast<int>(std::upper_bound(s.items.begin(), s.items.end(), item,
                                                       [](const ListItem& a, const ListItem& b) {
                                                           return LessIgnoringCase(a.text, b.text);
                                                       }) -
                                      s.items.begin());
            }
            s.items.insert(s.items.begin() + at, std::move(item));
            // Keeps the selection on the same item once later ones shift down.
            if (s.selected >= at) ++s.selected;
            InvalidateRect(hwnd, nullptr, FALSE);
            NotifyWinEvent(EVENT_OBJECT_REORDER, hwnd, OBJID_CLIENT, CHILDID_SELF);
            return at;
        }
        case LB_DELETESTRING:
            if (!valid) return LB_ERR;
            s.items.erase(s.items.begin() + index);
            // Deleting the selected item clears the selection; deleting one before it shifts the
            // index down.
            if (s.selected == index) s.selected = -1;
            if (s.selected > index) --s.selected;
            s.caret = std::clamp(s.caret, 0, std::max(0, Count(s) - 1));
            // Caret and top are pulled back into range for the shorter list.
            s.top = std::clamp(s.top, 0, LayOut(hwnd, s).max_top);
            InvalidateRect(hwnd, nullptr, FALSE);
            NotifyWinEvent(EVENT_OBJECT_REORDER, hwnd, OBJID_CLIENT, CHILDID_SELF);
            // Returns how many items remain.
            return Count(s);
        case LB_RESETCONTENT:
            s.items.clear();
            s.selected = -1;
            s.caret = s.top = 0;
            InvalidateRect(hwnd, nullptr, FALSE);
            NotifyWinEvent(EVENT_OBJECT_REORDER, hwnd, OBJID_CLIENT, CHILDID_SELF);
            return 0;
        case LB_SETCURSEL:
            if (index == -1) {
                Select(hwnd, s, -1, false);
                return LB_ERR;  // as on Windows, even though nothing failed
            }
            if (!valid) return LB_ERR;
            Select(hwnd, s, index, false);
            return index;
        case LB_GETCURSEL:
            return s.selected;
        case LB_GETSEL:
            return valid ? (index == s.selected ? 1 : 0) : LB_ERR;
        case LB_GETCOUNT:
            return Count(s);
        case LB_GETTEXT:
            if (!valid || lparam == 0) return LB_ERR;
            if (!KeepsStrings(hwnd)) {
                // Lists without strings copy the item's data value into the buffer instead of
                // text.
                std::memcpy(reinterpret_cast<void*>(lparam), &s.items[index].data, sizeof(ULONG_PTR));
                return sizeof(ULONG_PTR);
            }
            // Copies the terminator too, while the returned length excludes it.
            std::memcpy(reinterpret_cast<WCHAR*>(lparam), s.items[index].text.c_str(),
                        (s.items[index].text.size() + 1) * sizeof(WCHAR));
            return static_cast<LRESULT>(s.items[index].text.size());
        case LB_GETTEXTLEN:
            if (!valid) return LB_ERR;
            return KeepsStrings(hwnd) ? static_cast<LRESULT>(s.items[index].text.size()) : sizeof(ULONG_PTR);
        case LB_GETITEMDATA:
            return valid ? static_cast<LRESULT>(s.items[index].data) : LB_ERR;
        case LB_SETITEMDATA:
            if (!valid) return LB_ERR;
            s.items[index].data = static_cast<ULONG_PTR>(lparam);
            return LB_OKAY;
        case LB_GETTOPINDEX:
            return s.top;
        case LB_SETTOPINDEX:
            if (!valid) return LB_ERR;
            // ScrollTo clamps, so an index near the end scrolls only as far as max_top.
            ScrollTo(hwnd, s, index);
            return LB_OKAY;
        case LB_GETITEMHEIGHT:
            return s.item_height;
        case LB_SETITEMHEIGHT:
            // Only a low word of 1..255 is accepted as the height.
            if (LOWORD(static_cast<DWORD_PTR>(lparam)) == 0 || LOWORD(static_cast<DWORD_PTR>(lparam)) > 255) return LB_ERR;
            s.item_height = LOWORD(static_cast<DWORD_PTR>(lparam));
            s.top = std::clamp(s.top, 0, LayOut(hwnd, s).max_top);
            InvalidateRect(hwnd, nullptr, FALSE);
            return LB_OKAY;
        case LB_GETITEMRECT:
            if (lparam == 0 || !valid) return LB_ERR;
            *reinterpret_cast<RECT*>(lparam) = ItemRect(LayOut(hwnd, s), s, index);
            return LB_OKAY;
        case LB_ITEMFROMPOINT: {
            bool outside = false;
            const int at = ItemAt(hwnd, s, PointOf(lparam), &outside);
            // Low word is the clamped index, high word 1 when the point is not on an item.
            return MAKELONG(static_cast<WORD>(at), outside ? 1 : 0);
        }
        case LB_FINDSTRINGEXACT: {
            if (lparam == 0 || Count(s) == 0) return LB_ERR;
            const std::wstring wanted = reinterpret_cast<LPCWSTR>(lparam);
            // The search starts after wparam and wraps; an out-of-range wparam starts at 0. With 4
            // items and wparam 2 it checks 3, 0, 1, 2.
            const int start = index < 0 || index >= Count(s) ? 0 : index + 1;
            for (int k = 0; k < Count(s); ++k) {
                const int i = (start + k) % Count(s);
                const std::wstring& t = s.items[i].text;
                // Equal when neither is less, which makes the match case-insensitive.
                if (!LessIgnoringCase(t, wanted) && !LessIgnoringCase(wanted, t)) return i;
            }
            return LB_ERR;
        }
        default:
            return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

LRESULT CALLBACK ListBoxProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    ListState* s = States().Track(hwnd, msg);
    // Without state for this window the message gets default handling.
    if (s == nullptr) return DefWindowProcW(hwnd, msg, wparam, lparam);
    switch (msg) {
        case WM_NCCREATE:
            // Set before WM_CREATE so an owner-drawn fixed list offers it as the default in
            // WM_MEASUREITEM.
            s->item_height = FontHeight(nullptr) + 2;
            break;
        case WM_CREATE:
            if ((StyleOf(hwnd) & LBS_OWNERDRAWFIXED) != 0) {
                // The parent chooses the item height once, before any item exists.
                MEASUREITEMSTRUCT mis{ODT_LISTBOX, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, 0,
                                      static_cast<UINT>(s->item_height), 0};
                RECT rc{};
                GetClientRect(hwnd, &rc);
                // The width is the client width, never negative.
                mis.itemWidth = static_cast<UINT>(std::max<LONG>(0, rc.right));
                SendMessageW(GetParent(hwnd), WM_MEASUREITEM, mis.CtlID, reinterpret_cast<LPARAM>(&mis));
                // The parent's answer is kept only within 1..255, the same range LB_SETITEMHEIGHT
                // accepts.
                if (mis.itemHeight > 0 && mis.itemHeight < 256) s->item_height = static_cast<int>(mis.itemHeight);
            }
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            return OnMouse(hwnd, *s, msg, wparam, lparam);
        case WM_CAPTURECHANGED:
            // Losing the capture to another window ends any item or thumb drag.
            if (reinterpret_cast<HWND>(lparam) != hwnd && (s->tracking || s->thumb_drag)) {
                s->tracking = s->thumb_drag = false;
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_MOUSEWHEEL: {
            // Three rows a notch; what falls short of a notch is kept for the next turn, and a turn
            // against the last one starts afresh.
            const int delta = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(wparam)));
            // Example: two turns of 60 add to 120, one notch, scrolling up 3 rows. A rest of 60
            // followed by -120 resets to 0, then scrolls down 3.
            if ((delta > 0) != (s->wheel_rest > 0)) s->wheel_rest = 0;
            s->wheel_rest += delta;
            const int notches = s->wheel_rest / WHEEL_DELTA;
            s->wheel_rest -= notches * WHEEL_DELTA;
            ScrollTo(hwnd, *s, s->top - notches * WHEEL_ROWS);
            return 0;
        }
        case WM_KEYDOWN:
            if (OnKeyDown(hwnd, *s, static_cast<UINT>(wparam))) return 0;
            break;
        case WM_GETDLGCODE:
            // Arrows and characters are asked for, so a dialog does not use them for moving
            // between controls.
            return DLGC_WANTARROWS | DLGC_WANTCHARS;
        case WM_SETFOCUS:
            s->focused = true;
            // With no items there is no focus item to redraw, so the whole list is repainted.
            if (Count(*s) == 0) {
                InvalidateRect(hwnd, nullptr, FALSE);
            } else {
                RedrawItems(hwnd, *s, {s->caret}, ODA_FOCUS);
            }
            if ((StyleOf(hwnd) & LBS_NOTIFY) != 0) NotifyParent(hwnd, LBN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            s->focused = false;
            if (Count(*s) == 0) {
                InvalidateRect(hwnd, nullptr, FALSE);
            } else {
                RedrawItems(hwnd, *s, {s->caret}, ODA_FOCUS);
            }
            if ((StyleOf(hwnd) & LBS_NOTIFY) != 0) NotifyParent(hwnd, LBN_KILLFOCUS);
            return 0;
        case WM_SETFONT:
            s->font = reinterpret_cast<HFONT>(wparam);
            // Owner-drawn lists keep the height they were given.
            if (!OwnerDrawn(hwnd)) s->item_height = FontHeight(s->font) + 2;
            // The low word of lparam asks for an immediate repaint with erase.
            if (LOWORD(static_cast<DWORD_PTR>(lparam)) != 0) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s->font);
        case WM_SIZE:
            // A new size can change max_top, so top is pulled back into range.
            s->top = std::clamp(s->top, 0, LayOut(hwnd, *s).max_top);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_ERASEBKGND:
            // Reports the background as erased, leaving all drawing to WM_PAINT.
            return 1;
        case WM_PAINT:
            PaintList(hwnd, *s);
            return 0;
        default:
            // LB_ messages in this range go to OnListMessage; any it does not handle fall to
            // DefWindowProcW there.
            if (msg >= LB_ADDSTRING && msg <= LB_ITEMFROMPOINT) return OnListMessage(hwnd, *s, msg, wparam, lparam);
            break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

// The list box window procedure, exposed through this function.
WNDPROC ListBoxWindowProc() { return ListBoxProc; }

}  // namespace lumiro::controls
