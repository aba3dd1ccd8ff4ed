// What a device context holds, and how drawing code reaches its pixels. Internal to platform/gdi.
#pragma once

#include <memory>
#include <mutex>

#include "platform/core/surface.h"
#include "platform/gdi/object_table.h"

namespace lumiro::platform::gdi {

enum class DcKind { Memory, Window, Paint, Screen };

// A DC's state; copied out whole (a snapshot) by every drawing call, so that drawing never holds a
// lock and selected objects stay alive while in use even when deleted meanwhile.
struct DcState {
    DcKind kind = DcKind::Memory;
    HWND hwnd = nullptr;
    RECT paint_area{};  // Paint DCs draw only inside it
    HGDIOBJ bitmap_handle = nullptr;
    std::shared_ptr<BitmapObject> bitmap;
    HGDIOBJ brush_handle = nullptr;
    std::shared_ptr<BrushObject> brush;
    HGDIOBJ pen_handle = nullptr;
    std::shared_ptr<PenObject> pen;
    HGDIOBJ font_handle = nullptr;
    std::shared_ptr<FontObject> font;
    COLORREF text_color = RGB(0, 0, 0);
    COLORREF bk_color = RGB(255, 255, 255);
    int bk_mode = OPAQUE;
    UINT text_align = TA_LEFT | TA_TOP;
    int stretch_mode = 1;
    POINT position{0, 0};
};

struct DcObject : Object {
    DcObject() : Object(Kind::Dc) {}
    std::mutex mutex;  // guards state
    DcState state;
};

bool SnapshotDc(HDC hdc, DcState* out);
// Runs `change` on the DC's state under its lock; false for an unknown DC.
template <class F>
bool UpdateDc(HDC hdc, F change) {
    auto dc = LookupAs<DcObject>(hdc, Kind::Dc);
    if (!dc) return false;
    std::lock_guard lock(dc->mutex);
    change(dc->state);
    return true;
}

// The pixels a DC draws into and the rectangle drawing may touch (within the surface). A window
// surface is fetched afresh each time: only the window's thread draws into it.
struct Target {
    Surface* surface = nullptr;
    RECT clip{};
    std::shared_ptr<BitmapObject> keep;  // holds a memory DC's bitmap alive while drawing
    std::shared_ptr<Surface> keep_window;  // holds a window DC's surface alive while drawing
    bool Empty() const { return clip.left >= clip.right || clip.top >= clip.bottom; }
};
// False when the DC draws nowhere (the screen DC, a window that is gone).
bool ResolveTarget(const DcState& state, Target* out);

// Rectangle helpers used by every drawing file.
RECT Intersect(const RECT& a, const RECT& b);
inline bool RectEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace lumiro::platform::gdi
