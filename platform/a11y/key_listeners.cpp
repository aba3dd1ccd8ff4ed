// ATK's key event listeners fed from the window system's key filter.
#include "platform/a11y/key_listeners.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/core/input.h"
#include "platform/core/message_queue.h"
#include "platform/core/messages.h"
#include "platform/os/debug_trace.h"

LUMIRO_TRACE_CHANNEL(a11y);

namespace lumiro::a11y::detail {
namespace {

// X's modifier bits, which the listeners receive as GTK gives them.
constexpr unsigned X_SHIFT_MASK = 1u << 0;
constexpr unsigned X_CONTROL_MASK = 1u << 2;
constexpr unsigned X_MOD1_MASK = 1u << 3;
// The bridge gives up on the registry's answer after 500 ms; a wait this long means it did.
constexpr DWORD SLOW_ANSWER_MS = 400;
// How long keys then go straight to the windows before the listeners are asked again.
constexpr DWORD PASS_OVER_MS = 3000;

struct Listener {
    AtkKeySnoopFunc func;
    gpointer data;
};
std::map<guint, Listener>& Listeners() {
    static auto* listeners = new std::map<guint, Listener>();
    return *listeners;
}
guint g_nextId = 1;
DWORD g_thread = 0;
bool g_passingOver = false;
DWORD g_passOverSince = 0;

// Keysyms and names of the keys a display without the server's word (the headless one) injects.
struct KeyName {
    UINT vk;
    unsigned keysym;
    const char* name;
};
constexpr KeyName KEY_NAMES[] = {
    {VK_BACK, 0xFF08, "BackSpace"}, {VK_TAB, 0xFF09, "Tab"},       {VK_RETURN, 0xFF0D, "Return"},
    {VK_ESCAPE, 0xFF1B, "Escape"},  {VK_SPACE, 0x20, "space"},     {VK_HOME, 0xFF50, "Home"},
    {VK_LEFT, 0xFF51, "Left"},      {VK_UP, 0xFF52, "Up"},         {VK_RIGHT, 0xFF53, "Right"},
    {VK_DOWN, 0xFF54, "Down"},      {VK_PRIOR, 0xFF55, "Prior"},   {VK_NEXT, 0xFF56, "Next"},
    {VK_END, 0xFF57, "End"},        {VK_INSERT, 0xFF63, "Insert"}, {VK_DELETE, 0xFFFF, "Delete"},
    {VK_SHIFT, 0xFFE1, "Shift_L"},  {VK_CONTROL, 0xFFE3, "Control_L"}, {VK_MENU, 0xFFE9, "Alt_L"},
    {VK_CAPITAL, 0xFFE5, "Caps_Lock"},
};

platform::KeyDetail DetailFromVirtualKey(UINT vk) {
    platform::KeyDetail d;
    const bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
    d.state = (shift ? X_SHIFT_MASK : 0) | ((GetKeyState(VK_CONTROL) & 0x8000) != 0 ? X_CONTROL_MASK : 0) |
              ((GetKeyState(VK_MENU) & 0x8000) != 0 ? X_MOD1_MASK : 0);
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
        const char c = vk >= 'A' && vk <= 'Z' && !shift ? static_cast<char>(vk - 'A' + 'a') : static_cast<char>(vk);
        d.keysym = static_cast<unsigned char>(c);
        d.text[0] = d.name[0] = c;
        return d;
    }
    if (vk >= VK_F1 && vk < VK_F1 + 12) {
        d.keysym = 0xFFBE + (vk - VK_F1);
        std::snprintf(d.name, sizeof d.name, "F%u", vk - VK_F1 + 1);
        return d;
    }
    for (const KeyName& k : KEY_NAMES) {
        if (k.vk != vk) continue;
        d.keysym = k.keysym;
        std::strcpy(d.name, k.name);
        if (vk == VK_SPACE) std::strcpy(d.text, " ");
        return d;
    }
    return d;
}

bool Graphic(const char* text) {
    // A printable character other than a space (GTK's g_unichar_isgraph, for the texts keys type).
    const auto c = static_cast<unsigned char>(text[0]);
    return c > 0x20 && c != 0x7F;
}

bool FilterKey(const platform::KeyFilterEvent& key) { return SnoopKey(key); }

}  // namespace

guint AddKeyEventListener(AtkKeySnoopFunc listener, gpointer data) {
    if (listener == nullptr) return 0;
    const guint id = g_nextId++;
    Listeners()[id] = Listener{listener, data};
    TRACE("key listener %u added (a reader hears every key first)", id);
    return id;
}

void RemoveKeyEventListener(guint id) { Listeners().erase(id); }

void StartKeySnooping() {
    g_thread = GetCurrentThreadId();
    g_passingOver = false;
    platform::SetKeyFilter(FilterKey);
}

void StopKeySnooping() {
    platform::SetKeyFilter(nullptr);
    g_thread = 0;
}

void MakeKeyEvent(const platform::KeyFilterEvent& key, KeyEventText* out) {
    const platform::KeyDetail d = key.detail.keysym != 0 ? key.detail : DetailFromVirtualKey(key.vk);
    AtkKeyEventStruct& e = out->event;
    e.type = key.down ? ATK_KEY_EVENT_PRESS : ATK_KEY_EVENT_RELEASE;
    e.state = d.state;
    e.keyval = d.keysym;
    e.keycode = static_cast<guint16>(d.keycode);
    e.timestamp = key.time;
    // As GTK: the text when the key types a visible character (or with Control), else the name.
    const bool use_text = d.text[0] != '\0' && ((d.state & X_CONTROL_MASK) != 0 || Graphic(d.text));
    const char* string = use_text ? d.text : d.name;
    std::snprintf(out->string, sizeof out->string, "%s", string);
    e.string = out->string;
    e.length = static_cast<gint>(std::strlen(out->string));
}

bool SnoopKey(const platform::KeyFilterEvent& key) {
    if (GetCurrentThreadId() != g_thread || Listeners().empty()) return false;
    const DWORD start = GetTickCount();
    if (g_passingOver) {
        if (start - g_passOverSince < PASS_OVER_MS) return false;
        g_passingOver = false;
    }
    KeyEventText made;
    MakeKeyEvent(key, &made);
    bool consumed = false;
    // A copy: a listener may remove itself (or others) while it runs.
    const std::map<guint, Listener> listeners = Listeners();
    for (const auto& [id, listener] : listeners) {
        if (listener.func(&made.event, listener.data) != 0) {
            consumed = true;
            break;
        }
    }
    if (GetTickCount() - start >= SLOW_ANSWER_MS) {
        g_passingOver = true;
        g_passOverSince = GetTickCount();
    }
    return consumed;
}

}  // namespace lumiro::a11y::detail
