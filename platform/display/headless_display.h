// The headless backend: shows nothing. Tests and snapshots drive windows through injected input
// and read them back as pixels; the calls below work whichever backend runs (or none).
#pragma once

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/core/display_bridge.h"
#include "platform/core/surface.h"
#include "platform/core/types.h"

namespace lumiro::display {

// Keeps the set of visible top-level windows and a count of pixel changes, which tests may read
// from any thread.
// Ownership: made by StartDisplay and deleted by StopDisplay, which lends it to the window system in
// between.
// Threading: any thread; its sets are locked.
class HeadlessDisplay : public platform::DisplaySink {
public:
    void TopLevelChanged(HWND top) override;
    void TopLevelPixelsChanged(HWND top) override;

    std::vector<HWND> VisibleTopLevels() const;
    unsigned long PixelChanges() const;

private:
    mutable std::mutex m_mutex;
    std::set<HWND> m_visible;
    unsigned long m_pixelChanges = 0;
};

// ---- input, from any thread; points are in the client coordinates of `hwnd` ------------------
// The window system routes the input as it would a real mouse: to the deepest enabled visible
// window under the point (or the capture window), so a covered or disabled control is not reached.
void MouseMove(HWND hwnd, int x, int y);
void MouseDown(HWND hwnd, int x, int y, platform::MouseButton button = platform::MouseButton::Left);
void MouseUp(HWND hwnd, int x, int y, platform::MouseButton button = platform::MouseButton::Left);
// The wheel turned by `delta` (120 a notch, positive away from the user) over the point.
void MouseWheel(HWND hwnd, int x, int y, int delta);
// Move, press and release at the point; DoubleClick does it twice at once.
void Click(HWND hwnd, int x, int y);
void DoubleClick(HWND hwnd, int x, int y);
// A click in the middle of the window's client area (for buttons and list rows found by handle).
void ClickCenter(HWND hwnd);

// Keys go to the focus window of the foreground window. PressKey sends key down then key up;
// TypeText sends each character as a character (no key events), as a keyboard's text input does.
void PressKey(UINT virtual_key);
void TypeText(const std::wstring& text);

// ---- pictures, on the window's thread ----------------------------------------------------------
// The window as it is on screen: its top-level window composed, cut to the window's own rectangle
// (children included). False for an unknown or invisible window.
bool CaptureWindow(HWND hwnd, platform::Surface* out);
bool WriteWindowPng(HWND hwnd, const std::string& path, std::string* error);
// The same into an open descriptor, which it takes over and closes, written or not.
bool WriteWindowPngTo(HWND hwnd, int fd, std::string* error);

// Dispatches every message waiting for the calling thread (paints and timers that are due
// included) and returns when none is left.
void DispatchPending();

}  // namespace lumiro::display
