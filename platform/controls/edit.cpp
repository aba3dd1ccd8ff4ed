// The "Edit" class, single line: typing, caret and selection by keys and mouse, read-only text,
// horizontal auto-scroll that keeps the caret in view, a border, and the parent's colours
// (WM_CTLCOLOREDIT, or WM_CTLCOLORSTATIC when read-only or disabled, as on Windows).
#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <string>

#include "platform/controls/control_base.h"
#include "platform/controls/control_types.h"
#include "platform/controls/controls.h"
#include "platform/controls/edit_text.h"
#include "platform/controls/theme.h"
#include "platform/core/input.h"
#include "platform/core/paint.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/gdi/gdi.h"

namespace lumiro::controls {
namespace {

// The text limit used until EM_LIMITTEXT changes it; it is passed to every ReplaceSelection.
constexpr size_t EDIT_DEFAULT_LIMIT = 30000;

// One instance exists per edit window, owned by States() from WM_NCCREATE to WM_NCDESTROY. The
// text object also holds the caret and the selection.
struct EditState {
    EditText text;
    HFONT font = nullptr;
    int scroll = 0;  // pixels of text hidden to the left of the text area
    // EM_LIMITTEXT with 0 sets this to 0x7FFFFFFE.
    size_t limit = EDIT_DEFAULT_LIMIT;
    bool focused = false;
    // Set by a button press that takes the capture, and cleared on button up or when another
    // window takes the capture.
    bool dragging = false;
    // Only edits made by the user set this; WM_SETTEXT and EM_SETMODIFY clear it, and
    // EM_REPLACESEL leaves it unchanged.
    bool modified = false;
};

StateMap<EditState>& States() {
    // The map is allocated once and never freed, so static destruction does not tear it down.
    static auto* states = new StateMap<EditState>();
    return *states;
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }
// Either style gives the same one-pixel frame; TextArea and Paint both use this test.
bool HasBorder(HWND hwnd) {
    return (StyleOf(hwnd) & WS_BORDER) != 0 || (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_CLIENTEDGE) != 0;
}

// The rectangle the text scrolls in: inside the border and the margins.
RECT TextArea(HWND hwnd) {
    RECT rc{};
    GetClientRect(hwnd, &rc);
    // Example: with a border, a client area 100 wide becomes left = 1 + kEditMargin and right = 99
    // - kEditMargin. The std::max calls keep a very narrow control at zero width rather than
    // negative.
    const int inset = (HasBorder(hwnd) ? 1 : 0) + theme::kEditMargin;
    rc.left += inset;
    rc.right = std::max(rc.left, rc.right - inset);
    if (HasBorder(hwnd)) {
        rc.top += 1;
        rc.bottom = std::max(rc.top, rc.bottom - 1);
    }
    return rc;
}

std::wstring Shown(HWND hwnd, const EditState* s) {
    // In password mode one fixed mask character stands for each character, so widths, hit tests
    // and drawing all work on the masked string and never on the real text.
    if ((StyleOf(hwnd) & ES_PASSWORD) != 0) return std::wstring(s->text.Text().size(), L'\x25CF');
    return s->text.Text();
}

// Measures text with the control's font, without touching the window's pixels.
class Measure {
public:
    // The shown text is copied here, so a Measure must be built again after the text changes. The
    // screen-compatible DC keeps measuring off the window.
    Measure(HWND hwnd, const EditState* s) : m_strText(Shown(hwnd, s)) {
        m_hDC = CreateCompatibleDC(nullptr);
        m_hOld = SelectObject(m_hDC, EffectiveFont(s->font));
    }
    ~Measure() {
        SelectObject(m_hDC, m_hOld);
        DeleteDC(m_hDC);
    }
    Measure(const Measure&) = delete;
    Measure& operator=(const Measure&) = delete;
    int X(size_t position) const {
        SIZE size{0, 0};
        // Position 0 skips the GDI call and measures 0.
        if (position > 0) GetTextExtentPoint32W(m_hDC, m_strText.c_str(), static_cast<int>(position), &size);
        return size.cx;
    }
    // The position whose boundary lies nearest to x (text coordinates).
    size_t Hit(int x) const {
        size_t best = 0;
        int best_distance = std::abs(x);
        for (size_t i = 1; i <= m_strText.size(); ++i) {
            const int d = std::abs(X(i) - x);
            if (d < best_distance) {
                best_distance = d;
                best = i;
            }
        }
        return best;
    }

private:
    std::wstring m_strText;
    HDC m_hDC = nullptr;
    HGDIOBJ m_hOld = nullptr;
};

// Where the text starts in the text area: the alignment when it fits, the scroll otherwise.
int TextOrigin(HWND hwnd, const EditState* s, const Measure& m) {
    const RECT area = TextArea(hwnd);
    const int width = area.right - area.left;
    const int total = m.X(s->text.Text().size());
    // Alignment applies only when the whole text fits and nothing is scrolled. Example: width 100
    // and total 40 give an origin of 30 for centred text and 59 for right-aligned text.
    if (total < width && s->scroll == 0) {
        const DWORD align = StyleOf(hwnd) & (ES_CENTER | ES_RIGHT);
        if (align == ES_CENTER) return (width - total) / 2;
        if (align == ES_RIGHT) return width - total - 1;
    }
    return -s->scroll;
}

void KeepCaretInView(HWND hwnd, EditState* s) {
    const Measure m(hwnd, s);
    const RECT area = TextArea(hwnd);
    const int width = std::max<int>(1, area.right - area.left);
    const int caret = m.X(s->text.Caret());
    const int total = m.X(s->text.Text().size());
    if (total < width) {
        s->scroll = 0;
        return;
    }
    // Example: width 100, total 300, caret 250 and scroll 0. Since 250 > 99, scroll becomes 151,
    // which puts the caret on the last pixel.
    if (caret - s->scroll > width - 1) s->scroll = caret - width + 1;
    // When the caret is left of the view, the view jumps back so that the caret sits a third of
    // the width in: with scroll 151 and caret 20, max(0, 20 - 33) = 0.
    if (caret < s->scroll) s->scroll = std::max(0, caret - width / 3);
    // The upper bound total - width + 1 leaves one pixel at the end for the caret after the last
    // character.
    s->scroll = std::clamp(s->scroll, 0, std::max(0, total - width + 1));
}

// After the text changed: the window keeps the same text (WM_GETTEXT reads it), the view follows
// the caret, the parent hears of it.
void TextChanged(HWND hwnd, EditState* s, bool by_user) {
    // Calling DefWindowProcW directly stores the text as the window text without going back
    // through EditProc's WM_SETTEXT, which would reset the scroll and the modified flag.
    DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s->text.Text().c_str()));
    if (by_user) s->modified = true;
    KeepCaretInView(hwnd, s);
    InvalidateRect(hwnd, nullptr, FALSE);
    // EN_UPDATE is sent before EN_CHANGE, and both go out after the redraw is only requested. A
    // parent that reacts may send messages back into this control.
    NotifyParent(hwnd, EN_UPDATE);
    NotifyParent(hwnd, EN_CHANGE);
}

void SelectionMoved(HWND hwnd, EditState* s) {
    KeepCaretInView(hwnd, s);
    InvalidateRect(hwnd, nullptr, FALSE);
}

// Typed text within the width when the control does not scroll.
bool FitsWithoutScrolling(HWND hwnd, const EditState* s, const EditText& candidate) {
    // Auto-scrolling controls accept any width; others reject text wider than the text area.
    if ((StyleOf(hwnd) & ES_AUTOHSCROLL) != 0) return true;
    // A scratch state measures the candidate with this control's font without changing the real
    // state.
    EditState probe;
    probe.font = s->font;
    probe.text = candidate;
    const Measure m(hwnd, &probe);
    const RECT area = TextArea(hwnd);
    return m.X(candidate.Text().size()) <= area.right - area.left;
}

void OnChar(HWND hwnd, EditState* s, WCHAR ch) {
    const DWORD style = StyleOf(hwnd);
    // Ctrl+A selects everything even in a read-only control.
    if (ch == 1) {  // Ctrl+A
        s->text.SetSelection(0, -1);
        SelectionMoved(hwnd, s);
        return;
    }
    if ((style & ES_READONLY) != 0) return;
    // Edits are made on a copy, so a refused keystroke leaves the real text, caret and selection
    // untouched.
    EditText next = s->text;
    bool changed = false;
    if (ch == 8) {
        changed = next.DeleteBackward();
    } else if (ch >= 0x20 && ch != 0x7F) {
        // Non-digits are dropped silently under ES_NUMBER, with no EN_MAXTEXT.
        if ((style & ES_NUMBER) != 0 && (ch < L'0' || ch > L'9')) return;
        if ((style & ES_UPPERCASE) != 0) ch = static_cast<WCHAR>(std::towupper(static_cast<wint_t>(ch)));
        if ((style & ES_LOWERCASE) != 0) ch = static_cast<WCHAR>(std::towlower(static_cast<wint_t>(ch)));
        changed = next.ReplaceSelection(std::wstring(1, ch), s->limit);
        // A refused replacement notifies here, then returns at the changed check.
        if (!changed) NotifyParent(hwnd, EN_MAXTEXT);
    }
    if (!changed) return;
    // Text that no longer fits a non-scrolling control is also reported as EN_MAXTEXT and dropped.
    if (!FitsWithoutScrolling(hwnd, s, next)) {
        NotifyParent(hwnd, EN_MAXTEXT);
        return;
    }
    s->text = next;
    TextChanged(hwnd, s, true);
}

bool OnKeyDown(HWND hwnd, EditState* s, UINT vk) {
    // The high bit of GetKeyState makes the value negative while Shift is held; Shift extends the
    // selection instead of collapsing it.
    const bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
    switch (vk) {
        case VK_LEFT: s->text.Move(EditText::Motion::Left, shift); break;
        case VK_RIGHT: s->text.Move(EditText::Motion::Right, shift); break;
        case VK_HOME: s->text.Move(EditText::Motion::Home, shift); break;
        case VK_END: s->text.Move(EditText::Motion::End, shift); break;
        case VK_DELETE:
            if ((StyleOf(hwnd) & ES_READONLY) == 0 && s->text.DeleteForward()) {
                TextChanged(hwnd, s, true);
                return true;
            }
            // Delete is consumed even when nothing is deleted or the control is read-only, so it
            // never reaches DefWindowProcW.
            return true;
        // Other keys return false, so EditProc passes them to DefWindowProcW.
        default: return false;
    }
    SelectionMoved(hwnd, s);
    return true;
}

size_t HitPosition(HWND hwnd, const EditState* s, int x) {
    const Measure m(hwnd, s);
    // Converts a client x to text coordinates: the text area's left edge and the alignment or
    // scroll origin are both taken off.
    return m.Hit(x - TextArea(hwnd).left - TextOrigin(hwnd, s, m));
}

// Words end only at spaces. Example: in "ab cd", position 3 selects 3 to 5 ("cd"), and position 2,
// on the space, selects 0 to 2 ("ab").
void SelectWordAt(EditState* s, size_t position) {
    const std::wstring& t = s->text.Text();
    size_t start = std::min(position, t.size());
    size_t end = start;
    while (start > 0 && t[start - 1] != L' ') --start;
    while (end < t.size() && t[end] != L' ') ++end;
    s->text.SetSelection(static_cast<long>(start), static_cast<long>(end));
}

void Paint(HWND hwnd, EditState* s) {
    PAINTSTRUCT ps{};
    HDC hdc = BeginPaint(hwnd, &ps);
    if (hdc == nullptr) return;
    RECT rc{};
    GetClientRect(hwnd, &rc);
    const DWORD style = StyleOf(hwnd);
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    const bool static_colours = (style & ES_READONLY) != 0 || !enabled;
    HGDIOBJ old_font = SelectObject(hdc, EffectiveFont(s->font));
    // Read-only and disabled controls ask with WM_CTLCOLORSTATIC, so parents colour them like
    // statics.
    HBRUSH brush = AskParentColors(hwnd, hdc, static_colours ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    if (brush == nullptr) brush = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>((static_colours ? COLOR_BTNFACE : COLOR_WINDOW) + 1));
    FillBackground(hwnd, hdc, rc, brush);
    if (HasBorder(hwnd)) {
        const COLORREF border = !enabled ? theme::kDisabledBorder
                                : (s->focused && (style & ES_READONLY) == 0) ? theme::kEditFocusBorder
                                                                             : theme::kEditBorder;
        DrawFrame(hdc, rc, border);
    }
    if (!enabled) SetTextColor(hdc, GetSysColor(COLOR_GRAYTEXT));

    // The text is drawn in a memory DC the size of the text area, so that scrolled text is cut at
    // the margins, then copied in.
    const RECT area = TextArea(hwnd);
    const int w = area.right - area.left;
    const int h = area.bottom - area.top;
    if (w > 0 && h > 0) {
        HDC memory = CreateCompatibleDC(hdc);
        HBITMAP bitmap = CreateCompatibleBitmap(hdc, w, h);
        HGDIOBJ old_bitmap = SelectObject(memory, bitmap);
        // The background already filled, including a see-through one, is copied into the memory DC
        // so that the text is drawn over it.
        BitBlt(memory, 0, 0, w, h, hdc, area.left, area.top, SRCCOPY);
        HGDIOBJ old_memory_font = SelectObject(memory, EffectiveFont(s->font));
        // A new DC starts with default attributes, so the colours and mode the parent set are
        // carried over.
        SetTextColor(memory, GetTextColor(hdc));
        SetBkColor(memory, GetBkColor(hdc));
        SetBkMode(memory, GetBkMode(hdc));

        const Measure m(hwnd, s);
        const std::wstring shown = Shown(hwnd, s);
        TEXTMETRICW tm{};
        GetTextMetricsW(memory, &tm);
        const int line = tm.tmHeight > 0 ? tm.tmHeight : h;
        const int y = (h - line) / 2;
        const int x0 = TextOrigin(hwnd, s, m);
        TextOutW(memory, x0, y, shown.c_str(), static_cast<int>(shown.size()));
        if ((s->focused || (style & ES_NOHIDESEL) != 0) && s->text.HasSelection()) {
            const size_t a = s->text.SelectionStart();
            const size_t b = s->text.SelectionEnd();
            // The selection is filled, then its characters are drawn again in the selection
            // colours at the same offset, which X gives for both passes.
            RECT sel{x0 + m.X(a), y, x0 + m.X(b), y + line};
            FillSolid(memory, sel, theme::kSelectionFace);
            SetTextColor(memory, theme::kSelectionText);
            SetBkMode(memory, TRANSPARENT);
            TextOutW(memory, sel.left, y, shown.c_str() + a, static_cast<int>(b - a));
        }
        if (s->focused) {
            // The caret is clamped to the last column so that it stays visible at the right edge.
            const int cx = std::min(x0 + m.X(s->text.Caret()), w - 1);
            RECT caret{cx, y, cx + 1, y + line};
            FillSolid(memory, caret, enabled ? GetTextColor(hdc) : theme::kDisabledText);
        }
        BitBlt(hdc, area.left, area.top, w, h, memory, 0, 0, SRCCOPY);
        SelectObject(memory, old_memory_font);
        SelectObject(memory, old_bitmap);
        DeleteObject(bitmap);
        DeleteDC(memory);
    }
    SelectObject(hdc, old_font);
    EndPaint(hwnd, &ps);
}

LRESULT OnMouse(HWND hwnd, EditState* s, UINT msg, WPARAM wparam, LPARAM lparam) {
    // Read as a signed short, so positions left of the control, seen while the mouse is captured,
    // stay negative.
    const int x = static_cast<short>(LOWORD(static_cast<DWORD_PTR>(lparam)));
    switch (msg) {
        case WM_LBUTTONDOWN:
            if (!s->focused) {
                // Taking the focus notifies the parent, which may destroy this control: the state
                // is looked up again rather than used through a pointer that may dangle.
                SetFocus(hwnd);
                s = States().Find(hwnd);
                if (s == nullptr) return 0;
            }
            s->text.MoveTo(HitPosition(hwnd, s, x), (wparam & MK_SHIFT) != 0);
            // Capture starts only while the button is really down, so a synthesised press does not
            // begin a drag.
            if ((wparam & MK_LBUTTON) != 0) {
                s->dragging = true;
                SetCapture(hwnd);
            }
            SelectionMoved(hwnd, s);
            return 0;
        case WM_LBUTTONDBLCLK:
            SelectWordAt(s, HitPosition(hwnd, s, x));
            SelectionMoved(hwnd, s);
            return 0;
        case WM_MOUSEMOVE:
            // Both conditions are needed: a drag whose capture was lost no longer extends the
            // selection.
            if (s->dragging && GetCapture() == hwnd) {
                s->text.MoveTo(HitPosition(hwnd, s, x), true);
                SelectionMoved(hwnd, s);
            }
            return 0;
        case WM_LBUTTONUP:
            if (s->dragging) {
                s->dragging = false;
                if (GetCapture() == hwnd) ReleaseCapture();
            }
            return 0;
        default:
            return 0;
    }
}

LRESULT OnEditMessage(HWND hwnd, EditState* s, UINT msg, WPARAM wparam, LPARAM lparam) {
    switch (msg) {
        case EM_SETSEL:
            // The start goes through INT_PTR so that -1 keeps its sign.
            s->text.SetSelection(static_cast<long>(static_cast<INT_PTR>(wparam)), static_cast<long>(lparam));
            SelectionMoved(hwnd, s);
            return 0;
        case EM_GETSEL: {
            const auto start = static_cast<DWORD>(s->text.SelectionStart());
            const auto end = static_cast<DWORD>(s->text.SelectionEnd());
            if (wparam != 0) *reinterpret_cast<DWORD*>(wparam) = start;
            if (lparam != 0) *reinterpret_cast<DWORD*>(lparam) = end;
            // The pointers receive the full positions; the packed result clamps each to 0xFFFF, so
            // a start of 70000 reads back as 0xFFFF in the low word.
            return MAKELONG(static_cast<WORD>(std::min<DWORD>(start, 0xFFFF)), static_cast<WORD>(std::min<DWORD>(end, 0xFFFF)));
        }
        case EM_REPLACESEL:
            if (lparam != 0 && s->text.ReplaceSelection(reinterpret_cast<LPCWSTR>(lparam), s->limit)) {
                TextChanged(hwnd, s, false);
            }
            return 0;
        case EM_SETREADONLY: {
            const DWORD style = StyleOf(hwnd);
            SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG_PTR>(wparam ? style | ES_READONLY : style & ~ES_READONLY));
            // Erasing is requested because the static-colour background differs.
            InvalidateRect(hwnd, nullptr, TRUE);
            return TRUE;
        }
        case EM_LIMITTEXT:
            s->limit = wparam == 0 ? 0x7FFFFFFE : static_cast<size_t>(wparam);
            return 0;
        case EM_GETLIMITTEXT:
            return static_cast<LRESULT>(s->limit);
        case EM_GETMODIFY:
            return s->modified ? TRUE : FALSE;
        case EM_SETMODIFY:
            s->modified = wparam != 0;
            return 0;
        case EM_SCROLLCARET:
            SelectionMoved(hwnd, s);
            return TRUE;
        case EM_GETRECT:
            if (lparam != 0) *reinterpret_cast<RECT*>(lparam) = TextArea(hwnd);
            return 0;
        default:
            // Range members without a case here, such as EM_SETMODIFY's neighbours, go to
            // DefWindowProcW.
            return DefWindowProcW(hwnd, msg, wparam, lparam);
    }
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    // For WM_NCCREATE the new state is returned, and the message still falls through to
    // DefWindowProcW, which stores the creation text read back in WM_CREATE.
    EditState* s = States().Track(hwnd, msg);
    if (s == nullptr) return DefWindowProcW(hwnd, msg, wparam, lparam);
    switch (msg) {
        case WM_CREATE: {
            const int length = GetWindowTextLengthW(hwnd);
            std::wstring text(static_cast<size_t>(length) + 1, L'\0');
            GetWindowTextW(hwnd, text.data(), length + 1);
            text.resize(static_cast<size_t>(length));
            s->text.SetText(text, text.size());
            return 0;
        }
        case WM_SETTEXT: {
            const auto* text = reinterpret_cast<LPCWSTR>(lparam);
            // WM_SETTEXT replaces the text, resets the scroll and the modified flag, and still
            // sends EN_UPDATE and EN_CHANGE through TextChanged.
            s->text.SetText(text != nullptr ? text : L"", static_cast<size_t>(-1));
            s->scroll = 0;
            s->modified = false;
            TextChanged(hwnd, s, false);
            return TRUE;
        }
        case WM_CHAR:
            OnChar(hwnd, s, static_cast<WCHAR>(wparam));
            return 0;
        case WM_KEYDOWN:
            if (OnKeyDown(hwnd, s, static_cast<UINT>(wparam))) return 0;
            break;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_MOUSEMOVE:
        case WM_LBUTTONUP:
            return OnMouse(hwnd, s, msg, wparam, lparam);
        case WM_CAPTURECHANGED:
            // lparam names the window gaining the capture; losing it to another window ends the
            // drag.
            if (reinterpret_cast<HWND>(lparam) != hwnd) s->dragging = false;
            return 0;
        case WM_SETFOCUS:
            s->focused = true;
            InvalidateRect(hwnd, nullptr, FALSE);
            NotifyParent(hwnd, EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            s->focused = false;
            InvalidateRect(hwnd, nullptr, FALSE);
            NotifyParent(hwnd, EN_KILLFOCUS);
            return 0;
        case WM_GETDLGCODE:
            // DLGC_HASSETSEL lets a dialog select the text when tabbing in; arrows and characters
            // are kept from dialog navigation.
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
        case WM_SETFONT:
            // The font is only borrowed: the control never deletes it.
            s->font = reinterpret_cast<HFONT>(wparam);
            KeepCaretInView(hwnd, s);
            if (LOWORD(static_cast<DWORD_PTR>(lparam)) != 0) InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(s->font);
        case WM_SIZE:
            KeepCaretInView(hwnd, s);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_ENABLE:
            InvalidateRect(hwnd, nullptr, TRUE);
            return 0;
        case WM_ERASEBKGND:
            // Paint fills the whole background itself, so erasing here would only flicker.
            return 1;
        case WM_PAINT:
            Paint(hwnd, s);
            return 0;
        default:
            if (msg >= EM_GETSEL && msg <= EM_GETLIMITTEXT) return OnEditMessage(hwnd, s, msg, wparam, lparam);
            break;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

}  // namespace

WNDPROC EditWindowProc() { return EditProc; }

// Exposed for tests: the scroll offset in pixels.
int EditScrollOffset(HWND hwnd) {
    EditState* s = States().Find(hwnd);
    // -1 means the window has no edit state.
    return s != nullptr ? s->scroll : -1;
}

}  // namespace lumiro::controls
