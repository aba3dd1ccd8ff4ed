// Invalid areas, WM_PAINT selection, window surfaces, composition and the display sink.
#include "platform/core/paint.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/core/display_bridge.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/window_internal.h"

using namespace lumiro::platform::detail;

namespace {

// Keeps each window's invalid area as one bounding rectangle with an erase flag, and hints the
// owning thread's queue through NotePaint so that Retrieve goes looking for WM_PAINT.
// FindPaintableWindow walks every top-level tree under the table mutex for the first invalid,
// visible window of a thread. BeginWindowPaint or ValidateRect clear the area, and that is what
// stops WM_PAINT. ComposeWindow copies a top-level surface and lays its visible children's
// surfaces over it. Changes are reported to the display sink held in the atomic g_sink when one is
// set.
std::atomic<lumiro::platform::DisplaySink*> g_sink{nullptr};

bool Intersect(const RECT& a, const RECT& b, RECT* out) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Touching or empty results count as no overlap and leave out untouched: {0,0,10,10} and
    // {10,0,20,10} meet only at x = 10.
    if (r.left >= r.right || r.top >= r.bottom) return false;
    *out = r;
    return true;
}

RECT Union(const RECT& a, const RECT& b) {
    // A bounding box: {0,0,10,10} and {20,20,30,30} give {0,0,30,30}, which also covers the space
    // between them.
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

// Adds to a window's invalid area; false when nothing of it lies in the client area.
bool InvalidateLocked(Window& w, const RECT* rect, bool erase) {
    // The client area is the whole window size, in window-relative coordinates.
    const RECT client{0, 0, WidthOf(w.rect), HeightOf(w.rect)};
    RECT area = client;
    if (rect != nullptr && !Intersect(*rect, client, &area)) return false;
    if (rect == nullptr && (client.right <= 0 || client.bottom <= 0)) return false;
    w.update = w.has_update ? Union(w.update, area) : area;
    w.has_update = true;
    // erase stays set once any invalidation asked for it, until the area is validated or painted.
    w.erase = w.erase || erase;
    return true;
}

bool PaintableLocked(const Window* w) {
    return w->has_update && !w->destroying && !w->message_only && IsVisibleLocked(w) && !RootLocked(const_cast<Window*>(w))->minimized;
}

HWND FindInTreeLocked(const Window* w, DWORD thread_id, HWND filter, bool covered) {
    covered = covered || filter == nullptr || w->handle == filter;
    // covered passes down, so once the filter window is met every descendant qualifies. A window
    // is returned before its children, and a hidden window's children are skipped.
    if (covered && w->thread_id == thread_id && PaintableLocked(w)) return w->handle;
    if ((w->style & WS_VISIBLE) == 0) return nullptr;
    for (HWND child : w->children) {
        if (const Window* c = FindLocked(child)) {
            if (HWND found = FindInTreeLocked(c, thread_id, filter, covered)) return found;
        }
    }
    return nullptr;
}

void ComposeChildrenLocked(const Window* w, POINT origin, const RECT& clip, lumiro::platform::Surface* out) {
    for (HWND child : w->children) {
        const Window* c = FindLocked(child);
        if (c == nullptr || (c->style & WS_VISIBLE) == 0) continue;
        const POINT at{origin.x + c->rect.left, origin.y + c->rect.top};
        // The child's surface size, not its rect, sets how much is copied.
        RECT area{at.x, at.y, at.x + c->surface.width, at.y + c->surface.height};
        RECT visible;
        if (!Intersect(area, clip, &visible)) continue;
        // Example: a child at (10,5) with a 20x10 surface under the clip {0,0,25,100} copies rows
        // 5 to 14, 15 pixels each, starting at source column 0.
        for (LONG y = visible.top; y < visible.bottom; ++y) {
            std::memcpy(&out->At(visible.left, y), c->surface.pixels.data() + static_cast<size_t>(y - at.y) * c->surface.width + (visible.left - at.x),
                        static_cast<size_t>(visible.right - visible.left) * sizeof(uint32_t));
        }
        // Grandchildren are clipped to what is visible of their parent, and later children
        // overwrite earlier ones.
        ComposeChildrenLocked(c, at, visible, out);
    }
}

}  // namespace

namespace lumiro::platform::detail {

void NotePaintPending(DWORD thread_id) {
    if (auto queue = lumiro::platform::ThreadQueue::Find(thread_id)) queue->NotePaint();
}

HWND FindPaintableWindow(DWORD thread_id, HWND filter) {
    std::lock_guard lock(TableMutex());
    // Top-level windows of any thread may have children of this thread; parents come first.
    for (HWND top : TopLevelsLocked()) {
        const Window* w = FindLocked(top);
        if (w == nullptr) continue;
        // The table mutex is held for the whole walk, so the tree cannot change underneath it.
        if (HWND found = FindInTreeLocked(w, thread_id, filter, false)) return found;
    }
    return nullptr;
}

HWND DisplayRoot(HWND hwnd) {
    return WithWindow(hwnd, HWND{nullptr}, [](Window& w) -> HWND {
        Window* root = RootLocked(&w);
        // Message-only trees have no display root, so the sink hears nothing of them.
        return root->message_only ? nullptr : root->handle;
    });
}

void NotifyTopLevelChanged(HWND top) {
    if (auto* sink = g_sink.load()) sink->TopLevelChanged(top);
}

void NotifyPixelsChanged(HWND any) {
    auto* sink = g_sink.load();
    if (sink == nullptr) return;
    if (HWND root = DisplayRoot(any)) sink->TopLevelPixelsChanged(root);
}

}  // namespace lumiro::platform::detail

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    std::vector<DWORD> threads;
    {
        std::lock_guard lock(TableMutex());
        if (hwnd == nullptr) {
            for (auto& [handle, w] : WindowMapLocked()) {
                if (InvalidateLocked(*w, nullptr, erase != FALSE)) threads.push_back(w->thread_id);
            }
        } else {
            Window* w = FindLocked(hwnd);
            if (w == nullptr) {
                SetLastError(ERROR_INVALID_WINDOW_HANDLE);
                return FALSE;
            }
            if (InvalidateLocked(*w, rect, erase != FALSE)) threads.push_back(w->thread_id);
        }
    }
    // Threads are deduplicated (7, 3, 7 become 3, 7) and notified only after the table mutex is
    // released.
    std::sort(threads.begin(), threads.end());
    threads.erase(std::unique(threads.begin(), threads.end()), threads.end());
    for (DWORD t : threads) NotePaintPending(t);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    return WithWindow(hwnd, FALSE, [rect](Window& w) {
        // One bounding rectangle: validating part of it validates all when it covers the area.
        if (rect == nullptr || (rect->left <= w.update.left && rect->top <= w.update.top &&
                                rect->right >= w.update.right && rect->bottom >= w.update.bottom)) {
            // The update area is a single rectangle, so a rect that does not cover all of it
            // validates nothing: {0,0,10,10} against {0,0,30,30} leaves the area invalid.
            w.has_update = false;
            w.erase = false;
            w.update = RECT{};
        }
        // TRUE even when nothing was validated; an unknown window gets WithWindow's fallback
        // FALSE.
        return TRUE;
    });
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    return WithWindow(hwnd, FALSE, [rect](Window& w) {
        if (rect != nullptr) *rect = w.has_update ? w.update : RECT{};
        return w.has_update ? TRUE : FALSE;
    });
}

BOOL UpdateWindow(HWND hwnd) {
    if (!IsWindow(hwnd)) return FALSE;
    std::vector<HWND> tree{hwnd};
    EnumChildWindows(hwnd, [](HWND h, LPARAM lp) {
        reinterpret_cast<std::vector<HWND>*>(lp)->push_back(h);
        return TRUE;
    }, reinterpret_cast<LPARAM>(&tree));
    // The window comes before its descendants, and only the calling thread's paintable windows are
    // sent WM_PAINT, sent rather than posted.
    for (HWND h : tree) {
        const bool due = WithWindow(h, false, [](Window& w) {
            return w.thread_id == GetCurrentThreadId() && PaintableLocked(&w);
        });
        if (due) SendMessageW(h, WM_PAINT, 0, 0);
    }
    return TRUE;
}

namespace lumiro::platform {

Surface* WindowSurface(HWND hwnd) {
    return WithWindow(hwnd, static_cast<Surface*>(nullptr), [](detail::Window& w) { return &w.surface; });
}

std::shared_ptr<Surface> WindowSurfaceShared(HWND hwnd) {
    std::lock_guard lock(detail::TableMutex());
    auto it = detail::WindowMapLocked().find(reinterpret_cast<ULONG_PTR>(hwnd));
    if (it == detail::WindowMapLocked().end()) return nullptr;
    const std::shared_ptr<detail::Window>& window = it->second;
    // The aliasing constructor points at the surface but shares ownership of the Window, so the
    // surface lives as long as the returned pointer.
    return std::shared_ptr<Surface>(window, &window->surface);
}

bool BeginWindowPaint(HWND hwnd, RECT* update, bool* erase) {
    return WithWindow(hwnd, false, [&](detail::Window& w) {
        // Reads and clears the update state within one WithWindow call, so an invalidation after
        // this shows up as a new update.
        const bool had = w.has_update;
        if (update != nullptr) *update = had ? w.update : RECT{};
        if (erase != nullptr) *erase = had && w.erase;
        w.has_update = false;
        w.erase = false;
        w.update = RECT{};
        return had;
    });
}

void WindowPixelsChanged(HWND hwnd) { NotifyPixelsChanged(hwnd); }

void SetDisplaySink(DisplaySink* sink) { g_sink.store(sink); }
DisplaySink* GetDisplaySink() { return g_sink.load(); }

bool ComposeWindow(HWND top, Surface* out) {
    if (out == nullptr) return false;
    std::lock_guard lock(TableMutex());
    const detail::Window* w = FindLocked(top);
    // Child windows are composed only as part of their top-level window.
    if (w == nullptr || (w->style & WS_CHILD) != 0) return false;
    *out = w->surface;
    ComposeChildrenLocked(w, POINT{0, 0}, RECT{0, 0, out->width, out->height}, out);
    return true;
}

std::vector<HWND> ShownTopLevelWindows() {
    std::lock_guard lock(TableMutex());
    std::vector<HWND> out;
    for (HWND h : TopLevelsLocked()) {
        const detail::Window* w = FindLocked(h);
        if (w != nullptr && (w->style & WS_VISIBLE) != 0 && !w->minimized && !w->message_only) out.push_back(h);
    }
    return out;
}

}  // namespace lumiro::platform
