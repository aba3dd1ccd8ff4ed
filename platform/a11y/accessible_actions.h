// The ATK interfaces beyond AtkObject (accessible_interfaces.cpp), and what their requests do to
// the windows: never more than a person with the mouse or the keyboard could do at that moment.
#pragma once

// Before GLib: its TRUE and FALSE macros must not replace our constants' names.
#include "platform/core/types.h"
#include <atk/atk.h>

#include <string>

#include "platform/a11y/accessible_tree.h"

namespace lumiro::a11y::detail {

// GInterfaceInitFunc: the interface's vtable, and no data.
void ComponentInterfaceInit(gpointer vtable, gpointer);
void ActionInterfaceInit(gpointer vtable, gpointer);
void TextInterfaceInit(gpointer vtable, gpointer);
void SelectionInterfaceInit(gpointer vtable, gpointer);

// The node's extents on the screen; false when it has none (gone, or the application).
bool NodeScreenRect(const Node& node, RECT* out);
// The text the Text interface reads: a label's text, an edit's content (never a password's).
std::wstring NodeText(const Node& node);
bool IsLivePainted(const Node& node);

// "click" on the node: a push button is clicked, a painted button gets a press and a release at
// its centre; refused (false) when the thing is hidden or disabled, or a modal box stands over it.
bool ClickNode(const Node& node);
// Selects list item `index` as a click on it would (the parent hears LBN_SELCHANGE); refused as a
// click would be.
bool SelectListItem(HWND list, int index);

}  // namespace lumiro::a11y::detail
