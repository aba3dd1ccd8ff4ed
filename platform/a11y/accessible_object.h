// The GObject types of the accessible objects: one per set of ATK interfaces an object needs (as
// toolkits that build their own ATK objects do), made on first use. Every object stands for a Node
// (accessible_tree.h) and answers from it at the moment it is asked.
#pragma once

// Before GLib: its TRUE and FALSE macros must not replace our constants' names.
#include "platform/core/types.h"
#include <atk/atk.h>

#include "platform/a11y/accessible_tree.h"

namespace lumiro::a11y::detail {

// Interfaces beyond AtkObject and AtkComponent.
enum InterfaceBits : unsigned {
    IFACE_ACTION = 1u << 0,
    IFACE_TEXT = 1u << 1,
    IFACE_SELECTION = 1u << 2,
    IFACE_WINDOW = 1u << 3,
};

AtkObject* NewAccessible(const Node& node, unsigned interfaces);
// The node an object stands for; false for an object not of ours.
bool NodeOfObject(AtkObject* object, Node* node);
// After this the object answers nothing and reports ATK_STATE_DEFUNCT.
void MarkDefunct(AtkObject* object);
bool IsDefunct(AtkObject* object);
AtkRole AtkRoleOf(Role role);

}  // namespace lumiro::a11y::detail
