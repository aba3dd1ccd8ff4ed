// The accessible objects' GObject types and what they answer: AtkObject (role, name, states, parent,
// children), AtkComponent (extents, focus), AtkAction ("click"), AtkText (a label's or an edit's
// text), AtkSelection (a list box's items) and AtkWindow (events of top-level windows).
//
// Every answer is computed from the window system when it is asked, so a request about a window
// that has gone, or a page half rebuilt, finds nothing rather than a stale pointer; indexes and
// offsets from the other side are checked against what exists now.
#include "platform/a11y/accessible_object.h"

#include <cstdio>
#include <map>
#include <string>

#include "platform/a11y/accessible_actions.h"
#include "platform/a11y/painted_texts.h"
#include "platform/a11y/text_utf8.h"

namespace lumiro::a11y::detail {
namespace {

// AtkObject must be the first member so Self's cast from the object pointer is valid. kind, hwnd
// and index form the Node it stands for; defunct is set by MarkDefunct and nothing here clears it.
struct LumiroAccessible {
    AtkObject parent;
    // NodeKind stored as int and cast back when the Node is rebuilt.
    int kind;
    HWND hwnd;
    int index;
    gboolean defunct;
};

// The class adds no members of its own; ClassInit fills the inherited AtkObjectClass slots.
struct LumiroAccessibleClass {
    AtkObjectClass parent_class;
};

// An unchecked cast; NodeOfObject, MarkDefunct and IsDefunct check the type before using it.
LumiroAccessible* Self(gpointer object) { return reinterpret_cast<LumiroAccessible*>(object); }

// Unlike NodeOfObject there is no type check, since these methods are installed only on our class.
// The node must also still exist.
bool Live(gpointer object, Node* node) {
    LumiroAccessible* self = Self(object);
    if (self->defunct) return false;
    *node = Node{static_cast<NodeKind>(self->kind), self->hwnd, self->index};
    return NodeExists(*node);
}

// ---- AtkObject ---------------------------------------------------------------------------------

const gchar* GetName(AtkObject* object) {
    Node node;
    if (!Live(object, &node)) return nullptr;
    // The application is known by the program's name.
    if (node.kind == NodeKind::Application) return g_get_prgname();
    // The string must outlive the call: the object keeps its last name.
    const std::string name = Utf8(NodeFacts(node).name);
    // The previous string is freed only when a new one replaces it, so a pointer from the last
    // call stays valid until the next get_name on this object.
    g_free(object->name);
    object->name = g_strdup(name.c_str());
    return object->name;
}

const gchar* GetDescription(AtkObject* object) {
    Node node;
    // Only windows have descriptions; painted texts, items and the application give none.
    if (!Live(object, &node) || node.kind != NodeKind::Window) return nullptr;
    const std::string description = Utf8(NodeFacts(node).description);
    g_free(object->description);
    // An empty description is reported as no description at all.
    object->description = description.empty() ? nullptr : g_strdup(description.c_str());
    return object->description;
}

// A field and its caption name each other (labelled-by, label-for), as on a form.
AtkRelationSet* RefRelationSet(AtkObject* object) {
    // The set is returned even when empty, since the caller owns it and expects one.
    AtkRelationSet* set = atk_relation_set_new();
    Node node;
    if (!Live(object, &node) || node.kind != NodeKind::Window) return set;
    // A missing partner window, or one that no longer exists, adds no relation.
    auto relate = [set](HWND other, AtkRelationType type) {
        AtkObject* target = other != nullptr ? ObjectFor(Node{NodeKind::Window, other, -1}) : nullptr;
        if (target != nullptr) atk_relation_set_add_relation_by_type(set, type, target);
    };
    relate(CaptionOf(node.hwnd), ATK_RELATION_LABELLED_BY);
    relate(ValueOf(node.hwnd), ATK_RELATION_LABEL_FOR);
    return set;
}

AtkObject* GetParent(AtkObject* object) {
    Node node;
    // The application is the root and has no parent.
    if (!Live(object, &node) || node.kind == NodeKind::Application) return nullptr;
    // A top-level window's parent is the root; painted texts and items have their window as
    // parent.
    return ObjectFor(ParentOf(node));
}

gint GetNChildren(AtkObject* object) {
    Node node;
    if (!Live(object, &node)) return 0;
    return static_cast<gint>(ChildrenOf(node).size());
}

AtkObject* RefChild(AtkObject* object, gint i) {
    Node node;
    // The index is checked at both ends against the children as they are now.
    if (!Live(object, &node) || i < 0) return nullptr;
    const std::vector<Node> children = ChildrenOf(node);
    if (static_cast<size_t>(i) >= children.size()) return nullptr;
    AtkObject* child = ObjectFor(children[static_cast<size_t>(i)]);
    // The caller gets its own reference, which it must release; the table keeps its own.
    return child != nullptr ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint GetIndexInParent(AtkObject* object) {
    Node node;
    if (!Live(object, &node) || node.kind == NodeKind::Application) return -1;
    // The object is searched for among its parent's current children. The second painted text of a
    // window is 1, because painted texts come first. Anything no longer listed gives -1.
    const std::vector<Node> siblings = ChildrenOf(ParentOf(node));
    for (size_t i = 0; i < siblings.size(); ++i) {
        if (siblings[i] == node) return static_cast<gint>(i);
    }
    return -1;
}

AtkRole GetRole(AtkObject* object) {
    Node node;
    if (!Live(object, &node)) return ATK_ROLE_INVALID;
    if (node.kind == NodeKind::Application) return ATK_ROLE_APPLICATION;
    const Facts f = NodeFacts(node);
    // An edit marked as a password is given its own role; every other role maps through AtkRoleOf.
    if (f.role == Role::Entry && f.password) return ATK_ROLE_PASSWORD_TEXT;
    return AtkRoleOf(f.role);
}

AtkStateSet* RefStateSet(AtkObject* object) {
    AtkStateSet* set = atk_state_set_new();
    Node node;
    // A gone object reports only defunct.
    if (!Live(object, &node)) {
        atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
        return set;
    }
    // The application reports an empty set.
    if (node.kind == NodeKind::Application) return set;
    const Facts f = NodeFacts(node);
    auto add = [set](bool on, AtkStateType state) {
        if (on) atk_state_set_add_state(set, state);
    };
    add(f.enabled, ATK_STATE_ENABLED);
    // Being enabled gives both ENABLED and SENSITIVE.
    add(f.enabled, ATK_STATE_SENSITIVE);
    add(f.visible, ATK_STATE_VISIBLE);
    add(f.showing, ATK_STATE_SHOWING);
    add(f.focusable, ATK_STATE_FOCUSABLE);
    add(f.focused, ATK_STATE_FOCUSED);
    add(f.is_default, ATK_STATE_DEFAULT);
    add(f.active, ATK_STATE_ACTIVE);
    add(f.modal, ATK_STATE_MODAL);
    // Editable/read-only and single/multi-line are pairs, and exactly one state of each pair is
    // added.
    if (f.role == Role::Entry) {
        add(!f.read_only, ATK_STATE_EDITABLE);
        add(f.read_only, ATK_STATE_READ_ONLY);
        add(!f.multi_line, ATK_STATE_SINGLE_LINE);
        add(f.multi_line, ATK_STATE_MULTI_LINE);
    }
    if (f.role == Role::ListItem) {
        atk_state_set_add_state(set, ATK_STATE_SELECTABLE);
        // The selected state compares the item's index with the list's cached selection.
        if (node.index == ListOf(node.hwnd).selected) atk_state_set_add_state(set, ATK_STATE_SELECTED);
    }
    return set;
}

AtkAttributeSet* GetAttributes(AtkObject* object) {
    AtkAttributeSet* attributes = nullptr;
    // Each attribute and its strings are allocated with GLib, so the caller frees the list with
    // atk_attribute_set_free.
    auto add = [&attributes](const char* name, const char* value) {
        auto* a = static_cast<AtkAttribute*>(g_malloc(sizeof(AtkAttribute)));
        a->name = g_strdup(name);
        a->value = g_strdup(value);
        attributes = g_slist_prepend(attributes, a);
    };
    // Every object, gone or not, reports the toolkit name.
    add("toolkit", "lumiro");
    Node node;
    if (Live(object, &node) && node.kind == NodeKind::Painted && IsLivePainted(node)) add("container-live", "polite");
    return attributes;
}

// Set only on the base class; every subtype made in TypeFor inherits these answers.
void ClassInit(gpointer klass, gpointer) {
    auto* atk = ATK_OBJECT_CLASS(klass);
    atk->get_name = GetName;
    atk->get_description = GetDescription;
    atk->ref_relation_set = RefRelationSet;
    atk->get_parent = GetParent;
    atk->get_n_children = GetNChildren;
    atk->ref_child = RefChild;
    atk->get_index_in_parent = GetIndexInParent;
    atk->get_role = GetRole;
    atk->ref_state_set = RefStateSet;
    atk->get_attributes = GetAttributes;
}

GType BaseType() {
    // Registered once on first use; the type carries AtkObject and AtkComponent.
    static GType type = [] {
        const GTypeInfo info{sizeof(LumiroAccessibleClass), nullptr, nullptr, ClassInit, nullptr, nullptr,
                             sizeof(LumiroAccessible), 0, nullptr, nullptr};
        const GType t = g_type_register_static(ATK_TYPE_OBJECT, "LumiroAccessible", &info, GTypeFlags{});
        const GInterfaceInfo component{ComponentInterfaceInit, nullptr, nullptr};
        g_type_add_interface_static(t, ATK_TYPE_COMPONENT, &component);
        return t;
    }();
    return type;
}

// One subtype per distinct set of bits, named by them: action plus text (3) gives
// "LumiroAccessible3". The map keeps a name from being registered twice.
GType TypeFor(unsigned interfaces) {
    static std::map<unsigned, GType> types;
    // No extra interfaces: the base type.
    if (interfaces == 0) return BaseType();
    auto it = types.find(interfaces);
    if (it != types.end()) return it->second;
    char name[48];
    std::snprintf(name, sizeof name, "LumiroAccessible%u", interfaces);
    const GTypeInfo info{sizeof(LumiroAccessibleClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                         sizeof(LumiroAccessible), 0, nullptr, nullptr};
    const GType t = g_type_register_static(BaseType(), name, &info, GTypeFlags{});
    auto add = [t](GType iface, GInterfaceInitFunc init) {
        const GInterfaceInfo i{init, nullptr, nullptr};
        g_type_add_interface_static(t, iface, &i);
    };
    if ((interfaces & IFACE_ACTION) != 0) add(ATK_TYPE_ACTION, ActionInterfaceInit);
    if ((interfaces & IFACE_TEXT) != 0) add(ATK_TYPE_TEXT, TextInterfaceInit);
    if ((interfaces & IFACE_SELECTION) != 0) add(ATK_TYPE_SELECTION, SelectionInterfaceInit);
    // AtkWindow is added with no init function.
    if ((interfaces & IFACE_WINDOW) != 0) add(ATK_TYPE_WINDOW, nullptr);
    types[interfaces] = t;
    return t;
}

}  // namespace

AtkObject* NewAccessible(const Node& node, unsigned interfaces) {
    // Each object is made from the type matching its interfaces.
    auto* object = ATK_OBJECT(g_object_new(TypeFor(interfaces), nullptr));
    LumiroAccessible* self = Self(object);
    self->kind = static_cast<int>(node.kind);
    self->hwnd = node.hwnd;
    self->index = node.index;
    self->defunct = FALSE;
    // atk_object_initialize runs only after the node fields are set, because the role lookup below
    // reads them through Live.
    atk_object_initialize(object, nullptr);
    // The role it first gives, against which a painted line's change of role is told (the role
    // itself is always asked afresh).
    object->role = atk_object_get_role(object);
    return object;
}

bool NodeOfObject(AtkObject* object, Node* node) {
    // Any AtkObject may be passed, and a foreign or null one gives false. Existence of the node is
    // not checked here; LiveNode adds that.
    if (object == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(object, BaseType())) return false;
    LumiroAccessible* self = Self(object);
    if (self->defunct) return false;
    *node = Node{static_cast<NodeKind>(self->kind), self->hwnd, self->index};
    return true;
}

void MarkDefunct(AtkObject* object) {
    if (object == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(object, BaseType())) return;
    Self(object)->defunct = TRUE;
    // Notifying the change lets readers holding the object learn it is gone.
    atk_object_notify_state_change(object, ATK_STATE_DEFUNCT, TRUE);
}

bool IsDefunct(AtkObject* object) {
    // Null and foreign objects count as defunct.
    return object == nullptr || !G_TYPE_CHECK_INSTANCE_TYPE(object, BaseType()) || Self(object)->defunct;
}

AtkRole AtkRoleOf(Role role) {
    switch (role) {
        case Role::Frame: return ATK_ROLE_FRAME;
        case Role::Dialog: return ATK_ROLE_DIALOG;
        case Role::Alert: return ATK_ROLE_ALERT;
        case Role::Notification: return ATK_ROLE_NOTIFICATION;
        case Role::Window: return ATK_ROLE_WINDOW;
        case Role::Panel: return ATK_ROLE_PANEL;
        case Role::PushButton: return ATK_ROLE_PUSH_BUTTON;
        case Role::CheckBox: return ATK_ROLE_CHECK_BOX;
        case Role::RadioButton: return ATK_ROLE_RADIO_BUTTON;
        case Role::Label: return ATK_ROLE_LABEL;
        case Role::Image: return ATK_ROLE_IMAGE;
        case Role::Entry: return ATK_ROLE_ENTRY;
        case Role::List: return ATK_ROLE_LIST;
        case Role::ListItem: return ATK_ROLE_LIST_ITEM;
        case Role::Unknown: return ATK_ROLE_UNKNOWN;
    }
    // Reached only by a value outside the enumerators.
    return ATK_ROLE_UNKNOWN;
}

}  // namespace lumiro::a11y::detail
