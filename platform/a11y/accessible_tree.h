// The accessible objects of the program: one ATK object per window, painted text and list item that
// a reader has asked for, kept in a table by what they stand for, and the walk from one to its
// parent and children. On the UI thread only (the bridge's thread); the objects hold window handles,
// never pointers, so a window that has gone makes its object defunct instead of dangling.
#pragma once

// Before GLib: its TRUE and FALSE macros must not replace our constants' names.
#include "platform/core/types.h"
#include <atk/atk.h>

#include <vector>

#include "platform/a11y/window_facts.h"

namespace lumiro::a11y::detail {

enum class NodeKind { Application, Window, Painted, Item };

struct Node {
    NodeKind kind = NodeKind::Application;
    HWND hwnd = nullptr;  // the window, the window that paints the text, or the list
    int index = -1;       // painted text or item index
    bool operator<(const Node& o) const;
    bool operator==(const Node& o) const { return kind == o.kind && hwnd == o.hwnd && index == o.index; }
};

// The object of a node, made on first use and kept in the table (the reference returned is the
// table's; callers that hand it out add their own).
AtkObject* ObjectFor(const Node& node);
// The table's object, or null when none was made yet.
AtkObject* ExistingObject(const Node& node);
AtkObject* RootObject();

// What a node is now: the window's facts, or those of a painted text or list item. Role::Unknown
// when the thing has gone.
Facts NodeFacts(const Node& node);
bool NodeExists(const Node& node);
Node ParentOf(const Node& node);
std::vector<Node> ChildrenOf(const Node& node);
// The list's items as read now (cached for the current turn of the bridge's loop).
const ListView& ListOf(HWND list);
// A new turn: what was cached for the last one is read again.
void NextTurn();

// Drops the objects of a window that has gone (they turn defunct), and their painted texts' and
// items'; returns the window's own object, still referenced by the caller, or null.
AtkObject* TakeWindowObjects(HWND hwnd);
// Drops the list's item objects (the list was refilled); they turn defunct.
void DropItemObjects(HWND list);
// Drops painted text objects of the window from index `from` on.
void DropPaintedObjects(HWND hwnd, int from);
// Drops every object (the bridge goes down).
void DropAllObjects();

}  // namespace lumiro::a11y::detail
