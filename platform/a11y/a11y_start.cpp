// Bringing the bridge up: the decision (environment, session bus), the watch on the session's
// org.a11y.Status (as Qt does: the bridge starts only once an assistive technology is on, so the
// wizard's start-up costs nothing more without one), GLib's context in the UI thread's waits, and
// the bridge itself.
#include "platform/a11y/a11y.h"

// Before GLib: its TRUE and FALSE macros must not replace our constants' names.
#include "platform/core/types.h"
#include <atk-bridge.h>
#include <gio/gio.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "platform/a11y/accessible_events.h"
#include "platform/a11y/accessible_tree.h"
#include "platform/a11y/atk_util.h"
#include "platform/a11y/glib_wait_hook.h"
#include "platform/a11y/key_listeners.h"
#include "platform/core/message_queue.h"
#include "platform/os/debug_trace.h"

LUMIRO_TRACE_CHANNEL(a11y);

namespace lumiro::a11y {
namespace {

constexpr const char* PROGRAM_NAME = "lumiro-wizard";
constexpr const char* A11Y_BUS_NAME = "org.a11y.Bus";
constexpr const char* A11Y_BUS_PATH = "/org/a11y/bus";
constexpr const char* A11Y_STATUS_INTERFACE = "org.a11y.Status";
// A status question that goes unanswered is given up after this long (the wizard never waits
// for it; this only bounds the pending call).
constexpr int STATUS_CALL_TIMEOUT_MS = 5000;
// How long after the bridge's start the window already shown is announced.
constexpr guint ANNOUNCE_AFTER_MS = 300;

struct State {
    BridgeMode mode = BridgeMode::Off;
    std::unique_ptr<detail::GlibWaitHook> hook;
    GDBusConnection* session = nullptr;
    GCancellable* cancel = nullptr;
    guint status_signal = 0;
    guint name_watch = 0;
    bool bridge_started = false;
};
State g_state;

enum class Setting { Auto, On, Off };

Setting SettingFromEnvironment() {
    const char* value = std::getenv("LUMIRO_A11Y");
    if (value != nullptr && (std::strcmp(value, "on") == 0 || std::strcmp(value, "1") == 0)) return Setting::On;
    if (value != nullptr && (std::strcmp(value, "off") == 0 || std::strcmp(value, "0") == 0)) return Setting::Off;
    // GTK's switch for the same thing.
    const char* no_bridge = std::getenv("NO_AT_BRIDGE");
    if (no_bridge != nullptr && std::strcmp(no_bridge, "1") == 0) return Setting::Off;
    return Setting::Auto;
}

// A session bus to ask: its address in the environment, or the usual socket in the runtime
// folder. Without either, GLib would try to start one through X11, which is not ours to do.
bool SessionBusKnown() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') return false;
    const std::string socket = std::string(runtime) + "/bus";
    return g_file_test(socket.c_str(), G_FILE_TEST_EXISTS) != FALSE;
}

gboolean AnnounceWhenRegistered(gpointer) {
    if (g_state.mode == BridgeMode::Up) detail::AnnounceActiveWindow();
    return G_SOURCE_REMOVE;
}

void BringBridgeUp() {
    if (g_state.bridge_started) return;
    g_state.bridge_started = true;
    detail::InstallAtkUtil();
    detail::SetSignalling(true);
    // Connects to the accessibility bus and registers the application with the registry; with
    // no bus it fails and the wizard goes on as before.
    if (atk_bridge_adaptor_init(nullptr, nullptr) != 0) {
        TRACE("the bridge could not reach the accessibility bus; going on without it");
        detail::SetSignalling(false);
        return;
    }
    TRACE("the bridge is up: the wizard registers with the accessibility registry");
    g_state.mode = BridgeMode::Up;
    detail::StartKeySnooping();
    // The window was shown before the bridge came up (it comes up after the first paint, or when
    // a reader starts later): it is announced as shown and activated once the registry knows the
    // application (the bridge registers it without waiting; readers drop what comes before).
    g_timeout_add(ANNOUNCE_AFTER_MS, AnnounceWhenRegistered, nullptr);
}

gboolean BringBridgeUpWhenIdle(gpointer) {
    if (g_state.mode == BridgeMode::Watching) BringBridgeUp();
    return G_SOURCE_REMOVE;
}

bool StatusSaysOn(GVariant* properties) {
    gboolean enabled = FALSE;
    gboolean reader = FALSE;
    g_variant_lookup(properties, "IsEnabled", "b", &enabled);
    g_variant_lookup(properties, "ScreenReaderEnabled", "b", &reader);
    TRACE("the desktop's accessibility status: enabled %d, screen reader %d", enabled != FALSE, reader != FALSE);
    return enabled != FALSE || reader != FALSE;
}

void OnStatusAnswer(GObject* source, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
    if (reply == nullptr) {
        g_clear_error(&error);
        return;
    }
    GVariant* properties = nullptr;
    g_variant_get(reply, "(@a{sv})", &properties);
    if (properties != nullptr && StatusSaysOn(properties) && g_state.mode == BridgeMode::Watching) BringBridgeUp();
    if (properties != nullptr) g_variant_unref(properties);
    g_variant_unref(reply);
}

void AskStatus() {
    if (g_state.session == nullptr) return;
    // Not started for us: a bus launcher that is not running yet means nobody has asked for it.
    g_dbus_connection_call(g_state.session, A11Y_BUS_NAME, A11Y_BUS_PATH, "org.freedesktop.DBus.Properties", "GetAll",
                           g_variant_new("(s)", A11Y_STATUS_INTERFACE), G_VARIANT_TYPE("(a{sv})"),
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, STATUS_CALL_TIMEOUT_MS, g_state.cancel, OnStatusAnswer,
                           nullptr);
}

void OnStatusChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     gpointer) {
    const gchar* interface = nullptr;
    GVariant* changed = nullptr;
    g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
    if (changed != nullptr && interface != nullptr && std::strcmp(interface, A11Y_STATUS_INTERFACE) == 0 &&
        StatusSaysOn(changed) && g_state.mode == BridgeMode::Watching) {
        BringBridgeUp();
    }
    if (changed != nullptr) g_variant_unref(changed);
}

void OnBusAppeared(GDBusConnection*, const gchar*, const gchar*, gpointer) { AskStatus(); }

void OnSessionBus(GObject*, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    GDBusConnection* connection = g_bus_get_finish(result, &error);
    if (connection == nullptr) {
        TRACE("no session bus: %s", error != nullptr ? error->message : "");
        g_clear_error(&error);
        return;
    }
    if (g_state.mode != BridgeMode::Watching) {
        g_object_unref(connection);
        return;
    }
    g_state.session = connection;
    g_state.status_signal = g_dbus_connection_signal_subscribe(
        connection, A11Y_BUS_NAME, "org.freedesktop.DBus.Properties", "PropertiesChanged", A11Y_BUS_PATH,
        A11Y_STATUS_INTERFACE, G_DBUS_SIGNAL_FLAGS_NONE, OnStatusChanged, nullptr, nullptr);
    // Asks once the bus launcher is there (at once when it already is).
    g_state.name_watch = g_bus_watch_name_on_connection(connection, A11Y_BUS_NAME, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                        OnBusAppeared, nullptr, nullptr, nullptr);
}

}  // namespace

BridgeMode StartAccessibility() {
    if (g_state.hook != nullptr) return g_state.mode;
    const Setting setting = SettingFromEnvironment();
    if (setting == Setting::Off || (setting == Setting::Auto && !SessionBusKnown())) {
        TRACE("off: %s", setting == Setting::Off ? "switched off in the environment" : "no session bus to ask");
        return g_state.mode = BridgeMode::Off;
    }
    auto hook = std::make_unique<detail::GlibWaitHook>();
    if (!hook->Installed()) {
        TRACE("off: another thread owns GLib's main context");
        return g_state.mode = BridgeMode::Off;
    }
    g_state.hook = std::move(hook);
    platform::ThreadQueue::Current().SetWaitHook(g_state.hook.get());
    g_set_prgname(PROGRAM_NAME);
    detail::InstallEventSink();
    g_state.mode = BridgeMode::Watching;
    TRACE("%s", setting == Setting::On ? "switched on: the bridge comes up after the first paint"
                                       : "watching the desktop's accessibility status");
    if (setting == Setting::On) {
        // Once the loop first waits, so the first page paints before the bridge's own start-up.
        g_idle_add(BringBridgeUpWhenIdle, nullptr);
        return g_state.mode;
    }
    g_state.cancel = g_cancellable_new();
    g_bus_get(G_BUS_TYPE_SESSION, g_state.cancel, OnSessionBus, nullptr);
    return g_state.mode;
}

void StopAccessibility() {
    if (g_state.hook == nullptr) return;
    if (g_state.cancel != nullptr) {
        g_cancellable_cancel(g_state.cancel);
        g_clear_object(&g_state.cancel);
    }
    if (g_state.session != nullptr) {
        if (g_state.status_signal != 0) g_dbus_connection_signal_unsubscribe(g_state.session, g_state.status_signal);
        if (g_state.name_watch != 0) g_bus_unwatch_name(g_state.name_watch);
        g_clear_object(&g_state.session);
    }
    detail::RemoveEventSink();
    detail::StopKeySnooping();
    if (g_state.mode == BridgeMode::Up) atk_bridge_adaptor_cleanup();
    detail::DropAllObjects();
    // What the cancelled calls left behind runs now, while the context is still ours.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    platform::ThreadQueue::Current().SetWaitHook(nullptr);
    g_state = State{};
}

BridgeMode CurrentBridgeMode() { return g_state.mode; }

}  // namespace lumiro::a11y
