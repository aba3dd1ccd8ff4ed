// The seams between the window system and its neighbours: drawing (gdi) reaches a window's pixels
// and pending update area here, and a display backend (display/) learns what changed and hands
// input back. Implemented by the window system in core; used by gdi and display.
#pragma once

#include <memory>
#include <vector>

#include "platform/core/surface.h"
#include "platform/core/types.h"

namespace lumiro::platform {

// ---- drawing ---------------------------------------------------------------------------------
// The window's own client-area pixels (children have their own); nullptr for an unknown handle.
// Only the window's thread draws into it.
Surface* WindowSurface(HWND hwnd);
// The same surface, kept alive by the pointer: another thread may destroy the window meanwhile,
// and drawing into it must not write into freed memory.
std::shared_ptr<Surface> WindowSurfaceShared(HWND hwnd);
// Takes the window's invalid area for a paint: its bounding rectangle and whether the background
// must be erased first (InvalidateRect with bErase). The area is validated. False when nothing
// was invalid (the rectangle is then empty).
bool BeginWindowPaint(HWND hwnd, RECT* update, bool* erase);
// The window's pixels changed (a paint or a GetDC/ReleaseDC pair ended): the display presents them.
void WindowPixelsChanged(HWND hwnd);

// Default handling that needs drawing. DefWindowProcW asks these handlers first, in the order
// they were added, about every message; the first that returns true gives the result. The drawing
// layer adds one for WM_PAINT (a BeginPaint/EndPaint pair), WM_ERASEBKGND (the class background)
// and the WM_CTLCOLOR messages. Without one, WM_PAINT only validates, WM_ERASEBKGND erases nothing
// and returns 0, and WM_CTLCOLOR* return 0. Add handlers at start-up, before windows exist.
using DefaultMessageHandler = bool (*)(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam, LRESULT* result);
void AddDefaultMessageHandler(DefaultMessageHandler handler);

// ---- display backends ------------------------------------------------------------------------
// One backend per process. Its methods are called on the thread that owns the window concerned,
// after the change; a backend that presents on another thread copies what it needs under its own lock.
// Ownership: the backend owns its sink; SetDisplaySink lends it to the window system until it is
// replaced (the backend's Stop sets null before it goes).
// Threading: as above, the windows' threads call it.
class DisplaySink {
public:
    virtual ~DisplaySink() = default;
    // A top-level window was shown, hidden, moved, resized, minimised, restored or destroyed.
    virtual void TopLevelChanged(HWND top) = 0;
    // Pixels of the top-level window or of one of its descendants changed.
    virtual void TopLevelPixelsChanged(HWND top) = 0;
};
void SetDisplaySink(DisplaySink* sink);
DisplaySink* GetDisplaySink();

// The top-level window's pixels with every visible descendant drawn over it in z-order, each
// clipped to its parent. Call on the window's thread. False for an unknown or child window.
// Siblings are drawn in the order they were created, later ones over earlier ones; a minimised
// window composes as it would when shown. The layered alpha is not applied here (see
// GetLayeredWindowAttributes).
bool ComposeWindow(HWND top, Surface* out);
// The top-level windows that a display shows (visible, not minimised, not message-only), bottom
// of the z-order first.
std::vector<HWND> ShownTopLevelWindows();

// Input, from any thread, in screen coordinates. The event is queued for the thread of the
// top-level window under the point (or of the capture window, or of the window being dragged);
// when that thread retrieves it, the window system hit-tests (deepest enabled visible child that
// does not answer WM_NCHITTEST with HTTRANSPARENT; the capture window when there is one), converts
// to client coordinates and makes the message (double clicks for classes with CS_DBLCLKS; a press
// where WM_NCHITTEST answers HTCAPTION gives WM_NCLBUTTONDOWN, and DefWindowProcW then moves the
// top-level window with the mouse until the button is released).
enum class MouseButton { None, Left, Right };
enum class MouseAction { Move, Down, Up };
void InjectMouse(MouseAction action, MouseButton button, POINT screen);
// The wheel turned by `delta` (120 a notch, positive away from the user) with the pointer at
// `screen`: WM_MOUSEWHEEL to the window under the point found as for a press (the capture window
// when there is one), with the distance in the high word of wParam and the screen point in lParam.
void InjectWheel(int delta, POINT screen);
// What the display server said about a key, beyond its virtual key (X11's terms, as assistive
// technologies on the desktop read keys): zero keysym when the display did not say.
struct KeyDetail {
    unsigned keysym = 0;   // X keysym as the server's keymap and the modifiers give it
    unsigned keycode = 0;  // the server's key code
    unsigned state = 0;    // the modifier and lock state just before the key (X's state mask)
    char text[8] = {};     // the text the key types (UTF-8), empty for a key that types none
    char name[32] = {};    // the keysym's name ("Tab", "KP_Up", "a")
};
// Keys go to the focus window of the foreground (last activated) top-level window.
void InjectKey(UINT virtual_key, bool down, const KeyDetail& detail = {});
void InjectChar(WCHAR ch);

// A key as the key filter sees it, before any window does.
struct KeyFilterEvent {
    UINT vk = 0;
    bool down = false;
    KeyDetail detail;
    DWORD time = 0;
};
// Called on the receiving thread when it takes a key from its queue to hand it on (as Windows'
// keyboard hooks are), outside every lock of the window system; true consumes the key: no window
// receives it, nor the characters it typed. One filter for the process; null removes it. The
// filter may take time (a screen reader's answer): the thread waits for it, so it must bound that.
using KeyFilter = bool (*)(const KeyFilterEvent& key);
void SetKeyFilter(KeyFilter filter);

}  // namespace lumiro::platform
