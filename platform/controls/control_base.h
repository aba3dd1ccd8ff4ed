// What every control shares: the font it was given, the colours its parent chooses through the
// WM_CTLCOLOR messages, a see-through background, notifications to the parent, and small drawing
// helpers in the controls' common look.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "platform/core/messages.h"
#include "platform/core/types.h"
#include "platform/gdi/gdi_types.h"

namespace lumiro::controls {

// Per-window state of one control class.
// Ownership: one static map per control class owns each window's state from WM_NCCREATE to
// WM_NCDESTROY; a pointer Find or Track gives is good until that window's WM_NCDESTROY.
// Threading: a control's state is touched only on its window's thread; the map itself is locked
// because windows of several threads may come and go at once.
template <class State>
class StateMap {
public:
    // The opening of a control's window procedure: the state is made on WM_NCCREATE and dropped on
    // WM_NCDESTROY. Null for WM_NCDESTROY and for anything before WM_NCCREATE, which the procedure
    // leaves to DefWindowProcW.
    State* Track(HWND hwnd, UINT msg) {
        if (msg == WM_NCCREATE) return Create(hwnd);
        if (msg == WM_NCDESTROY) {
            Remove(hwnd);
            return nullptr;
        }
        return Find(hwnd);
    }
    State* Create(HWND hwnd) {
        std::lock_guard lock(m_mutex);
        auto& slot = m_states[hwnd];
        slot = std::make_unique<State>();
        return slot.get();
    }
    State* Find(HWND hwnd) {
        std::lock_guard lock(m_mutex);
        auto it = m_states.find(hwnd);
        return it == m_states.end() ? nullptr : it->second.get();
    }
    void Remove(HWND hwnd) {
        std::unique_ptr<State> gone;
        std::lock_guard lock(m_mutex);
        auto it = m_states.find(hwnd);
        if (it == m_states.end()) return;
        gone = std::move(it->second);
        m_states.erase(it);
    }

private:
    std::mutex m_mutex;
    std::map<HWND, std::unique_ptr<State>> m_states;
};

// The font a control draws with: the one given by WM_SETFONT, else the default GUI font.
HFONT EffectiveFont(HFONT font);

// Sends `ctlcolor_msg` (WM_CTLCOLORSTATIC, WM_CTLCOLOREDIT, ...) to the parent with the DC set up
// as Windows sets it (text colour, background colour, opaque mode); the parent may change them and
// returns the brush for the background. Null when the parent returns none.
HBRUSH AskParentColors(HWND hwnd, HDC hdc, UINT ctlcolor_msg);

// Fills the client area with `brush`, or, for the hollow brush, with the parent's pixels beneath the
// control, so that the control looks drawn straight onto its parent.
void FillBackground(HWND hwnd, HDC hdc, const RECT& rect, HBRUSH brush);
bool IsHollowBrush(HBRUSH brush);

// WM_COMMAND to the parent: control id and notification code, the control's handle.
void NotifyParent(HWND hwnd, WORD code);

// A solid one-pixel frame along the inside of the rectangle.
void DrawFrame(HDC hdc, const RECT& rect, COLORREF colour);
void FillSolid(HDC hdc, const RECT& rect, COLORREF colour);

}  // namespace lumiro::controls
