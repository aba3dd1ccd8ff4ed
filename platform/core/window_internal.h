// The window system's own state: the window and class tables, per-thread focus and activation, and
// the helpers the core's files share. Not for use outside platform/core.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/message_queue.h"
#include "platform/core/surface.h"
#include "platform/core/types.h"
#include "platform/core/window.h"

namespace lumiro::platform::detail {

struct WindowClass {
    WNDCLASSW wc{};
    std::wstring name;  // as registered
};

struct DialogState;

// One window. Every field is guarded by TableMutex(), except `surface`, which only the owning
// thread touches (drawing happens there), and `dialog`, which the dialog manager uses on the
// owning thread.
struct Window {
    HWND handle = nullptr;
    DWORD thread_id = 0;
    std::shared_ptr<const WindowClass> cls;
    std::wstring text;
    WNDPROC proc = nullptr;
    HWND parent = nullptr;  // children only
    HWND owner = nullptr;   // top-level windows only
    DWORD style = 0;
    DWORD ex_style = 0;
    LONG_PTR user_data = 0;
    LONG_PTR id = 0;
    HINSTANCE instance = nullptr;
    std::vector<unsigned char> extra;
    RECT rect{};  // in the parent's client coordinates; screen coordinates for top-level windows
    std::vector<HWND> children;  // creation order, which is also the drawing order
    bool message_only = false;
    bool minimized = false;
    bool hidden_by_owner = false;  // hidden because its owner was minimised; shown again on restore
    bool destroying = false;
    // Invalid area: one bounding rectangle in client coordinates, and whether to erase it.
    bool has_update = false;
    bool erase = false;
    RECT update{};
    // Layered window attributes.
    bool layered_set = false;
    DWORD color_key = 0;
    BYTE alpha = 255;
    DWORD layered_flags = 0;
    HANDLE icons[2] = {nullptr, nullptr};  // WM_SETICON: small, big
    Surface surface;
    std::shared_ptr<DialogState> dialog;
};

// Per-thread user-interface state; guarded by TableMutex().
struct ThreadUi {
    HWND focus = nullptr;
    HWND active = nullptr;
};

// Input state of the one display; guarded by TableMutex().
struct InputGlobals {
    HWND foreground = nullptr;
    HWND capture = nullptr;
    POINT cursor{0, 0};
    bool keys[256] = {};
    // The last button press, for double clicks.
    HWND last_click_window = nullptr;
    UINT last_click_message = 0;
    DWORD last_click_time = 0;
    POINT last_click_point{0, 0};
    // A window being moved with the mouse.
    HWND drag_window = nullptr;
    DWORD drag_thread = 0;
    POINT drag_anchor{0, 0};  // cursor position when the move started
    POINT drag_origin{0, 0};  // the window's position then
};
InputGlobals& InputLocked();

std::mutex& TableMutex();
// With TableMutex() held.
Window* FindLocked(HWND hwnd);
std::unordered_map<ULONG_PTR, std::shared_ptr<Window>>& WindowMapLocked();
// Registered classes by lower-case name.
std::map<std::wstring, std::shared_ptr<const WindowClass>>& ClassesLocked();
ThreadUi& ThreadUiLocked(DWORD thread_id);
// Top-level windows (message-only ones excluded), bottom of the z-order first.
std::vector<HWND>& TopLevelsLocked();
// The root (top-level ancestor) of a window; the window itself for a top-level one.
Window* RootLocked(Window* w);
bool IsVisibleLocked(const Window* w);
POINT ClientOriginOnScreenLocked(const Window* w);
int WidthOf(const RECT& r);
int HeightOf(const RECT& r);

// Takes the lock, finds the window and runs fn on it; `fallback` for an unknown handle.
template <class R, class F>
R WithWindow(HWND hwnd, R fallback, F&& fn) {
    std::lock_guard lock(TableMutex());
    Window* w = FindLocked(hwnd);
    return w != nullptr ? fn(*w) : fallback;
}

// The window's thread, or 0.
DWORD OwnerThread(HWND hwnd);
bool IsOwnThread(HWND hwnd);
// Runs fn on the thread that owns the window and returns its result: at once on that thread,
// otherwise as a message sent there (the caller waits, handling its own sent messages).
LRESULT RunOnOwnerThread(HWND hwnd, const std::function<LRESULT()>& fn);

// Calls the window's current procedure (without any lock held); 0 for an unknown window.
LRESULT CallProcedure(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam);

// The owning thread's queue should look for WM_PAINT again (something became invalid or visible).
void NotePaintPending(DWORD thread_id);
// Asks the display sink; both take no lock and must be called without TableMutex() held.
void NotifyTopLevelChanged(HWND top);
void NotifyPixelsChanged(HWND any);
// The display-relevant root of a window, or null for a message-only window.
HWND DisplayRoot(HWND hwnd);

// Activation and focus changes (activation.cpp). `click` gives WA_CLICKACTIVE.
HWND Activate(HWND hwnd, bool click);
// After the active window of this thread was hidden, minimised or destroyed: activates its owner or
// the topmost other shown top-level window of the thread, or nothing.
void ActivateAnother(HWND leaving);
// Moves `hwnd` (a top-level window) to the top of the z-order with the windows it owns above it.
void BringToTopLocked(HWND hwnd);
// Starts moving the top-level window with the mouse (DefWindowProcW on SC_MOVE).
void BeginMouseDrag(HWND top);

// Visibility bookkeeping shared by ShowWindow and SetWindowPos (no messages): the flag with the
// invalidation a shown window needs; after hiding, the activation and the focus move on; and the
// display hears of it.
void SetVisibleFlag(HWND hwnd, bool visible);
void AfterHide(HWND hwnd, bool top_level);
void NotifyChange(HWND hwnd, bool top_level);

// Hooks of window destruction used by other parts of core: timers, focus, capture, drag.
void ForgetWindowTimers(HWND hwnd);
// A thread that ends takes its windows with it, as on Windows (no messages are sent): otherwise
// they would stay in the table and a later thread that got the same id would own them.
void ForgetThreadWindows(DWORD thread_id);
void ForgetWindowInput(HWND hwnd);

// True when `filter` (a GetMessageW window filter) is the window or one of its ancestors.
bool FilterCovers(HWND filter, HWND hwnd);
// Makes the message for a raw input event on the thread that retrieves it (input.cpp). With
// commit, also does what retrieving it does: activation, click tracking, key state, dragging.
// False when the event yields no message (dropped, or consumed by a drag).
bool TranslateRawInput(const RawInput& input, bool commit, MSG* out);
// The key filter's verdict on a key taken off the queue (false without a filter).
bool FilterKey(const RawInput& input);
// The first visible window of the thread with an invalid area (parents before children), or null.
HWND FindPaintableWindow(DWORD thread_id, HWND filter);
// Records the position and time of the message last retrieved by this thread (GetMessagePos).
void NoteRetrieved(const MSG& msg);

// Rounds a * b / c half away from zero, as Windows' MulDiv does; -1 when c is 0.
int MulDivRound(int a, int b, int c);

}  // namespace lumiro::platform::detail
