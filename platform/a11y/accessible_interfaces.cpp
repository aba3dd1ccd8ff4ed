// AtkComponent, AtkAction, AtkText and AtkSelection of the accessible objects. Each request is
// checked against what exists when it arrives (indexes, offsets, the window itself); actions are
// posted to the window's thread as input would be, so a click that opens a modal box does not hold
// the reader's call until the box closes.
#include "platform/a11y/accessible_actions.h"

#include <algorithm>

#include "platform/a11y/accessible_object.h"
#include "platform/a11y/painted_texts.h"
#include "platform/a11y/text_utf8.h"
#include "platform/controls/control_types.h"
#include "platform/core/input.h"
#include "platform/core/message_queue.h"
#include "platform/core/messages.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/core/window_styles.h"

namespace lumiro::a11y::detail {
namespace {

// The only action name any node offers. Every AtkAction getter below accepts action index 0 alone
// and refuses every other index.
constexpr const char* ACTION_CLICK = "click";

// Every interface entry point starts here. The object must be ours and not marked defunct
// (NodeOfObject), and its node must still exist now (NodeExists), so a window destroyed or a
// painted text removed since the object was made yields false.
bool LiveNode(gpointer object, Node* node) { return NodeOfObject(ATK_OBJECT(object), node) && NodeExists(*node); }

// Moves a client-area rectangle to screen coordinates by the screen position of the client origin.
// For example, client rect (10,5,60,25) in a window whose client origin is at (200,100) becomes
// (210,105,260,125).
RECT ClientToScreenRect(HWND hwnd, RECT r) {
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    return RECT{r.left + origin.x, r.top + origin.y, r.right + origin.x, r.bottom + origin.y};
}

// ---- AtkComponent ------------------------------------------------------------------------------

void GetExtents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
    *x = *y = *width = *height = -1;
    // All four outputs stay -1 when the object is gone or has no rectangle; the application never
    // has one. GetRangeExtents relies on a negative width to tell that case.
    Node node;
    RECT r{};
    if (!LiveNode(component, &node) || !NodeScreenRect(node, &r)) return;
    POINT origin{0, 0};
    // Screen coordinates are returned unchanged. Window coordinates subtract the top-level
    // ancestor's outer rectangle, parent coordinates the parent node's. If that base has no
    // rectangle (a top-level window's parent is the application), the origin stays 0,0. Example:
    // left 300 in a root window at left 250 gives x = 50.
    if (coords == ATK_XY_WINDOW || coords == ATK_XY_PARENT) {
        RECT base{};
        const Node relative = coords == ATK_XY_WINDOW ? Node{NodeKind::Window, GetAncestor(node.hwnd, GA_ROOT), -1} : ParentOf(node);
        if (NodeScreenRect(relative, &base)) origin = POINT{base.left, base.top};
    }
    *x = r.left - origin.x;
    *y = r.top - origin.y;
    *width = r.right - r.left;
    *height = r.bottom - r.top;
}

gboolean GrabFocus(AtkComponent* component) {
    Node node;
    if (!LiveNode(component, &node)) return FALSE;
    // A list item is focused by selecting it in its list and then focusing the list window;
    // SelectListItem refuses a disabled, hidden or other-thread list.
    if (node.kind == NodeKind::Item) return SelectListItem(node.hwnd, node.index) && SetFocus(node.hwnd) != nullptr;
    const Facts f = NodeFacts(node);
    // Painted texts have no window of their own, so only windows that are focusable, enabled and
    // showing can take focus here.
    if (node.kind != NodeKind::Window || !f.focusable || !f.enabled || !f.showing) return FALSE;
    // SetFocus acts only on windows of the calling thread's message queue, so a window owned by
    // another thread is refused outright.
    if (GetWindowThreadProcessId(node.hwnd, nullptr) != GetCurrentThreadId()) return FALSE;
    SetFocus(node.hwnd);
    // Success is judged by where focus actually ended up, since the window's own handling may
    // refuse it or move it elsewhere.
    return GetFocus() == node.hwnd;
}

AtkLayer GetLayer(AtkComponent* component) {
    Node node;
    // Only windows without WS_CHILD are a window layer; child windows, painted texts, list items
    // and the application all answer as widgets.
    if (LiveNode(component, &node) && node.kind == NodeKind::Window && (GetWindowLongW(node.hwnd, GWL_STYLE) & WS_CHILD) == 0) {
        return ATK_LAYER_WINDOW;
    }
    return ATK_LAYER_WIDGET;
}

// ---- AtkAction ---------------------------------------------------------------------------------

bool HasClick(const Node& node) {
    // The painted list is read afresh on each call, so an index left from an earlier page fails
    // the bounds check. Only texts painted as push buttons are clickable.
    if (node.kind == NodeKind::Painted) {
        const std::vector<PaintedText> texts = PaintedTextsOf(node.hwnd);
        return node.index >= 0 && static_cast<size_t>(node.index) < texts.size() &&
               texts[static_cast<size_t>(node.index)].kind == PaintedKind::PushButton;
    }
    // Windows take their answer from their facts; list items and the application never have an
    // action.
    return node.kind == NodeKind::Window && NodeFacts(node).has_action;
}

gint GetNActions(AtkAction* action) {
    Node node;
    // One action ("click") or none, decided at the time of the call.
    return LiveNode(action, &node) && HasClick(node) ? 1 : 0;
}

gboolean DoAction(AtkAction* action, gint i) {
    Node node;
    // Everything is checked again at call time. ClickNode only posts messages, so TRUE means the
    // click was queued, not that it was handled.
    if (i != 0 || !LiveNode(action, &node) || !HasClick(node)) return FALSE;
    return ClickNode(node) ? TRUE : FALSE;
}

const gchar* GetActionName(AtkAction* action, gint i) {
    Node node;
    // The name is a constant the caller does not free; nullptr for any index but 0 or a node
    // without a click.
    return i == 0 && LiveNode(action, &node) && HasClick(node) ? ACTION_CLICK : nullptr;
}

// ---- AtkText -----------------------------------------------------------------------------------

gchar* GetText(AtkText* text, gint start, gint end) {
    Node node;
    if (!LiveNode(text, &node)) return nullptr;
    // The result is newly allocated for the caller to free; a gone object gives nullptr instead of
    // an empty string.
    return g_strdup(Utf8Range(NodeText(node), start, end).c_str());
}

gint GetCharacterCount(AtkText* text) {
    Node node;
    // The count is the length of the wide string in its code units, and 0 for a gone object.
    return LiveNode(text, &node) ? static_cast<gint>(NodeText(node).size()) : 0;
}

gunichar GetCharacterAtOffset(AtkText* text, gint offset) {
    Node node;
    if (!LiveNode(text, &node) || offset < 0) return 0;
    const std::wstring value = NodeText(node);
    // An offset at or past the end gives 0, as a negative offset or a gone object does.
    if (static_cast<size_t>(offset) >= value.size()) return 0;
    const auto c = static_cast<gunichar>(value[static_cast<size_t>(offset)]);
    // A value that is not a valid Unicode scalar, such as a lone surrogate half, is reported as
    // U+FFFD so a reader never receives an invalid code point.
    return g_unichar_validate(c) ? c : 0xFFFD;
}

// No caret is tracked; every text reports offset 0.
gint GetCaretOffset(AtkText*) { return 0; }

// Texts here are one line each (labels, painted lines, single-line edits): a line is the whole
// text; a character is itself; words are left to the reader, which splits a line itself.
gchar* GetStringAtOffset(AtkText* text, gint offset, AtkTextGranularity granularity, gint* start, gint* end) {
    *start = *end = 0;
    Node node;
    if (!LiveNode(text, &node)) return g_strdup("");
    const std::wstring value = NodeText(node);
    const auto count = static_cast<gint>(value.size());
    // An offset equal to count (the end of the text) is accepted, but an empty text or an
    // out-of-range offset gives "" with start = end = 0.
    if (offset < 0 || offset > count || count == 0) return g_strdup("");
    // For text "OK" (count 2), offset 1 gives start 1, end 2 and returns "K"; offset 2 is the end
    // and gives "" with 0,0.
    if (granularity == ATK_TEXT_GRANULARITY_CHAR) {
        if (offset == count) return g_strdup("");
        *start = offset;
        *end = offset + 1;
    } else {
        *end = count;
    }
    // For any granularity other than a character, start stays 0 and end is count, so the whole
    // text is returned.
    return g_strdup(Utf8Range(value, *start, *end).c_str());
}

gchar* GetTextAtOffset(AtkText* text, gint offset, AtkTextBoundary boundary, gint* start, gint* end) {
    // A character boundary stays a character; every word, sentence or line boundary is answered
    // with the whole line.
    return GetStringAtOffset(text, offset, boundary == ATK_TEXT_BOUNDARY_CHAR ? ATK_TEXT_GRANULARITY_CHAR : ATK_TEXT_GRANULARITY_LINE,
                             start, end);
}

// The whole text is one run with no attributes of its own. A reader that splits a line by its
// runs (Orca does, to find each run's language) would otherwise get every run empty and say an
// edit's contents as nothing.
AtkAttributeSet* GetRunAttributes(AtkText* text, gint, gint* start, gint* end) {
    *start = *end = 0;
    Node node;
    // The run spans the whole text whatever the offset asked; a gone object leaves 0,0.
    if (LiveNode(text, &node)) *end = static_cast<gint>(NodeText(node).size());
    // nullptr is an empty attribute list.
    return nullptr;
}

// A range's place: its share of the text's rectangle from the left (the texts are drawn in one
// line across their rectangles), so that a reader's review finds each line where it is drawn.
void GetRangeExtents(AtkText* text, gint start, gint end, AtkCoordType coords, AtkTextRectangle* rect) {
    *rect = AtkTextRectangle{0, 0, 0, 0};
    gint x, y, width, height;
    GetExtents(ATK_COMPONENT(text), &x, &y, &width, &height, coords);
    Node node;
    // A negative width is GetExtents' sign that the object is gone or has no rectangle; the result
    // then stays all zero.
    if (width < 0 || !LiveNode(text, &node)) return;
    const auto count = static_cast<gint>(NodeText(node).size());
    // An empty text has no share to give, and this return also keeps the divisions below from
    // dividing by zero.
    if (count <= 0) return;
    start = std::clamp(start, 0, count);
    // A negative end means the end of the text. Both ends are clamped into 0..count, with end
    // never before start.
    end = std::clamp(end < 0 ? count : end, start, count);
    // Worked example: width 200, count 10, start 3, end 5 gives x offset 200*3/10 = 60 and width
    // 200*2/10 = 40. The products are taken in long long so width times offset cannot overflow
    // gint.
    rect->x = x + static_cast<gint>(static_cast<long long>(width) * start / count);
    rect->y = y;
    rect->width = static_cast<gint>(static_cast<long long>(width) * (end - start) / count);
    rect->height = height;
}

void GetCharacterExtents(AtkText* text, gint offset, gint* x, gint* y, gint* width, gint* height, AtkCoordType coords) {
    AtkTextRectangle r{};
    // One character is the range offset..offset+1, i.e. an equal share of the line. For width 200
    // and count 10, offset 9 gets x + 180, width 20.
    GetRangeExtents(text, offset, offset + 1, coords, &r);
    *x = r.x;
    *y = r.y;
    *width = r.width;
    *height = r.height;
}

// ---- AtkSelection ------------------------------------------------------------------------------

gboolean AddSelection(AtkSelection* selection, gint i) {
    Node node;
    // Only the list box window itself has items to select. SelectListItem checks its role, state,
    // thread and the index range.
    if (!LiveNode(selection, &node) || node.kind != NodeKind::Window) return FALSE;
    return SelectListItem(node.hwnd, i) ? TRUE : FALSE;
}

AtkObject* RefSelection(AtkSelection* selection, gint i) {
    Node node;
    // A single-selection list has at most one selected child, so only i == 0 can name it.
    if (i != 0 || !LiveNode(selection, &node) || node.kind != NodeKind::Window) return nullptr;
    // A negative value means no item is chosen.
    const int selected = ListOf(node.hwnd).selected;
    if (selected < 0) return nullptr;
    AtkObject* item = ObjectFor(Node{NodeKind::Item, node.hwnd, selected});
    // The extra reference is the caller's to release; the table keeps its own.
    return item != nullptr ? ATK_OBJECT(g_object_ref(item)) : nullptr;
}

gint GetSelectionCount(AtkSelection* selection) {
    Node node;
    // Either 1 or 0, since a single-selection list holds at most one selected item.
    return LiveNode(selection, &node) && node.kind == NodeKind::Window && ListOf(node.hwnd).selected >= 0 ? 1 : 0;
}

gboolean IsChildSelected(AtkSelection* selection, gint i) {
    Node node;
    // A negative i never matches, even when nothing is selected and the cached selection is
    // negative.
    return LiveNode(selection, &node) && node.kind == NodeKind::Window && i >= 0 && ListOf(node.hwnd).selected == i;
}

// A single-selection list box never has none selected once a person has chosen: refused.
gboolean ClearSelection(AtkSelection*) { return FALSE; }
// Removing the one selected item, or selecting all, would leave zero or several selected, which a
// single-selection list box cannot hold, so both are refused too.
gboolean RemoveSelection(AtkSelection*, gint) { return FALSE; }
gboolean SelectAllSelection(AtkSelection*) { return FALSE; }

}  // namespace

// Slots not set here keep what the interface gives by default.
void ComponentInterfaceInit(gpointer vtable, gpointer) {
    auto* iface = static_cast<AtkComponentIface*>(vtable);
    iface->get_extents = GetExtents;
    iface->grab_focus = GrabFocus;
    iface->get_layer = GetLayer;
}

void ActionInterfaceInit(gpointer vtable, gpointer) {
    auto* iface = static_cast<AtkActionIface*>(vtable);
    iface->get_n_actions = GetNActions;
    iface->do_action = DoAction;
    iface->get_name = GetActionName;
}

// get_caret_offset always answers 0, and the word-level calls are all routed through the
// whole-line answer above.
void TextInterfaceInit(gpointer vtable, gpointer) {
    auto* iface = static_cast<AtkTextIface*>(vtable);
    iface->get_text = GetText;
    iface->get_character_count = GetCharacterCount;
    iface->get_character_at_offset = GetCharacterAtOffset;
    iface->get_caret_offset = GetCaretOffset;
    iface->get_string_at_offset = GetStringAtOffset;
    iface->get_text_at_offset = GetTextAtOffset;
    iface->get_run_attributes = GetRunAttributes;
    iface->get_range_extents = GetRangeExtents;
    iface->get_character_extents = GetCharacterExtents;
}

void SelectionInterfaceInit(gpointer vtable, gpointer) {
    auto* iface = static_cast<AtkSelectionIface*>(vtable);
    iface->add_selection = AddSelection;
    iface->clear_selection = ClearSelection;
    iface->ref_selection = RefSelection;
    iface->get_selection_count = GetSelectionCount;
    iface->is_child_selected = IsChildSelected;
    iface->remove_selection = RemoveSelection;
    iface->select_all_selection = SelectAllSelection;
}

bool NodeScreenRect(const Node& node, RECT* out) {
    switch (node.kind) {
        // The application has no place on screen; callers treat false as no extents.
        case NodeKind::Application: return false;
        // A window's outer rectangle, already in screen coordinates.
        case NodeKind::Window: return IsWindow(node.hwnd) && GetWindowRect(node.hwnd, out);
        case NodeKind::Painted: {
            const std::vector<PaintedText> texts = PaintedTextsOf(node.hwnd);
            // Painted rectangles are stored relative to the client area, so they are converted
            // only after the index is found still within range.
            if (node.index < 0 || static_cast<size_t>(node.index) >= texts.size() || !IsWindow(node.hwnd)) return false;
            *out = ClientToScreenRect(node.hwnd, texts[static_cast<size_t>(node.index)].rect);
            return true;
        }
        case NodeKind::Item: {
            // LB_GETITEMRECT is sent synchronously, so it is sent only to a list of the calling
            // thread; a list on another thread reports no rectangle instead of waiting on that
            // thread.
            if (GetWindowThreadProcessId(node.hwnd, nullptr) != GetCurrentThreadId()) return false;
            RECT r{};
            // LB_ERR means the index is outside the list's items; the rectangle is in the list's
            // client coordinates.
            if (SendMessageW(node.hwnd, LB_GETITEMRECT, static_cast<WPARAM>(node.index), reinterpret_cast<LPARAM>(&r)) == LB_ERR) return false;
            *out = ClientToScreenRect(node.hwnd, r);
            return true;
        }
    }
    return false;
}

std::wstring NodeText(const Node& node) {
    const Facts f = NodeFacts(node);
    // Nodes that carry no text give an empty string.
    if (!f.has_text) return {};
    // Labels and painted labels use their name as their text; only an edit reads its live
    // contents.
    if (f.role != Role::Entry) return f.name;
    // Room for the reported length plus the terminating null; a negative length counts as zero.
    std::wstring text(static_cast<size_t>(std::max(GetWindowTextLengthW(node.hwnd), 0)) + 1, L'\0');
    // InternalGetWindowText copies the window's stored text without sending it a message. With
    // length 5 the buffer holds 6, and the string is cut to the number actually copied.
    const int n = InternalGetWindowText(node.hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return text;
}

bool IsLivePainted(const Node& node) {
    // The painted list is read afresh; a stale index or any liveness other than polite gives
    // false. GetAttributes uses this to add container-live.
    const std::vector<PaintedText> texts = PaintedTextsOf(node.hwnd);
    return node.index >= 0 && static_cast<size_t>(node.index) < texts.size() &&
           texts[static_cast<size_t>(node.index)].live == Liveness::Polite;
}

bool ClickNode(const Node& node) {
    const Facts f = NodeFacts(node);
    // Disabled or hidden nodes are never clicked.
    if (!f.enabled || !f.showing) return false;
    // TRUE only says BM_CLICK was queued to the button's own thread.
    if (node.kind == NodeKind::Window) return PostMessageW(node.hwnd, BM_CLICK, 0, 0) != FALSE;
    // List items and the application have no click.
    if (node.kind != NodeKind::Painted) return false;
    const std::vector<PaintedText> texts = PaintedTextsOf(node.hwnd);
    if (node.index < 0 || static_cast<size_t>(node.index) >= texts.size()) return false;
    const RECT& r = texts[static_cast<size_t>(node.index)].rect;
    // The click lands at the centre of the painted text's client rectangle: rect (10,20,110,40)
    // gives (60,30), packed into lParam as mouse messages carry their client coordinates.
    const LPARAM centre = MAKELPARAM(static_cast<WORD>((r.left + r.right) / 2), static_cast<WORD>((r.top + r.bottom) / 2));
    // Down then up, both posted, so they arrive in that order as a real click would. The result is
    // true only if both were queued.
    return PostMessageW(node.hwnd, WM_LBUTTONDOWN, MK_LBUTTON, centre) != FALSE &&
           PostMessageW(node.hwnd, WM_LBUTTONUP, 0, centre) != FALSE;
}

bool SelectListItem(HWND list, int index) {
    const Facts f = NodeFacts(Node{NodeKind::Window, list, -1});
    // Only an enabled, showing list box can have an item selected.
    if (f.role != Role::List || !f.enabled || !f.showing) return false;
    // LB_SETCURSEL is sent synchronously, so only a list of the calling thread is accepted.
    if (GetWindowThreadProcessId(list, nullptr) != GetCurrentThreadId()) return false;
    // The index is checked against the list's cached item names.
    if (index < 0 || index >= static_cast<int>(ListOf(list).names.size())) return false;
    // LB_SETCURSEL does not notify the parent itself, hence the LBN_SELCHANGE posted below.
    if (SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0) == LB_ERR) return false;
    // Advancing the turn makes the next ListOf read the list again and see the new selection
    // instead of the cached view.
    NextTurn();
    // The parent is told as a person's choice would tell it, but only when the list has
    // LBS_NOTIFY. Posting lets the parent's handler run after this call returns.
    if ((GetWindowLongW(list, GWL_STYLE) & LBS_NOTIFY) != 0) {
        PostMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(list)), LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
    }
    return true;
}

}  // namespace lumiro::a11y::detail
