// Device contexts: creation and deletion, window and paint DCs, object selection and DC state.
#include "platform/gdi/dc.h"

#include "platform/gdi/screen_dpi.h"

#include <algorithm>
#include <utility>

#include "platform/core/display_bridge.h"
#include "platform/core/messages.h"
#include "platform/core/window.h"
#include "platform/gdi/dc_internal.h"

namespace lumiro::platform::gdi {
namespace {

// Every new DC starts with the stock white brush, black pen and system font selected. Each handle
// is resolved to its object now, so drawing needs no lookup. Only memory DCs also get the stock
// bitmap; other kinds start with no bitmap.
HDC NewDc(DcKind kind, HWND hwnd, const RECT& paint_area) {
    auto dc = std::make_shared<DcObject>();
    DcState& s = dc->state;
    s.kind = kind;
    s.hwnd = hwnd;
    s.paint_area = paint_area;
    s.brush_handle = StockHandle(WHITE_BRUSH);
    s.brush = LookupAs<BrushObject>(s.brush_handle, Kind::Brush);
    s.pen_handle = StockHandle(BLACK_PEN);
    s.pen = LookupAs<PenObject>(s.pen_handle, Kind::Pen);
    s.font_handle = StockHandle(SYSTEM_FONT);
    s.font = LookupAs<FontObject>(s.font_handle, Kind::Font);
    if (kind == DcKind::Memory) {
        s.bitmap_handle = StockHandle(STOCK_BITMAP);
        s.bitmap = LookupAs<BitmapObject>(s.bitmap_handle, Kind::Bitmap);
    }
    return static_cast<HDC>(Insert(std::move(dc)));
}

// Takes the DC out of the table and lets go of its bitmap; false for an unknown DC or another kind.
bool RemoveDc(HDC hdc, DcKind kind, HWND hwnd) {
    auto dc = LookupAs<DcObject>(hdc, Kind::Dc);
    if (!dc) return false;
    // The table lock is taken before the DC's lock, the same order SelectObject uses. A bitmap's
    // selected_in is changed only while both are held.
    std::lock_guard table(TableMutex());
    std::lock_guard lock(dc->mutex);
    // A null hwnd matches a DC of any window. A kind mismatch leaves the DC untouched, which lets
    // DeleteDC try Memory and then Screen on the same handle.
    if (dc->state.kind != kind || (hwnd != nullptr && dc->state.hwnd != hwnd)) return false;
    // The bitmap is freed for another DC only if it is recorded as selected into this one; stock
    // bitmaps never record a DC.
    if (dc->state.bitmap && dc->state.bitmap->selected_in == hdc) dc->state.bitmap->selected_in = nullptr;
    // Resetting the state drops this DC's references to its selected objects. The handle itself
    // stays in the table until the caller's Remove.
    dc->state = DcState{};
    return true;
}

}  // namespace

// The copy is taken under the DC's lock. Its shared pointers keep the selected objects alive after
// the lock is released.
bool SnapshotDc(HDC hdc, DcState* out) {
    auto dc = LookupAs<DcObject>(hdc, Kind::Dc);
    if (!dc) return false;
    std::lock_guard lock(dc->mutex);
    *out = dc->state;
    return true;
}

// A result with no area is normalized to all zeros. For example, {0,0,10,10} and {20,0,30,10}
// overlap as {20,0,10,10}, which becomes {0,0,0,0}.
RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    if (RectEmpty(r)) r = RECT{0, 0, 0, 0};
    return r;
}

bool ResolveTarget(const DcState& state, Target* out) {
    *out = Target{};
    switch (state.kind) {
        case DcKind::Memory:
            // A memory DC whose state was reset has no bitmap and draws nowhere.
            if (!state.bitmap) return false;
            out->keep = state.bitmap;
            out->surface = &state.bitmap->surface;
            break;
        case DcKind::Window:
        case DcKind::Paint:
            // Another thread may destroy the window while this one draws: hold its surface.
            out->keep_window = WindowSurfaceShared(state.hwnd);
            out->surface = out->keep_window.get();
            // WindowSurfaceShared gives null once the window is gone.
            if (out->surface == nullptr) return false;
            break;
        case DcKind::Screen: return false;
    }
    // For example, a 200 x 100 surface with paint area {50,50,300,80} clips to {50,50,200,80}.
    out->clip = RECT{0, 0, out->surface->width, out->surface->height};
    if (state.kind == DcKind::Paint) out->clip = Intersect(out->clip, state.paint_area);
    return true;
}

}  // namespace lumiro::platform::gdi

using namespace lumiro::platform::gdi;

// The argument is ignored: every memory DC draws 32-bit colour.
HDC CreateCompatibleDC(HDC) { return NewDc(DcKind::Memory, nullptr, RECT{}); }

BOOL DeleteDC(HDC hdc) {
    // Only memory and screen DCs pass one of these checks. Window and paint DCs fail both and are
    // released through ReleaseDC or EndPaint.
    if (!RemoveDc(hdc, DcKind::Memory, nullptr) && !RemoveDc(hdc, DcKind::Screen, nullptr)) return FALSE;
    return Remove(hdc) ? TRUE : FALSE;
}

HDC GetDC(HWND hwnd) {
    // A null window gives the screen DC; a handle that is not a live window gives null.
    if (hwnd == nullptr) return NewDc(DcKind::Screen, nullptr, RECT{});
    if (!IsWindow(hwnd)) return nullptr;
    return NewDc(DcKind::Window, hwnd, RECT{});
}

int ReleaseDC(HWND hwnd, HDC hdc) {
    // The screen DC path skips WindowPixelsChanged, as no window's pixels were drawn.
    if (hwnd == nullptr) {
        if (!RemoveDc(hdc, DcKind::Screen, nullptr)) return 0;
        Remove(hdc);
        return 1;
    }
    // The DC must be a window DC made for this same hwnd.
    if (!RemoveDc(hdc, DcKind::Window, hwnd)) return 0;
    Remove(hdc);
    lumiro::platform::WindowPixelsChanged(hwnd);
    return 1;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    // ps is checked before the window, so a null ps fails without touching the window's invalid
    // area.
    if (ps == nullptr || lumiro::platform::WindowSurface(hwnd) == nullptr) return nullptr;
    *ps = PAINTSTRUCT{};
    RECT update{};
    bool erase = false;
    // BeginWindowPaint supplies the update rectangle that clips the new DC, and whether the
    // background needs erasing.
    lumiro::platform::BeginWindowPaint(hwnd, &update, &erase);
    HDC hdc = NewDc(DcKind::Paint, hwnd, update);
    if (hdc == nullptr) return nullptr;
    ps->hdc = hdc;
    ps->rcPaint = update;
    // The window's own erase handler decides: 0 leaves the background to the painter.
    if (erase) ps->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) == 0 ? TRUE : FALSE;
    return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    // The DC in ps must be a paint DC of this same window, so a mismatched hwnd leaves it in
    // place.
    if (ps == nullptr || !RemoveDc(ps->hdc, DcKind::Paint, hwnd)) return FALSE;
    Remove(ps->hdc);
    lumiro::platform::WindowPixelsChanged(hwnd);
    return TRUE;
}

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ handle) {
    auto dc = LookupAs<DcObject>(hdc, Kind::Dc);
    auto object = Lookup(handle);
    if (!dc || !object) return nullptr;
    // Lock order everywhere: the table, then a DC.
    std::lock_guard table(TableMutex());
    std::lock_guard lock(dc->mutex);
    DcState& s = dc->state;
    HGDIOBJ previous = nullptr;
    switch (object->kind) {
        case Kind::Bitmap: {
            auto bitmap = std::static_pointer_cast<BitmapObject>(object);
            // A bitmap offered to a non-memory DC is refused before any state changes.
            if (s.kind != DcKind::Memory) return nullptr;
            // A non-stock bitmap already in another DC is refused. Reselecting it into the same DC
            // is allowed, and stock bitmaps may sit in any number of DCs at once.
            if (!bitmap->stock && bitmap->selected_in != nullptr && bitmap->selected_in != hdc) return nullptr;
            previous = s.bitmap_handle;
            // The displaced bitmap is freed for other DCs only if it was recorded as selected
            // here.
            if (s.bitmap && s.bitmap->selected_in == hdc) s.bitmap->selected_in = nullptr;
            if (!bitmap->stock) bitmap->selected_in = hdc;
            s.bitmap = bitmap;
            s.bitmap_handle = handle;
            break;
        }
        case Kind::Brush:
            previous = s.brush_handle;
            s.brush = std::static_pointer_cast<BrushObject>(object);
            s.brush_handle = handle;
            break;
        case Kind::Pen:
            previous = s.pen_handle;
            s.pen = std::static_pointer_cast<PenObject>(object);
            s.pen_handle = handle;
            break;
        case Kind::Font:
            previous = s.font_handle;
            s.font = std::static_pointer_cast<FontObject>(object);
            s.font_handle = handle;
            break;
        // Any other kind, such as a DC handle, returns null and changes nothing.
        default: return nullptr;
    }
    return previous;
}

HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
    DcState s;
    if (!SnapshotDc(hdc, &s)) return nullptr;
    switch (type) {
        case OBJ_BITMAP: return s.bitmap_handle;
        case OBJ_BRUSH: return s.brush_handle;
        case OBJ_PEN: return s.pen_handle;
        case OBJ_FONT: return s.font_handle;
        default: return nullptr;
    }
}

int GetDeviceCaps(HDC hdc, int index) {
    // Only the DC's existence is checked; the values describe the screen whichever DC is asked.
    if (!LookupAs<DcObject>(hdc, Kind::Dc)) return 0;
    switch (index) {
        case LOGPIXELSX:
        case LOGPIXELSY: return lumiro::gdi::ScreenLogicalDpi();
        case BITSPIXEL: return 32;
        case PLANES: return 1;
        case HORZRES: return 1920;
        case VERTRES: return 1080;
        default: return 0;
    }
}

COLORREF SetTextColor(HDC hdc, COLORREF color) {
    COLORREF previous = CLR_INVALID;
    // If UpdateDc finds no DC, the lambda never runs and previous stays CLR_INVALID. The stored
    // colour keeps only the low 24 bits.
    UpdateDc(hdc, [&](DcState& s) { previous = std::exchange(s.text_color, color & 0xFFFFFF); });
    return previous;
}

COLORREF GetTextColor(HDC hdc) {
    DcState s;
    return SnapshotDc(hdc, &s) ? s.text_color : CLR_INVALID;
}

COLORREF SetBkColor(HDC hdc, COLORREF color) {
    COLORREF previous = CLR_INVALID;
    UpdateDc(hdc, [&](DcState& s) { previous = std::exchange(s.bk_color, color & 0xFFFFFF); });
    return previous;
}

COLORREF GetBkColor(HDC hdc) {
    DcState s;
    return SnapshotDc(hdc, &s) ? s.bk_color : CLR_INVALID;
}

int SetBkMode(HDC hdc, int mode) {
    // An invalid mode is rejected before the DC is looked up, so 0 means either a bad mode or an
    // unknown DC.
    if (mode != TRANSPARENT && mode != OPAQUE) return 0;
    int previous = 0;
    UpdateDc(hdc, [&](DcState& s) { previous = std::exchange(s.bk_mode, mode); });
    return previous;
}

int GetBkMode(HDC hdc) {
    DcState s;
    return SnapshotDc(hdc, &s) ? s.bk_mode : 0;
}

UINT SetTextAlign(HDC hdc, UINT align) {
    UINT previous = GDI_ERROR;
    // The alignment flags are stored as given, without checking.
    UpdateDc(hdc, [&](DcState& s) { previous = std::exchange(s.text_align, align); });
    return previous;
}

UINT GetTextAlign(HDC hdc) {
    DcState s;
    return SnapshotDc(hdc, &s) ? s.text_align : GDI_ERROR;
}

int GetClipBox(HDC hdc, RECT* rect) {
    DcState s;
    if (rect == nullptr || !SnapshotDc(hdc, &s)) return 0;
    Target t;
    // A DC that draws nowhere reports NULLREGION with an all-zero rect rather than an error. That
    // covers the screen DC, a gone window and a memory DC without a bitmap. A DC whose clip is
    // empty, such as a paint area outside the surface, reports the same.
    if (!ResolveTarget(s, &t) || t.Empty()) {
        *rect = RECT{0, 0, 0, 0};
        return 1;
    }
    *rect = t.clip;
    return 2;
}
