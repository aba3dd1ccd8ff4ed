// Input from the display: routing to a thread, hit-testing when retrieved, double clicks, key
// state, moving a window with the mouse, and TranslateMessage.
#include "platform/core/input.h"

#include <atomic>
#include <cstdlib>

#include "platform/core/display_bridge.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/window_internal.h"
#include "platform/core/window_pos.h"

using namespace lumiro::platform::detail;
using lumiro::platform::RawInput;
using lumiro::platform::ThreadQueue;

namespace {

// The longest gap between two presses that still counts as a double click; GetDoubleClickTime
// reports the same value.
inline constexpr UINT DOUBLE_CLICK_MS = 500;

// The screen point of the last message this thread retrieved, set by NoteRetrieved. GetMessagePos
// returns it, and BeginMouseDrag uses it as the drag anchor.
thread_local POINT t_lastMessagePos{0, 0};
// Atomic, so SetKeyFilter on any thread and FilterKey on the receiving threads need no lock.
std::atomic<lumiro::platform::KeyFilter> g_keyFilter{nullptr};

// The rectangle is half-open: a rectangle of 0,0,100,50 contains (99,49) but not (100,0).
bool Contains(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

bool Shown(const Window* w) { return w != nullptr && (w->style & WS_VISIBLE) != 0 && !w->minimized && !w->destroying; }

// The topmost shown top-level window under the screen point.
Window* TopLevelAtLocked(POINT pt) {
    // The walk runs from the end so the first match is the topmost window. Handles that are no
    // longer in the table give null, which Shown rejects.
    const auto& tops = TopLevelsLocked();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        Window* w = FindLocked(*it);
        if (Shown(w) && Contains(w->rect, pt)) return w;
    }
    return nullptr;
}

// The deepest visible, enabled descendant of `w` under the point (given in w's client coordinates),
// later siblings first (they are drawn over earlier ones), skipping the excluded windows; `w`
// itself when no child qualifies.
HWND DeepestLocked(const Window* w, POINT local, const std::vector<HWND>& excluded) {
    // Child rectangles are in the parent's client coordinates, so each level subtracts the child's
    // origin. For example, point (30,20) with a child at (10,5) becomes (20,15) in that child.
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
        const Window* c = FindLocked(*it);
        if (c == nullptr || (c->style & WS_VISIBLE) == 0 || (c->style & WS_DISABLED) != 0) continue;
        if (!Contains(c->rect, local)) continue;
        bool skip = false;
        // Windows that answered HTTRANSPARENT are listed here. Skipping one lets earlier siblings,
        // and finally w itself, take the point.
        for (HWND e : excluded) skip = skip || e == c->handle;
        if (skip) continue;
        return DeepestLocked(c, POINT{local.x - c->rect.left, local.y - c->rect.top}, excluded);
    }
    return w->handle;
}

// Routing is decided in this order: a drag in progress, then the capture window, then the window
// under the point. Zero means no thread, and Deliver drops the event.
DWORD RouteMouseLocked(POINT pt) {
    InputGlobals& in = InputLocked();
    if (in.drag_window != nullptr) return in.drag_thread;
    if (const Window* c = FindLocked(in.capture)) return c->thread_id;
    const Window* top = TopLevelAtLocked(pt);
    return top != nullptr ? top->thread_id : 0;
}

// Keys follow the foreground window's thread whatever the cursor position.
DWORD RouteKeysLocked() {
    const Window* w = FindLocked(InputLocked().foreground);
    return w != nullptr ? w->thread_id : 0;
}

// The event is dropped for thread zero or for a thread that has no queue.
void Deliver(DWORD thread, const RawInput& input) {
    if (thread == 0) return;
    if (auto queue = ThreadQueue::Find(thread)) queue->PushInput(input);
}

// The flags come from the shared button and key table, not from the event being translated.
WPARAM MouseKeyFlagsLocked() {
    const bool* keys = InputLocked().keys;
    return (keys[VK_LBUTTON] ? MK_LBUTTON : 0) | (keys[VK_RBUTTON] ? MK_RBUTTON : 0) |
           (keys[VK_SHIFT] ? MK_SHIFT : 0) | (keys[VK_CONTROL] ? MK_CONTROL : 0);
}

// Which window the mouse event is for, with its WM_NCHITTEST answer. Null when nobody gets it.
HWND HitTest(POINT pt, LRESULT* hit) {
    // Runs on the receiving thread when the event is retrieved. The table lock is released before
    // SendMessageW, so the window procedure runs outside it.
    const DWORD self = GetCurrentThreadId();
    std::vector<HWND> excluded;
    for (;;) {
        HWND target;
        bool own;
        {
            std::lock_guard lock(TableMutex());
            // Under capture, every event goes to the capture window as client input, but only on
            // that window's own thread; on any other thread the result is null.
            if (const Window* c = FindLocked(InputLocked().capture)) {
                *hit = HTCLIENT;
                return c->thread_id == self ? c->handle : nullptr;
            }
            const Window* top = TopLevelAtLocked(pt);
            if (top == nullptr || top->thread_id != self || (top->style & WS_DISABLED) != 0) return nullptr;
            target = DeepestLocked(top, POINT{pt.x - top->rect.left, pt.y - top->rect.top}, excluded);
            // DeepestLocked returns a window found in the table or top itself, so this lookup is
            // not null.
            own = FindLocked(target)->thread_id == self;
        }
        // No WM_NCHITTEST is sent to a window owned by another thread; the point counts as client
        // area.
        if (!own) {
            *hit = HTCLIENT;
            return target;
        }
        const LRESULT answer = SendMessageW(target, WM_NCHITTEST, 0, MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
        // A child that answers HTTRANSPARENT is excluded and the search restarts. If the root
        // answers it, the answer stands and the event is dropped by the caller.
        if (answer == HTTRANSPARENT && GetAncestor(target, GA_ROOT) != target) {
            excluded.push_back(target);
            continue;
        }
        *hit = answer;
        return target;
    }
}

// With commit false, the message is worked out without changing the shared state: click history,
// button table, activation and drag.
bool TranslateMouse(const RawInput& input, bool commit, MSG* out) {
    const DWORD self = GetCurrentThreadId();
    {
        std::unique_lock lock(TableMutex());
        InputGlobals& in = InputLocked();
        if (in.drag_window != nullptr && in.drag_thread == self) {
            if (!commit) return false;
            HWND drag = in.drag_window;
            // The window moves by the pointer's travel since the press. For example, origin
            // (100,50), anchor (120,60) and pointer (130,70) give (110,60).
            const POINT to{in.drag_origin.x + input.pt.x - in.drag_anchor.x, in.drag_origin.y + input.pt.y - in.drag_anchor.y};
            // Releasing the left button ends the drag. The release itself does not move the
            // window, because only moves reach SetWindowPos.
            if (input.action == 2 && input.button == 1) {
                in.drag_window = nullptr;
                in.keys[VK_LBUTTON] = false;
            }
            lock.unlock();
            if (input.action == 0) SetWindowPos(drag, nullptr, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return false;
        }
    }
    LRESULT hit = HTCLIENT;
    HWND target = HitTest(input.pt, &hit);
    if (target == nullptr || hit == HTNOWHERE || hit == HTERROR || hit == HTTRANSPARENT) {
        // A dropped event still updates the button table, so GetKeyState stays right.
        if (commit && input.button != 0) {
            std::lock_guard lock(TableMutex());
            InputLocked().keys[input.button == 1 ? VK_LBUTTON : VK_RBUTTON] = input.action == 1;
        }
        return false;
    }
    const bool client = hit == HTCLIENT;
    // For a wheel event, the low word of wParam holds the key flags and the high word holds the
    // delta as 16 bits, so -120 becomes 0xFF88.
    if (input.action == 3) {
        WPARAM keys;
        {
            std::lock_guard lock(TableMutex());
            keys = MouseKeyFlagsLocked();
        }
        *out = MSG{target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(keys), static_cast<WORD>(input.wheel)),
                   MAKELPARAM(static_cast<WORD>(input.pt.x), static_cast<WORD>(input.pt.y)), input.time, input.pt};
        return true;
    }
    UINT message;
    if (input.action == 0) {
        message = client ? WM_MOUSEMOVE : WM_NCMOUSEMOVE;
    } else if (input.button == 1) {
        message = input.action == 1 ? (client ? WM_LBUTTONDOWN : WM_NCLBUTTONDOWN) : (client ? WM_LBUTTONUP : WM_NCLBUTTONUP);
    } else if (input.button == 2) {
        message = input.action == 1 ? (client ? WM_RBUTTONDOWN : WM_NCRBUTTONDOWN) : (client ? WM_RBUTTONUP : WM_NCRBUTTONUP);
    } else {
        // A press or release with no button makes no message.
        return false;
    }
    HWND activate = nullptr;
    WPARAM flags;
    POINT local = input.pt;
    {
        std::lock_guard lock(TableMutex());
        InputGlobals& in = InputLocked();
        Window* w = FindLocked(target);
        if (w == nullptr) return false;
        const POINT origin = ClientOriginOnScreenLocked(w);
        local.x -= origin.x;
        local.y -= origin.y;
        const bool down = input.action == 1;
        if (down && client) {
            // A second press counts as a double click on the same window, with the same message,
            // within 500 ms of the first, and within half the double-click rectangle of the first
            // press's screen point.
            const bool again = in.last_click_window == target && in.last_click_message == message &&
                               input.time - in.last_click_time <= DOUBLE_CLICK_MS &&
                               std::abs(input.pt.x - in.last_click_point.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                               std::abs(input.pt.y - in.last_click_point.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
            const bool wants = (w->cls->wc.style & CS_DBLCLKS) != 0;
            // The offset from the down message to the double-click message is 2 for both buttons.
            if (again && wants) message += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
            if (commit) {
                // After a double click the next press starts a new pair.
                in.last_click_window = (again && wants) ? nullptr : target;
                // This stores the possibly changed message. Because the window is cleared after a
                // double click, a third quick press is a plain press again.
                in.last_click_message = message;
                in.last_click_time = input.time;
                in.last_click_point = input.pt;
            }
        }
        if (commit && input.button != 0) in.keys[input.button == 1 ? VK_LBUTTON : VK_RBUTTON] = down;
        flags = MouseKeyFlagsLocked();
        // On a peek, the flags are shown as if this press or release had already been applied.
        if (!commit && input.button != 0) {
            const WPARAM bit = input.button == 1 ? MK_LBUTTON : MK_RBUTTON;
            flags = down ? (flags | bit) : (flags & ~bit);
        }
        // Only a committed press activates. The root must not already be active, disabled, or
        // marked WS_EX_NOACTIVATE. Activate is called after the lock is released.
        if (down && commit) {
            Window* root = RootLocked(w);
            if (ThreadUiLocked(self).active != root->handle && (root->style & WS_DISABLED) == 0 &&
                (root->ex_style & WS_EX_NOACTIVATE) == 0) {
                activate = root->handle;
            }
        }
    }
    if (activate != nullptr) Activate(activate, true);
    // Client messages carry MK_ flags and client coordinates. Non-client messages carry the
    // hit-test code and screen coordinates. Negative values become 16-bit two's complement, so -5
    // becomes 0xFFFB.
    if (client) {
        *out = MSG{target, message, flags, MAKELPARAM(static_cast<WORD>(local.x), static_cast<WORD>(local.y)), input.time, input.pt};
    } else {
        *out = MSG{target, message, static_cast<WPARAM>(hit), MAKELPARAM(static_cast<WORD>(input.pt.x), static_cast<WORD>(input.pt.y)),
                   input.time, input.pt};
    }
    return true;
}

// Maps left and right modifier keys to the generic key, so both entries in the table are kept.
UINT GenericKey(UINT vk) {
    switch (vk) {
        case VK_LSHIFT:
        case VK_RSHIFT: return VK_SHIFT;
        case VK_LCONTROL:
        case VK_RCONTROL: return VK_CONTROL;
        case VK_LMENU:
        case VK_RMENU: return VK_MENU;
        default: return vk;
    }
}

bool TranslateKeyboard(const RawInput& input, bool commit, MSG* out) {
    const DWORD self = GetCurrentThreadId();
    std::lock_guard lock(TableMutex());
    InputGlobals& in = InputLocked();
    const ThreadUi& ui = ThreadUiLocked(self);
    // The target is the focus window, else the active window, else null.
    HWND target = FindLocked(ui.focus) != nullptr ? ui.focus : (FindLocked(ui.active) != nullptr ? ui.active : nullptr);
    // Characters make WM_CHAR with a repeat count of 1 and leave the key table unchanged.
    if (input.kind == RawInput::Kind::Char) {
        if (target == nullptr) return false;
        *out = MSG{target, WM_CHAR, static_cast<WPARAM>(input.ch), 1, input.time, in.cursor};
        return true;
    }
    const UINT vk = GenericKey(input.vk) & 0xFF;
    const bool was_down = in.keys[vk];
    if (commit) {
        in.keys[vk] = input.down;
        // Both entries are set, so VK_LSHIFT updates keys[VK_SHIFT] and keys[VK_LSHIFT].
        in.keys[input.vk & 0xFF] = input.down;
    }
    if (target == nullptr) return false;
    // For the Alt key itself, a press or the release of a held Alt counts. For other keys, the
    // table decides.
    const bool alt = vk == VK_MENU ? input.down || was_down : in.keys[VK_MENU];
    // Alt without Ctrl, or F10, gives the WM_SYSKEY messages.
    const bool sys = (alt && !in.keys[VK_CONTROL]) || vk == VK_F10;
    UINT message = input.down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // The lParam holds a repeat count of 1, bit 29 for Alt, bit 30 for the previous state, and
    // bits 30 and 31 set on a release.
    LPARAM lparam = 1;
    if (alt) lparam |= 0x20000000;
    if (was_down) lparam |= 0x40000000;
    if (!input.down) lparam |= static_cast<LPARAM>(0xC0000000u);
    *out = MSG{target, message, static_cast<WPARAM>(input.vk), lparam, input.time, in.cursor};
    return true;
}

}  // namespace

namespace lumiro::platform::detail {

// Every caller here holds TableMutex. The object is never freed, so it stays valid through static
// destruction.
InputGlobals& InputLocked() {
    static auto* globals = new InputGlobals();
    return *globals;
}

bool TranslateRawInput(const RawInput& input, bool commit, MSG* out) {
    if (input.kind == RawInput::Kind::Mouse) return TranslateMouse(input, commit, out);
    return TranslateKeyboard(input, commit, out);
}

void NoteRetrieved(const MSG& msg) { t_lastMessagePos = msg.pt; }

// The filter is loaded once and called without any lock. With no filter, no key is consumed.
bool FilterKey(const RawInput& input) {
    const lumiro::platform::KeyFilter filter = g_keyFilter.load();
    if (filter == nullptr) return false;
    return filter(lumiro::platform::KeyFilterEvent{input.vk, input.down, input.key, input.time});
}

// The anchor is the screen point of the press just retrieved, and the origin is the window's
// current top-left corner. TranslateMouse then moves the window until the left button is released.
void BeginMouseDrag(HWND top) {
    std::lock_guard lock(TableMutex());
    Window* w = FindLocked(top);
    InputGlobals& in = InputLocked();
    // As on Windows, a move starts only while the left button is down.
    if (w == nullptr || !in.keys[VK_LBUTTON]) return;
    in.drag_window = top;
    in.drag_thread = w->thread_id;
    in.drag_anchor = t_lastMessagePos;
    in.drag_origin = POINT{w->rect.left, w->rect.top};
}

// Clears every reference to the window, so that no later event is routed, captured or paired with
// it.
void ForgetWindowInput(HWND hwnd) {
    std::lock_guard lock(TableMutex());
    InputGlobals& in = InputLocked();
    if (in.capture == hwnd) in.capture = nullptr;
    if (in.foreground == hwnd) in.foreground = nullptr;
    if (in.drag_window == hwnd) in.drag_window = nullptr;
    if (in.last_click_window == hwnd) in.last_click_window = nullptr;
}

}  // namespace lumiro::platform::detail

namespace lumiro::platform {

// Actions map to 0 move, 1 down and 2 up (3 is the wheel); buttons map to 1 left, 2 right and 0
// none. The cursor is updated even when no thread receives the event.
void InjectMouse(MouseAction action, MouseButton button, POINT screen) {
    RawInput input;
    input.kind = RawInput::Kind::Mouse;
    input.action = action == MouseAction::Move ? 0 : action == MouseAction::Down ? 1 : 2;
    input.button = button == MouseButton::Left ? 1 : button == MouseButton::Right ? 2 : 0;
    input.pt = screen;
    input.time = GetTickCount();
    DWORD thread;
    {
        std::lock_guard lock(TableMutex());
        InputLocked().cursor = screen;
        thread = RouteMouseLocked(screen);
        // An event nobody receives still changes the state of the buttons.
        if (thread == 0 && input.button != 0) InputLocked().keys[input.button == 1 ? VK_LBUTTON : VK_RBUTTON] = input.action == 1;
    }
    Deliver(thread, input);
}

void InjectWheel(int delta, POINT screen) {
    RawInput input;
    input.kind = RawInput::Kind::Mouse;
    input.action = 3;
    input.wheel = delta;
    input.pt = screen;
    input.time = GetTickCount();
    DWORD thread;
    {
        std::lock_guard lock(TableMutex());
        InputLocked().cursor = screen;
        thread = RouteMouseLocked(screen);
    }
    Deliver(thread, input);
}

void SetKeyFilter(KeyFilter filter) { g_keyFilter.store(filter); }

// The key table is written here only when no thread receives the key. Otherwise TranslateKeyboard
// updates it on commit.
void InjectKey(UINT virtual_key, bool down, const KeyDetail& detail) {
    RawInput input;
    input.kind = RawInput::Kind::Key;
    input.vk = virtual_key;
    input.down = down;
    input.key = detail;
    input.time = GetTickCount();
    DWORD thread;
    {
        std::lock_guard lock(TableMutex());
        thread = RouteKeysLocked();
        if (thread == 0) {
            InputLocked().keys[virtual_key & 0xFF] = down;
            InputLocked().keys[GenericKey(virtual_key) & 0xFF] = down;
        }
    }
    Deliver(thread, input);
}

// A character routes like a key but changes no key state.
void InjectChar(WCHAR ch) {
    RawInput input;
    input.kind = RawInput::Kind::Char;
    input.ch = ch;
    input.time = GetTickCount();
    DWORD thread;
    {
        std::lock_guard lock(TableMutex());
        thread = RouteKeysLocked();
    }
    Deliver(thread, input);
}

}  // namespace lumiro::platform

// Reports only the down bit, 0x8000, with no toggle bit. It reads the process-wide table.
short GetKeyState(int virtual_key) {
    std::lock_guard lock(TableMutex());
    return InputLocked().keys[virtual_key & 0xFF] ? static_cast<short>(0x8000) : 0;
}

short GetAsyncKeyState(int virtual_key) { return GetKeyState(virtual_key); }

BOOL GetCursorPos(POINT* point) {
    if (point == nullptr) return FALSE;
    std::lock_guard lock(TableMutex());
    *point = InputLocked().cursor;
    return TRUE;
}

// Packs x into the low word and y into the high word, each truncated to 16 bits.
DWORD GetMessagePos() {
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(t_lastMessagePos.x), static_cast<WORD>(t_lastMessagePos.y)));
}

UINT GetDoubleClickTime() { return DOUBLE_CLICK_MS; }

// Only Return, Escape, Tab and Backspace produce a character, posted to the same window with the
// same lParam; WM_SYSKEYDOWN gives WM_SYSCHAR. Other key-down messages return TRUE and post
// nothing.
BOOL TranslateMessage(const MSG* msg) {
    if (msg == nullptr || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
    WCHAR ch = 0;
    switch (msg->wParam) {
        case VK_RETURN: ch = L'\r'; break;
        case VK_ESCAPE: ch = 0x1B; break;
        case VK_TAB: ch = L'\t'; break;
        case VK_BACK: ch = 0x08; break;
        default: return TRUE;
    }
    PostMessageW(msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, ch, msg->lParam);
    return TRUE;
}
