// Roles, names and states of windows for screen readers, from the window table.
#include "platform/a11y/window_facts.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "platform/a11y/painted_texts.h"
#include "platform/controls/control_types.h"
#include "platform/core/input.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/core/window_styles.h"

namespace lumiro::a11y::detail {
namespace {

// Longest window text a reader is given; a longer one is cut (a window's text is ours, but a
// device's fields reach the pages from the network).
constexpr int MAX_NAME_CHARS = 4096;
// The buffer includes the terminator, so a longer class name is cut and then matches none of
// ChildRole's names.
constexpr int MAX_CLASS_CHARS = 64;

// Alerts have their own mutex, apart from the painted-text registry's.
std::mutex g_alertMutex;
std::set<HWND>& Alerts() {
    static auto* alerts = new std::set<HWND>();
    return *alerts;
}

// ASCII-only lowercasing, so a class registered as "Button" or "BUTTON" still matches L"button" in
// ChildRole.
std::wstring ClassOf(HWND hwnd) {
    WCHAR buffer[MAX_CLASS_CHARS] = {};
    const int n = GetClassNameW(hwnd, buffer, MAX_CLASS_CHARS);
    std::wstring name(buffer, static_cast<size_t>(std::max(n, 0)));
    std::transform(name.begin(), name.end(), name.begin(), [](wchar_t c) { return c >= L'A' && c <= L'Z' ? c - L'A' + L'a' : c; });
    return name;
}

// One extra slot for the terminator, so up to MAX_NAME_CHARS characters come back and anything
// longer is cut there.
std::wstring TextOf(HWND hwnd) {
    std::vector<WCHAR> buffer(MAX_NAME_CHARS + 1, 0);
    const int n = InternalGetWindowText(hwnd, buffer.data(), MAX_NAME_CHARS + 1);
    return std::wstring(buffer.data(), static_cast<size_t>(std::max(n, 0)));
}

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)); }

// Walks up the parent chain only while the current window has WS_CHILD; any disabled ancestor
// makes the window disabled. The walk stops at the top-level window and never follows an owner.
bool EffectivelyEnabled(HWND hwnd) {
    for (HWND h = hwnd; h != nullptr; h = (StyleOf(h) & WS_CHILD) != 0 ? GetParent(h) : nullptr) {
        if (!IsWindowEnabled(h)) return false;
    }
    return true;
}

Role ButtonRole(DWORD style) {
    switch (style & BS_TYPEMASK) {
        case BS_GROUPBOX: return Role::Panel;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return Role::CheckBox;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return Role::RadioButton;
        default: return Role::PushButton;
    }
}

// The text-drawing types (SS_LEFT through SS_RIGHT, SS_SIMPLE and SS_LEFTNOWORDWRAP) are labels
// when they hold text. Any other type, or an empty text, is an image.
Role StaticRole(DWORD style, const std::wstring& text) {
    const DWORD type = style & SS_TYPEMASK;
    const bool text_kind = type <= SS_RIGHT || type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP;
    return text_kind && !text.empty() ? Role::Label : Role::Image;
}

// A window that nothing owns and that has a title is the program's frame; an owned one with a
// caption or a modal frame is a dialog; the rest (an untitled popup) are plain windows.
Role TopLevelRole(HWND hwnd, DWORD style, const std::wstring& text) {
    // The order decides the role: an alert mark wins over everything, and a page's name for an
    // untitled popup wins before ownership is looked at.
    if (IsAlert(hwnd)) return Role::Alert;
    // An untitled popup that a page named is a dialog, read by that name.
    if (text.empty() && !WordsOf(hwnd).name.empty()) return Role::Dialog;
    const bool owned = GetWindow(hwnd, GW_OWNER) != nullptr;
    if (!owned) return text.empty() ? Role::Window : Role::Frame;
    if ((style & WS_CAPTION) == WS_CAPTION || (style & DS_MODALFRAME) != 0) return Role::Dialog;
    return Role::Window;
}

// cls arrives lowercased. "#32770" is the dialog class, read here as a panel. A child of any other
// class is Unknown.
Role ChildRole(const std::wstring& cls, DWORD style, const std::wstring& text) {
    if (cls == L"button") return ButtonRole(style);
    if (cls == L"static") return StaticRole(style, text);
    if (cls == L"edit") return Role::Entry;
    if (cls == L"listbox") return Role::List;
    if (cls == L"#32770") return Role::Panel;
    return Role::Unknown;
}

// As Windows names an edit or a list box: after the static just before it, when there is one.
std::wstring LabelBefore(HWND hwnd) {
    // Example: visible children [static "&Name:", edit]. The edit is named "Name:". If anything
    // visible other than a static sits just before it, it gets no name.
    HWND parent = GetParent(hwnd);
    if (parent == nullptr) return {};
    HWND before = nullptr;
    for (HWND child : VisibleChildren(parent)) {
        if (child == hwnd) break;
        before = child;
    }
    if (before == nullptr || ClassOf(before) != L"static") return {};
    return StripMnemonics(TextOf(before), (StyleOf(before) & SS_NOPREFIX) != 0);
}

// EnumWindows callback: collects each handle and returns TRUE to keep enumerating.
BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM out) {
    reinterpret_cast<std::vector<HWND>*>(out)->push_back(hwnd);
    return TRUE;
}

}  // namespace

void MarkAlert(HWND hwnd) {
    std::lock_guard lock(g_alertMutex);
    Alerts().insert(hwnd);
}

void ForgetAlert(HWND hwnd) {
    std::lock_guard lock(g_alertMutex);
    Alerts().erase(hwnd);
}

bool IsAlert(HWND hwnd) {
    std::lock_guard lock(g_alertMutex);
    return Alerts().count(hwnd) != 0;
}

// An '&' is dropped and the character after it is kept, so "&&" gives "&" and "Save &As" gives
// "Save As". A lone trailing '&' is dropped.
std::wstring StripMnemonics(const std::wstring& text, bool keep_prefix_chars) {
    if (keep_prefix_chars) return text;
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'&' && i + 1 < text.size()) ++i;
        else if (text[i] == L'&') continue;
        out.push_back(text[i]);
    }
    return out;
}

// Tests only the child's own WS_VISIBLE bit, not its ancestors'; the order is that of the
// GW_CHILD/GW_HWNDNEXT walk.
std::vector<HWND> VisibleChildren(HWND parent) {
    std::vector<HWND> out;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((StyleOf(child) & WS_VISIBLE) != 0) out.push_back(child);
    }
    return out;
}

// The result is the enumeration order reversed, keeping only visible windows that are not
// minimized.
std::vector<HWND> ShownTopLevels() {
    std::vector<HWND> all;
    EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&all));
    std::vector<HWND> out;
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (IsWindowVisible(*it) && !IsIconic(*it)) out.push_back(*it);
    }
    return out;
}

Facts WindowFacts(HWND hwnd) {
    Facts f;
    // A null or destroyed window yields a default-constructed Facts.
    if (hwnd == nullptr || !IsWindow(hwnd)) return f;
    const DWORD style = StyleOf(hwnd);
    const bool child = (style & WS_CHILD) != 0;
    const std::wstring cls = ClassOf(hwnd);
    const std::wstring text = TextOf(hwnd);
    f.role = child ? ChildRole(cls, style, text) : TopLevelRole(hwnd, style, text);
    // A label whose window was marked by AnnounceTextChanges becomes a notification, so later
    // changes to its text are meant to be spoken.
    if (f.role == Role::Label && AnnouncesTextChanges(hwnd)) f.role = Role::Notification;
    f.visible = (style & WS_VISIBLE) != 0;
    // Showing needs the window and its ancestors visible, and the root not minimized.
    f.showing = IsWindowVisible(hwnd) && !IsIconic(GetAncestor(hwnd, GA_ROOT));
    f.enabled = EffectivelyEnabled(hwnd);
    // Focus and activity are only asked of this thread's windows; a window of another thread is
    // always reported as neither.
    const bool own_thread = GetWindowThreadProcessId(hwnd, nullptr) == GetCurrentThreadId();
    f.focused = own_thread && GetFocus() == hwnd;
    GetWindowRect(hwnd, &f.screen);
    const WindowWords words = WordsOf(hwnd);
    f.description = words.description;
    switch (f.role) {
        case Role::PushButton:
        case Role::CheckBox:
        case Role::RadioButton:
            f.name = StripMnemonics(text, false);
            f.focusable = true;
            f.has_action = true;
            f.is_default = f.role == Role::PushButton && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
            break;
        case Role::Panel:
            // A group box (button class) loses its mnemonic '&'. A dialog panel keeps its text as
            // is, and falls back to DescribeWindow's name when it has none.
            f.name = cls == L"button" ? StripMnemonics(text, false) : text;
            if (f.name.empty()) f.name = words.name;
            break;
        case Role::Label:
        case Role::Notification:
            f.name = StripMnemonics(text, (style & SS_NOPREFIX) != 0);
            f.has_text = true;
            break;
        case Role::Entry:
            f.name = LabelBefore(hwnd);
            f.focusable = true;
            f.read_only = (style & ES_READONLY) != 0;
            f.multi_line = (style & ES_MULTILINE) != 0;
            // A password's characters are never read out.
            f.password = (style & ES_PASSWORD) != 0;
            f.has_text = !f.password;
            break;
        case Role::List:
            f.name = LabelBefore(hwnd);
            f.focusable = true;
            f.has_selection = true;
            break;
        case Role::Frame:
        case Role::Dialog:
        case Role::Alert:
        case Role::Window: {
            f.name = text.empty() ? words.name : text;
            f.active = own_thread && GetActiveWindow() == hwnd;
            HWND owner = GetWindow(hwnd, GW_OWNER);
            // Modal means its owner is disabled while this window has WS_VISIBLE.
            f.modal = owner != nullptr && !IsWindowEnabled(owner) && f.visible;
            break;
        }
        case Role::Image:
        case Role::ListItem:
        case Role::Unknown: break;
    }
    return f;
}

ListView ReadList(HWND list) {
    ListView view;
    // Items are read with SendMessageW, so only lists of the calling thread are read; any other
    // list gives an empty view.
    if (list == nullptr || GetWindowThreadProcessId(list, nullptr) != GetCurrentThreadId()) return view;
    const auto count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    const ItemNamer namer = ItemNamerOf(list);
    for (int i = 0; i < count; ++i) {
        const LRESULT length = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
        std::wstring text;
        if (length > 0) {
            std::vector<WCHAR> buffer(static_cast<size_t>(length) + 1, 0);
            const LRESULT got = SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer.data()));
            // The text is kept only when the reported length is between 1 and the length asked
            // about, so a failed read leaves the item's text empty.
            if (got > 0 && got <= length) text.assign(buffer.data(), static_cast<size_t>(got));
        }
        if (namer == nullptr) {
            view.names.push_back(text);
            continue;
        }
        const LRESULT data = SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(i), 0);
        // An LB_ERR item-data reply is handed to the namer as 0.
        view.names.push_back(namer(text, data == LB_ERR ? 0 : static_cast<ULONG_PTR>(data)));
    }
    view.selected = static_cast<int>(SendMessageW(list, LB_GETCURSEL, 0, 0));
    view.top = static_cast<int>(std::max<LRESULT>(SendMessageW(list, LB_GETTOPINDEX, 0, 0), 0));
    // Clamped to at least 1 so the division below cannot be by zero. Example: a 100-pixel client
    // with 16-pixel items gives 6 rows, and a shorter client still gives 1.
    view.item_height = static_cast<int>(std::max<LRESULT>(SendMessageW(list, LB_GETITEMHEIGHT, 0, 0), 1));
    RECT client{};
    GetClientRect(list, &client);
    view.rows = std::max(1, static_cast<int>(client.bottom - client.top) / view.item_height);
    // With the focus, the caret is the selected item, or 0 when LB_GETCURSEL returns -1 for no
    // selection. Without the focus, or with no items, it is -1.
    view.caret = GetFocus() == list ? std::max(view.selected, 0) : -1;
    if (count == 0) view.caret = -1;
    return view;
}

}  // namespace lumiro::a11y::detail
