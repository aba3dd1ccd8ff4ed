// AtkUtil for our objects: the bridge asks atk_get_root() for the application and registers its
// event listeners as "Toolkit:Type:signal" names (for example "Gtk:AtkObject:state-change" or
// "Atk:AtkWindow:activate"); each becomes an emission hook on that type's signal, as GTK's own
// implementation does, so every signal our objects emit reaches the bridge.
#include "platform/a11y/atk_util.h"

// Before GLib: its TRUE and FALSE macros must not replace our constants' names.
#include "platform/core/types.h"
#include <atk/atk.h>

#include <map>
#include <string>
#include <utility>

#include "platform/a11y/accessible_tree.h"
#include "platform/a11y/key_listeners.h"

namespace lumiro::a11y::detail {
namespace {

constexpr const char* TOOLKIT_NAME = "lumiro";
constexpr const char* TOOLKIT_VERSION = "1.0";

struct Listener {
    guint signal_id;
    gulong hook_id;
};
std::map<guint, Listener>& Listeners() {
    static auto* listeners = new std::map<guint, Listener>();
    return *listeners;
}
guint g_nextListener = 1;

AtkObject* GetRoot() { return RootObject(); }
const gchar* GetToolkitName() { return TOOLKIT_NAME; }
const gchar* GetToolkitVersion() { return TOOLKIT_VERSION; }

// "Toolkit:Type:signal" (or "Type:signal"): an emission hook on the signal of that type.
guint AddGlobalEventListener(GSignalEmissionHook listener, const gchar* event_type) {
    if (listener == nullptr || event_type == nullptr) return 0;
    gchar** parts = g_strsplit(event_type, ":", 3);
    const guint n = g_strv_length(parts);
    guint id = 0;
    if (n >= 2) {
        const char* type_name = n == 3 ? parts[1] : parts[0];
        const char* signal_name = n == 3 ? parts[2] : parts[1];
        GType type = g_type_from_name(type_name);
        if (type != 0) {
            // The class (or interface) must exist for its signals to be looked up.
            const bool iface = G_TYPE_IS_INTERFACE(type);
            gpointer klass = iface ? g_type_default_interface_ref(type) : g_type_class_ref(type);
            const guint signal_id = g_signal_lookup(signal_name, type);
            if (signal_id != 0) {
                const gulong hook = g_signal_add_emission_hook(signal_id, 0, listener, g_strdup(event_type), g_free);
                id = g_nextListener++;
                Listeners()[id] = Listener{signal_id, hook};
            }
            if (iface) g_type_default_interface_unref(klass);
            else g_type_class_unref(klass);
        }
    }
    g_strfreev(parts);
    return id;
}

void RemoveGlobalEventListener(guint id) {
    auto it = Listeners().find(id);
    if (it == Listeners().end()) return;
    g_signal_remove_emission_hook(it->second.signal_id, it->second.hook_id);
    Listeners().erase(it);
}

}  // namespace

void InstallAtkUtil() {
    // The interface types whose signals the bridge hooks must be registered before it looks them up.
    g_type_ensure(ATK_TYPE_WINDOW);
    g_type_ensure(ATK_TYPE_SELECTION);
    g_type_ensure(ATK_TYPE_TEXT);
    g_type_ensure(ATK_TYPE_COMPONENT);
    auto* klass = static_cast<AtkUtilClass*>(g_type_class_ref(ATK_TYPE_UTIL));
    klass->get_root = GetRoot;
    klass->get_toolkit_name = GetToolkitName;
    klass->get_toolkit_version = GetToolkitVersion;
    klass->add_global_event_listener = AddGlobalEventListener;
    klass->remove_global_event_listener = RemoveGlobalEventListener;
    klass->add_key_event_listener = AddKeyEventListener;
    klass->remove_key_event_listener = RemoveKeyEventListener;
    // The class stays referenced: the bridge calls through it for the life of the process.
}

}  // namespace lumiro::a11y::detail
