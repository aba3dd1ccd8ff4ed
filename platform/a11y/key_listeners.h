// Keys for assistive technologies: every key the program's windows are about to receive goes first
// to ATK's key event listeners (the bridge's forwards it to the registry and a screen reader, and
// waits for its answer), as GTK's key snooper does; a key a listener consumes reaches no window.
// On the UI thread (the bridge's), installed with the bridge.
#pragma once

// Before GLib: its TRUE and FALSE macros must not replace our constants' names.
#include "platform/core/types.h"
#include <atk/atk.h>

#include "platform/core/display_bridge.h"

namespace lumiro::a11y::detail {

// AtkUtil's add_key_event_listener and remove_key_event_listener.
guint AddKeyEventListener(AtkKeySnoopFunc listener, gpointer data);
void RemoveKeyEventListener(guint id);

// Puts the listeners in front of the windows of the calling thread (the UI thread); and off again.
void StartKeySnooping();
void StopKeySnooping();

// The event the listeners get for a key (GTK's way: the keysym, X's modifier state, and as its
// string the text the key types, or the keysym's name for keys that type none).
struct KeyEventText {
    AtkKeyEventStruct event{};
    char string[32] = {};
};
void MakeKeyEvent(const platform::KeyFilterEvent& key, KeyEventText* out);

// The listeners' verdict (true: consumed). A listener that answers slowly (a screen reader that
// hangs: the bridge gives up after half a second) is passed over for a while, so that it costs the
// person one wait, not one per key.
bool SnoopKey(const platform::KeyFilterEvent& key);

}  // namespace lumiro::a11y::detail
