// The table of accessible objects and the walk over windows, painted texts and list items.
#include "platform/a11y/accessible_tree.h"

#include <map>
#include <tuple>

#include "platform/a11y/accessible_object.h"
#include "platform/a11y/painted_texts.h"
#include "platform/core/input.h"
#include "platform/core/window.h"
#include "platform/core/window_styles.h"

namespace lumiro::a11y::detail {
namespace {

// Maps each node to its object and holds one reference per object, released in Drop. The map is
// allocated once and never deleted, so it stays usable during static destruction.
std::map<Node, AtkObject*>& Table() {
    static auto* table = new std::map<Node, AtkObject*>();
    return *table;
}

// A list's view stamped with the turn it was read in.
struct CachedList {
    unsigned long turn = 0;
    ListView view;
};
std::map<HWND, CachedList>& Lists() {
    static auto* lists = new std::map<HWND, CachedList>();
    return *lists;
}
// Starts at 1 so a new CachedList (turn 0) is always read on first use.
unsigned long g_turn = 1;

// The root is made lazily and kept outside the table.
AtkObject* g_root = nullptr;

unsigned InterfacesFor(const Node& node) {
    // The application and list items get the base type, with no extra interfaces.
    if (node.kind == NodeKind::Application || node.kind == NodeKind::Item) return 0;
    const Facts f = NodeFacts(node);
    unsigned bits = 0;
    if (f.has_action) bits |= IFACE_ACTION;
    if (f.has_text) bits |= IFACE_TEXT;
    if (f.has_selection) bits |= IFACE_SELECTION;
    // Only top-level windows carry AtkWindow.
    if (node.kind == NodeKind::Window && (GetWindowLongW(node.hwnd, GWL_STYLE) & WS_CHILD) == 0) bits |= IFACE_WINDOW;
    return bits;
}

// Removed from the table first, then marked defunct so holders of the object see it gone, then the
// table's reference is released.
void Drop(std::map<Node, AtkObject*>::iterator it) {
    AtkObject* object = it->second;
    Table().erase(it);
    MarkDefunct(object);
    g_object_unref(object);
}

std::vector<PaintedText> PaintedOf(const Node& node) { return PaintedTextsOf(node.hwnd); }

}  // namespace

// Orders by kind, then handle as an integer, then index; the table is sorted by this.
bool Node::operator<(const Node& o) const {
    return std::make_tuple(static_cast<int>(kind), reinterpret_cast<ULONG_PTR>(hwnd), index) <
           std::make_tuple(static_cast<int>(o.kind), reinterpret_cast<ULONG_PTR>(o.hwnd), o.index);
}

AtkObject* RootObject() {
    // Node{} is what ParentOf gives a top-level window.
    if (g_root == nullptr) g_root = NewAccessible(Node{}, 0);
    return g_root;
}

AtkObject* ObjectFor(const Node& node) {
    if (node.kind == NodeKind::Application) return RootObject();
    // No object is made for a node that does not exist now.
    if (!NodeExists(node)) return nullptr;
    auto it = Table().find(node);
    if (it != Table().end()) return it->second;
    // Interfaces are chosen once, from the facts at creation; a later change of facts does not
    // change the object's type.
    AtkObject* object = NewAccessible(node, InterfacesFor(node));
    Table()[node] = object;
    return object;
}

AtkObject* ExistingObject(const Node& node) {
    // Never creates anything; null if the root has not been made yet.
    if (node.kind == NodeKind::Application) return g_root;
    auto it = Table().find(node);
    return it != Table().end() ? it->second : nullptr;
}

void NextTurn() { ++g_turn; }

const ListView& ListOf(HWND list) {
    // The first lookup makes an entry at turn 0. The list is read again whenever its stamp
    // differs: cached turn 1 after NextTurn sets 2 calls ReadList.
    CachedList& cached = Lists()[list];
    if (cached.turn != g_turn) {
        cached.view = ReadList(list);
        cached.turn = g_turn;
    }
    return cached.view;
}

bool NodeExists(const Node& node) {
    switch (node.kind) {
        case NodeKind::Application: return true;
        case NodeKind::Window: return IsWindow(node.hwnd) != FALSE;
        case NodeKind::Painted:
            // Each check reads the current painted texts, so a shrunk page makes higher indexes
            // stop existing.
            return IsWindow(node.hwnd) && node.index >= 0 && static_cast<size_t>(node.index) < PaintedOf(node).size();
        case NodeKind::Item:
            return IsWindow(node.hwnd) && node.index >= 0 && static_cast<size_t>(node.index) < ListOf(node.hwnd).names.size();
    }
    return false;
}

Facts NodeFacts(const Node& node) {
    Facts f;
    // A node that no longer exists gets the default facts.
    if (!NodeExists(node)) return f;
    switch (node.kind) {
        case NodeKind::Application: return f;
        case NodeKind::Window: return WindowFacts(node.hwnd);
        case NodeKind::Painted: {
            const Facts window = WindowFacts(node.hwnd);
            const PaintedText painted = PaintedOf(node)[static_cast<size_t>(node.index)];
            f.role = painted.kind == PaintedKind::PushButton ? Role::PushButton
                     : painted.live == Liveness::Polite       ? Role::Notification
                                                              : Role::Label;
            f.name = painted.text;
            f.enabled = window.enabled;
            f.visible = f.showing = window.showing;
            f.has_action = painted.kind == PaintedKind::PushButton;
            f.focusable = painted.kind == PaintedKind::PushButton;
            // Focused only when the window has focus and its focused painted index is this one.
            f.focused = f.focusable && FocusedPaintedText(node.hwnd) == node.index && GetFocus() == node.hwnd;
            f.has_text = painted.kind == PaintedKind::Label;
            return f;
        }
        case NodeKind::Item: {
            const Facts list = WindowFacts(node.hwnd);
            const ListView& view = ListOf(node.hwnd);
            f.role = Role::ListItem;
            f.name = view.names[static_cast<size_t>(node.index)];
            f.enabled = list.enabled;
            f.visible = true;
            // Showing only within the visible rows: top 10 and rows 5 show items 10 to 14.
            f.showing = list.showing && node.index >= view.top && node.index < view.top + view.rows;
            f.focusable = true;
            f.focused = view.caret == node.index;
            return f;
        }
    }
    return f;
}

Node ParentOf(const Node& node) {
    if (node.kind == NodeKind::Application) return node;
    // Painted texts and list items have their window as parent.
    if (node.kind != NodeKind::Window) return Node{NodeKind::Window, node.hwnd, -1};
    // A child window with a parent gets that window; anything else is under the root.
    if ((GetWindowLongW(node.hwnd, GWL_STYLE) & WS_CHILD) != 0) {
        HWND parent = GetParent(node.hwnd);
        if (parent != nullptr) return Node{NodeKind::Window, parent, -1};
    }
    return Node{};
}

std::vector<Node> ChildrenOf(const Node& node) {
    std::vector<Node> out;
    if (node.kind == NodeKind::Application) {
        for (HWND top : ShownTopLevels()) out.push_back(Node{NodeKind::Window, top, -1});
        return out;
    }
    if (node.kind != NodeKind::Window || !IsWindow(node.hwnd)) return out;
    // A list box's children are its items only.
    if (WindowFacts(node.hwnd).role == Role::List) {
        const size_t count = ListOf(node.hwnd).names.size();
        for (size_t i = 0; i < count; ++i) out.push_back(Node{NodeKind::Item, node.hwnd, static_cast<int>(i)});
        return out;
    }
    // Painted texts come before child windows; GetIndexInParent counts in this order.
    const size_t painted = PaintedOf(node).size();
    for (size_t i = 0; i < painted; ++i) out.push_back(Node{NodeKind::Painted, node.hwnd, static_cast<int>(i)});
    for (HWND child : VisibleChildren(node.hwnd)) out.push_back(Node{NodeKind::Window, child, -1});
    return out;
}

AtkObject* TakeWindowObjects(HWND hwnd) {
    AtkObject* own = nullptr;
    for (auto it = Table().begin(); it != Table().end();) {
        auto next = std::next(it);
        // The window's own object is marked defunct but not released: its table reference passes
        // to the caller, who must release it.
        if (it->first.hwnd == hwnd) {
            if (it->first.kind == NodeKind::Window) {
                own = it->second;
                Table().erase(it);
                MarkDefunct(own);
            } else {
                Drop(it);
            }
        }
        it = next;
    }
    // The cached view goes too, so a new window with the same handle is read afresh.
    Lists().erase(hwnd);
    return own;
}

void DropItemObjects(HWND list) {
    for (auto it = Table().begin(); it != Table().end();) {
        auto next = std::next(it);
        if (it->first.hwnd == list && it->first.kind == NodeKind::Item) Drop(it);
        it = next;
    }
    Lists().erase(list);
}

// Drops painted objects from index from onward: from 3 drops 3, 4, … and keeps 0 to 2.
void DropPaintedObjects(HWND hwnd, int from) {
    for (auto it = Table().begin(); it != Table().end();) {
        auto next = std::next(it);
        if (it->first.hwnd == hwnd && it->first.kind == NodeKind::Painted && it->first.index >= from) Drop(it);
        it = next;
    }
}

void DropAllObjects() {
    while (!Table().empty()) Drop(Table().begin());
    Lists().clear();
    if (g_root != nullptr) {
        // The root is released separately, since it is not in the table.
        g_object_unref(g_root);
        g_root = nullptr;
    }
}

}  // namespace lumiro::a11y::detail
