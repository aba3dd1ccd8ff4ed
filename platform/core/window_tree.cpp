// Relations between windows: parent, owner, ancestors, siblings, and the enumeration calls.
#include <algorithm>

#include "platform/core/window.h"
#include "platform/core/window_internal.h"

using namespace lumiro::platform::detail;

namespace {

// Siblings in enumeration order: a parent's children as created; top-level windows topmost first.
std::vector<HWND> SiblingsLocked(const Window* w) {
    // A child's siblings are its parent's children. If the parent handle no longer resolves, the
    // child has no siblings.
    if ((w->style & WS_CHILD) != 0 && w->parent != nullptr) {
        if (const Window* parent = FindLocked(w->parent)) return parent->children;
        return {};
    }
    // A message-only window is its only sibling, so it never shows up among the top-level windows.
    if (w->message_only) return {w->handle};
    const auto& tops = TopLevelsLocked();
    // TopLevelsLocked is kept bottom first, so reading it backwards gives the topmost-first order.
    return std::vector<HWND>(tops.rbegin(), tops.rend());
}

// The walk is depth-first with each child before its descendants. Example: children A and B, where
// A has A1, give A, A1, B.
void CollectLocked(const Window* w, std::vector<HWND>* out) {
    for (HWND child : w->children) {
        out->push_back(child);
        if (const Window* c = FindLocked(child)) CollectLocked(c, out);
    }
}

// A thread_filter of 0 means all threads. The lock covers only the copy, so callbacks can run
// without it.
std::vector<HWND> TopLevelsTopFirst(DWORD thread_filter) {
    std::lock_guard lock(TableMutex());
    std::vector<HWND> out;
    const auto& tops = TopLevelsLocked();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        const Window* w = FindLocked(*it);
        if (w != nullptr && (thread_filter == 0 || w->thread_id == thread_filter)) out.push_back(*it);
    }
    return out;
}

// Calls proc for each window still alive; FALSE as soon as proc says stop.
BOOL CallEach(const std::vector<HWND>& list, WNDENUMPROC proc, LPARAM lparam) {
    // IsWindow is checked for each handle because an earlier callback may have destroyed a later
    // window.
    for (HWND h : list) {
        if (!IsWindow(h)) continue;
        if (!proc(h, lparam)) return FALSE;
    }
    return TRUE;
}

}  // namespace

// An overlapped window returns null here even when it has an owner; only a popup reports its
// owner.
HWND GetParent(HWND hwnd) {
    return WithWindow(hwnd, HWND{nullptr}, [](Window& w) -> HWND {
        if (w.style & WS_CHILD) return w.parent;
        if (w.style & WS_POPUP) return w.owner;
        return nullptr;
    });
}

HWND GetWindow(HWND hwnd, UINT cmd) {
    return WithWindow(hwnd, HWND{nullptr}, [cmd](Window& w) -> HWND {
        // A child has no owner, whatever is stored in the owner field.
        if (cmd == GW_OWNER) return (w.style & WS_CHILD) ? nullptr : w.owner;
        // This returns the first child in creation order.
        if (cmd == GW_CHILD) return w.children.empty() ? nullptr : w.children.front();
        const std::vector<HWND> siblings = SiblingsLocked(&w);
        if (siblings.empty()) return nullptr;
        // If the window is not in its sibling list, it is end(), and then GW_HWNDNEXT and
        // GW_HWNDPREV both return null.
        auto it = std::find(siblings.begin(), siblings.end(), w.handle);
        switch (cmd) {
            case GW_HWNDFIRST: return siblings.front();
            case GW_HWNDLAST: return siblings.back();
            case GW_HWNDNEXT: return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
            case GW_HWNDPREV: return (it == siblings.end() || it == siblings.begin()) ? nullptr : *(it - 1);
            default: return nullptr;
        }
    });
}

HWND GetAncestor(HWND hwnd, UINT flags) {
    return WithWindow(hwnd, HWND{nullptr}, [flags](Window& w) -> HWND {
        switch (flags) {
            case GA_PARENT: return (w.style & WS_CHILD) ? w.parent : nullptr;
            case GA_ROOT: return RootLocked(&w)->handle;
            case GA_ROOTOWNER: {
                Window* r = RootLocked(&w);
                // This alternates between taking an owner and climbing to that owner's root. It
                // stops when a root has no owner or the owner no longer resolves.
                while (r->owner != nullptr) {
                    Window* o = FindLocked(r->owner);
                    if (o == nullptr) break;
                    r = RootLocked(o);
                }
                return r->handle;
            }
            default: return nullptr;
        }
    });
}

BOOL IsChild(HWND parent, HWND hwnd) {
    // A window is not its own child, and a null parent never has children.
    if (parent == nullptr || parent == hwnd) return FALSE;
    std::lock_guard lock(TableMutex());
    const Window* w = FindLocked(hwnd);
    // Only WS_CHILD links are followed, so a popup is never a child of its owner.
    while (w != nullptr && (w->style & WS_CHILD) != 0 && w->parent != nullptr) {
        if (w->parent == parent) return TRUE;
        w = FindLocked(w->parent);
    }
    return FALSE;
}

BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM lparam) {
    // Unlike EnumWindows, this returns FALSE when the thread has no top-level windows.
    if (proc == nullptr || thread_id == 0) return FALSE;
    const std::vector<HWND> list = TopLevelsTopFirst(thread_id);
    if (list.empty()) return FALSE;
    return CallEach(list, proc, lparam);
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lparam) {
    if (proc == nullptr) return FALSE;
    return CallEach(TopLevelsTopFirst(0), proc, lparam);
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lparam) {
    if (proc == nullptr) return FALSE;
    // A null parent enumerates top-level windows, topmost first.
    if (parent == nullptr) return EnumWindows(proc, lparam);
    std::vector<HWND> list;
    {
        std::lock_guard lock(TableMutex());
        const Window* w = FindLocked(parent);
        if (w == nullptr) return FALSE;
        // Every descendant is collected, not only the direct children.
        CollectLocked(w, &list);
    }
    // The list is taken first, as on Windows: windows made during the walk are not met.
    return CallEach(list, proc, lparam);
}

HWND GetDlgItem(HWND dialog, int id) {
    std::lock_guard lock(TableMutex());
    const Window* w = FindLocked(dialog);
    if (w == nullptr) return nullptr;
    // Only direct children are searched, in creation order, and the first one whose id matches is
    // returned.
    for (HWND child : w->children) {
        const Window* c = FindLocked(child);
        // The stored id is narrowed to int before the comparison.
        if (c != nullptr && static_cast<int>(c->id) == id) return child;
    }
    SetLastError(1421);  // ERROR_CONTROL_ID_NOT_FOUND
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    // A window without WS_CHILD reports 0, whatever id it stores.
    return WithWindow(hwnd, 0, [](Window& w) { return (w.style & WS_CHILD) ? static_cast<int>(w.id) : 0; });
}
