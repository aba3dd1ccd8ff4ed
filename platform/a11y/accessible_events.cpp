// Window events and painted-text changes as ATK signals.
#include "platform/a11y/accessible_events.h"

// Before GLib: its TRUE and FALSE macros must not replace our constants' names.
#include "platform/core/types.h"
#include <atk/atk.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/a11y/accessible_object.h"
#include "platform/a11y/accessible_tree.h"
#include "platform/a11y/painted_texts.h"
#include "platform/a11y/text_utf8.h"
#include "platform/core/input.h"
#include "platform/core/win_event.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/core/window_styles.h"

namespace lumiro::a11y::detail {
namespace {

// Not window events: the window's painted texts changed; the focus moved onto one of them.
constexpr DWORD EVENT_PAINTED_TEXTS = 0xA11F;
constexpr DWORD EVENT_PAINTED_FOCUS = 0xA120;

struct QueuedEvent {
    DWORD event;
    HWND hwnd;
    LONG child;
};

std::mutex g_mutex;
std::vector<QueuedEvent> g_queue;
bool g_scheduled = false;
std::atomic<bool> g_signalling{false};

// On the UI thread: the object that has the focus and the active window, each with its own
// reference, and the last selected item of each list whose selection was announced.
AtkObject* g_focus = nullptr;
AtkObject* g_active = nullptr;
std::map<HWND, int> g_selected;

void Hold(AtkObject** slot, AtkObject* object) {
    if (object != nullptr) g_object_ref(object);
    if (*slot != nullptr) g_object_unref(*slot);
    *slot = object;
}


bool IsAtkWindow(AtkObject* object) { return object != nullptr && G_TYPE_CHECK_INSTANCE_TYPE(object, ATK_TYPE_WINDOW); }

int IndexIn(const Node& parent, const Node& child) {
    const std::vector<Node> children = ChildrenOf(parent);
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i] == child) return static_cast<int>(i);
    }
    return -1;
}

void OnShown(HWND hwnd, bool shown) {
    if (!IsWindow(hwnd)) return;
    const Node node{NodeKind::Window, hwnd, -1};
    const Node parent = ParentOf(node);
    AtkObject* parent_object = ExistingObject(parent);
    if (shown) {
        AtkObject* object = ObjectFor(node);
        if (object == nullptr) return;
        if (parent_object != nullptr) {
            g_signal_emit_by_name(parent_object, "children-changed::add", IndexIn(parent, node), object);
        }
        atk_object_notify_state_change(object, ATK_STATE_VISIBLE, TRUE);
        atk_object_notify_state_change(object, ATK_STATE_SHOWING, TRUE);
        if (IsAtkWindow(object)) g_signal_emit_by_name(object, "create");
        return;
    }
    AtkObject* object = ExistingObject(node);
    if (object == nullptr) return;
    atk_object_notify_state_change(object, ATK_STATE_SHOWING, FALSE);
    atk_object_notify_state_change(object, ATK_STATE_VISIBLE, FALSE);
    if (parent_object != nullptr) g_signal_emit_by_name(parent_object, "children-changed::remove", -1, object);
}

void OnDestroyed(HWND hwnd) {
    ForgetAlert(hwnd);
    ForgetPaintedTexts(hwnd);
    g_selected.erase(hwnd);
    Node held;
    if (g_focus != nullptr && (!NodeOfObject(g_focus, &held) || held.hwnd == hwnd)) Hold(&g_focus, nullptr);
    AtkObject* object = TakeWindowObjects(hwnd);
    if (object == nullptr) return;
    if (IsAtkWindow(object)) g_signal_emit_by_name(object, "destroy");
    if (object == g_active) Hold(&g_active, nullptr);
    g_object_unref(object);
}

void Announce(AtkObject* object);

void OnNameChanged(HWND hwnd) {
    if (AnnouncesTextChanges(hwnd) && IsWindowVisible(hwnd)) {
        if (AtkObject* live = ObjectFor(Node{NodeKind::Window, hwnd, -1})) Announce(live);
        return;
    }
    AtkObject* object = ExistingObject(Node{NodeKind::Window, hwnd, -1});
    if (object != nullptr) g_object_notify(G_OBJECT(object), "accessible-name");
}

void OnFocus(HWND hwnd, LONG child, bool painted = false) {
    Node node{NodeKind::Window, hwnd, -1};
    // A window that holds the focus for a painted button of its own gives it to that button.
    if (!painted && child == 0 && FocusedPaintedText(hwnd) >= 0) {
        painted = true;
        child = FocusedPaintedText(hwnd);
    }
    if (painted) {
        if (child < 0 || GetFocus() != hwnd) return;
        node = Node{NodeKind::Painted, hwnd, static_cast<int>(child)};
    } else if (child > 0) {
        node = Node{NodeKind::Item, hwnd, child - 1};
    } else if (WindowFacts(hwnd).role == Role::List && ListOf(hwnd).caret >= 0) {
        node = Node{NodeKind::Item, hwnd, ListOf(hwnd).caret};
    }
    AtkObject* object = ObjectFor(node);
    if (object == nullptr || object == g_focus) return;
    if (g_focus != nullptr && !IsDefunct(g_focus)) atk_object_notify_state_change(g_focus, ATK_STATE_FOCUSED, FALSE);
    Hold(&g_focus, object);
    atk_object_notify_state_change(object, ATK_STATE_FOCUSED, TRUE);
}

void OnActivated(HWND hwnd) {
    AtkObject* object = ObjectFor(Node{NodeKind::Window, hwnd, -1});
    if (object == nullptr || object == g_active) return;
    if (g_active != nullptr && !IsDefunct(g_active)) {
        atk_object_notify_state_change(g_active, ATK_STATE_ACTIVE, FALSE);
        if (IsAtkWindow(g_active)) g_signal_emit_by_name(g_active, "deactivate");
    }
    Hold(&g_active, object);
    atk_object_notify_state_change(object, ATK_STATE_ACTIVE, TRUE);
    if (IsAtkWindow(object)) g_signal_emit_by_name(object, "activate");
}

void OnSelection(HWND list) {
    AtkObject* object = ExistingObject(Node{NodeKind::Window, list, -1});
    const int now = ListOf(list).selected;
    auto it = g_selected.find(list);
    const int before = it != g_selected.end() ? it->second : -1;
    g_selected[list] = now;
    if (object == nullptr) return;
    if (before != now) {
        if (AtkObject* old = ExistingObject(Node{NodeKind::Item, list, before})) atk_object_notify_state_change(old, ATK_STATE_SELECTED, FALSE);
        if (now >= 0) {
            if (AtkObject* item = ObjectFor(Node{NodeKind::Item, list, now})) atk_object_notify_state_change(item, ATK_STATE_SELECTED, TRUE);
        }
    }
    g_signal_emit_by_name(object, "selection-changed");
}

void OnRefilled(HWND list) {
    AtkObject* object = ExistingObject(Node{NodeKind::Window, list, -1});
    if (object != nullptr) {
        for (int i = 0;; ++i) {
            AtkObject* item = ExistingObject(Node{NodeKind::Item, list, i});
            if (item == nullptr) break;
            g_signal_emit_by_name(object, "children-changed::remove", i, item);
        }
    }
    if (g_focus != nullptr) {
        Node held;
        if (!NodeOfObject(g_focus, &held) || (held.kind == NodeKind::Item && held.hwnd == list)) Hold(&g_focus, nullptr);
    }
    DropItemObjects(list);
    g_selected.erase(list);
    if (object == nullptr) return;
    const size_t count = ListOf(list).names.size();
    for (size_t i = 0; i < count; ++i) {
        AtkObject* item = ObjectFor(Node{NodeKind::Item, list, static_cast<int>(i)});
        if (item != nullptr) g_signal_emit_by_name(object, "children-changed::add", static_cast<guint>(i), item);
    }
    g_signal_emit_by_name(object, "visible-data-changed");
}

void OnStateChanged(HWND hwnd) {
    AtkObject* object = ExistingObject(Node{NodeKind::Window, hwnd, -1});
    if (object == nullptr) return;
    const bool enabled = WindowFacts(hwnd).enabled;
    atk_object_notify_state_change(object, ATK_STATE_ENABLED, enabled);
    atk_object_notify_state_change(object, ATK_STATE_SENSITIVE, enabled);
}

// A line that changes while the person waits is a notification that shows again with its new text:
// what screen readers speak unasked (a name change alone they speak only for the focus).
void Announce(AtkObject* object) {
    g_object_notify(G_OBJECT(object), "accessible-name");
    atk_object_notify_state_change(object, ATK_STATE_SHOWING, TRUE);
}

void OnPaintedTexts(HWND hwnd) {
    if (!IsWindow(hwnd)) return;
    const Node window{NodeKind::Window, hwnd, -1};
    AtkObject* window_object = ExistingObject(window);
    if (window_object != nullptr) {
        // The object keeps the name and description it last gave: a different one is a change.
        const Facts facts = WindowFacts(hwnd);
        const std::string name = Utf8(facts.name);
        const std::string description = Utf8(facts.description);
        if (window_object->name == nullptr || name != window_object->name) g_object_notify(G_OBJECT(window_object), "accessible-name");
        if (description != (window_object->description != nullptr ? window_object->description : "")) {
            g_object_notify(G_OBJECT(window_object), "accessible-description");
        }
    }
    const std::vector<PaintedText> texts = PaintedTextsOf(hwnd);
    const int count = static_cast<int>(texts.size());
    for (int i = 0;; ++i) {
        AtkObject* object = ExistingObject(Node{NodeKind::Painted, hwnd, i});
        if (object == nullptr && i >= count) break;
        if (object == nullptr) {
            if (window_object != nullptr) {
                AtkObject* added = ObjectFor(Node{NodeKind::Painted, hwnd, i});
                if (added == nullptr) continue;
                g_signal_emit_by_name(window_object, "children-changed::add", static_cast<guint>(i), added);
                // A status line that appears is announced with its text, as a change of it would be
                // (the event carries the text, which outlives a line that is gone again at once).
                if (texts[static_cast<size_t>(i)].live == Liveness::Polite) Announce(added);
            }
            continue;
        }
        if (i >= count) {
            if (window_object != nullptr) g_signal_emit_by_name(window_object, "children-changed::remove", i, object);
            continue;
        }
        // A line that becomes one that changes while the person waits (or stops being one) has
        // another role: readers keep the role they were given, so they are told first, or they
        // would take the announcement of a plain line's new text for nothing to say. The object's
        // own role field keeps the role it last gave.
        const AtkRole role = atk_object_get_role(object);
        if (object->role != role) {
            const bool given_before = object->role != ATK_ROLE_INVALID && object->role != ATK_ROLE_UNKNOWN;
            object->role = role;
            if (given_before) g_object_notify(G_OBJECT(object), "accessible-role");
        }
        // The object keeps the name it last gave; a different one now is a change to announce.
        const std::string now = Utf8(texts[static_cast<size_t>(i)].text);
        if (object->name == nullptr || now != object->name) {
            if (texts[static_cast<size_t>(i)].live == Liveness::Polite) Announce(object);
            else g_object_notify(G_OBJECT(object), "accessible-name");
        }
    }
    DropPaintedObjects(hwnd, count);
}

void Handle(const QueuedEvent& e) {
    switch (e.event) {
        case EVENT_OBJECT_SHOW: OnShown(e.hwnd, true); break;
        case EVENT_OBJECT_HIDE: OnShown(e.hwnd, false); break;
        case EVENT_OBJECT_DESTROY: OnDestroyed(e.hwnd); break;
        case EVENT_OBJECT_NAMECHANGE: OnNameChanged(e.hwnd); break;
        case EVENT_OBJECT_FOCUS: OnFocus(e.hwnd, e.child); break;
        case EVENT_SYSTEM_FOREGROUND: OnActivated(e.hwnd); break;
        case EVENT_OBJECT_SELECTION: OnSelection(e.hwnd); break;
        case EVENT_OBJECT_REORDER: OnRefilled(e.hwnd); break;
        case EVENT_OBJECT_STATECHANGE: OnStateChanged(e.hwnd); break;
        case EVENT_PAINTED_TEXTS: OnPaintedTexts(e.hwnd); break;
        case EVENT_PAINTED_FOCUS: OnFocus(e.hwnd, e.child, true); break;
        default: break;
    }
}

gboolean HandleQueued(gpointer) {
    HandleQueuedEvents();
    return G_SOURCE_REMOVE;
}

void Queue(DWORD event, HWND hwnd, LONG child) {
    std::lock_guard lock(g_mutex);
    // A list refilled item by item is one refill: only the last report of a run counts.
    if (event == EVENT_OBJECT_REORDER && !g_queue.empty() && g_queue.back().event == event && g_queue.back().hwnd == hwnd) return;
    g_queue.push_back(QueuedEvent{event, hwnd, child});
    if (!g_scheduled) {
        g_scheduled = true;
        // Thread-safe: wakes the context's wait wherever it is.
        g_idle_add_full(G_PRIORITY_DEFAULT, HandleQueued, nullptr, nullptr);
    }
}

void Sink(DWORD event, HWND hwnd, LONG, LONG child) {
    if (event == EVENT_SYSTEM_ALERT) MarkAlert(hwnd);
    if (!g_signalling.load()) {
        if (event == EVENT_OBJECT_DESTROY) {
            ForgetAlert(hwnd);
            ForgetPaintedTexts(hwnd);
        }
        return;
    }
    Queue(event, hwnd, child);
}

void PaintedObserver(HWND hwnd) {
    if (g_signalling.load()) Queue(EVENT_PAINTED_TEXTS, hwnd, 0);
}

void PaintedFocusObserver(HWND hwnd, int index) {
    if (g_signalling.load()) Queue(EVENT_PAINTED_FOCUS, hwnd, index);
}

}  // namespace

void InstallEventSink() {
    platform::SetWinEventSink(Sink);
    SetPaintedTextsObserver(PaintedObserver);
    SetPaintedFocusObserver(PaintedFocusObserver);
}

void RemoveEventSink() {
    platform::SetWinEventSink(nullptr);
    SetPaintedTextsObserver(nullptr);
    SetPaintedFocusObserver(nullptr);
    SetSignalling(false);
    Hold(&g_focus, nullptr);
    Hold(&g_active, nullptr);
    g_selected.clear();
}

void SetSignalling(bool on) { g_signalling.store(on); }

void AnnounceActiveWindow() {
    if (!g_signalling.load()) return;
    HWND active = GetActiveWindow();
    if (active == nullptr) return;
    Queue(EVENT_SYSTEM_FOREGROUND, active, 0);
    // Its lines that say what it is doing are said with it, as if they had just changed.
    for (HWND line : TextAnnouncingWindows()) {
        if (IsWindowVisible(line) && GetAncestor(line, GA_ROOT) == active) Queue(EVENT_OBJECT_NAMECHANGE, line, 0);
    }
    // A page made hidden may hold the focus until its turn comes: that is no focus to speak of.
    if (HWND focus = GetFocus(); focus != nullptr && IsWindowVisible(focus)) Queue(EVENT_OBJECT_FOCUS, focus, 0);
}

void HandleQueuedEvents() {
    std::vector<QueuedEvent> events;
    {
        std::lock_guard lock(g_mutex);
        events.swap(g_queue);
        g_scheduled = false;
    }
    for (const QueuedEvent& e : events) {
        NextTurn();
        Handle(e);
    }
}

}  // namespace lumiro::a11y::detail
