// The key table: letters and digits by their character, the rest one by one.
#include "platform/display/sdl_keys.h"

#include <X11/keysym.h>

#include "platform/core/messages.h"
#include "platform/os/text.h"

namespace lumiro::display {

// Letters and digits map by offset from their first key code, so SDLK_c gives 'A' + 2 = 'C', the
// virtual key of the C key whether or not Shift is held. F1 to F12 map onto consecutive VK_F codes
// the same way.
UINT VirtualKeyFromSdl(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<UINT>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<UINT>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + static_cast<UINT>(key - SDLK_F1);
    struct Pair {
        SDL_Keycode sdl;
        UINT vk;
    };
    // Left and right Shift, Control and Alt each share one virtual key, so the two sides are not
    // told apart. Keypad Enter gives VK_RETURN like the main Enter key.
    static constexpr Pair kKeys[] = {
        {SDLK_BACKSPACE, VK_BACK},  {SDLK_TAB, VK_TAB},        {SDLK_RETURN, VK_RETURN}, {SDLK_KP_ENTER, VK_RETURN},
        {SDLK_LSHIFT, VK_SHIFT},    {SDLK_RSHIFT, VK_SHIFT},   {SDLK_LCTRL, VK_CONTROL}, {SDLK_RCTRL, VK_CONTROL},
        {SDLK_LALT, VK_MENU},       {SDLK_RALT, VK_MENU},      {SDLK_ESCAPE, VK_ESCAPE}, {SDLK_SPACE, VK_SPACE},
        {SDLK_PAGEUP, VK_PRIOR},    {SDLK_PAGEDOWN, VK_NEXT},  {SDLK_END, VK_END},       {SDLK_HOME, VK_HOME},
        {SDLK_LEFT, VK_LEFT},       {SDLK_UP, VK_UP},          {SDLK_RIGHT, VK_RIGHT},   {SDLK_DOWN, VK_DOWN},
        {SDLK_INSERT, VK_INSERT},   {SDLK_DELETE, VK_DELETE},  {SDLK_CAPSLOCK, VK_CAPITAL}, {SDLK_NUMLOCKCLEAR, VK_NUMLOCK},
        {SDLK_KP_PERIOD, VK_DECIMAL}, {SDLK_KP_PLUS, VK_ADD}, {SDLK_KP_MINUS, VK_SUBTRACT}, {SDLK_KP_MULTIPLY, VK_MULTIPLY},
        {SDLK_KP_DIVIDE, VK_DIVIDE},
    };
    // Keypad digits count from KP_1, so KP_4 gives VK_NUMPAD0 + 1 + 3, which is VK_NUMPAD4. KP_0
    // is matched on its own, outside that range.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return VK_NUMPAD0 + 1 + static_cast<UINT>(key - SDLK_KP_1);
    if (key == SDLK_KP_0) return VK_NUMPAD0;
    // A linear search over the small table; the first pair whose SDL code matches wins.
    for (const Pair& p : kKeys) {
        if (p.sdl == key) return p.vk;
    }
    return 0;
}

UINT VirtualKeyFromKeysym(unsigned keysym) {
    // XK_KP_0 to XK_KP_9 are the keysyms typed with Num Lock on; they map by offset to VK_NUMPAD0
    // to VK_NUMPAD9. The cases below are the Num Lock off keysyms, which act as navigation keys.
    // The centre key (KP_Begin) gives VK_CLEAR.
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9) return VK_NUMPAD0 + (keysym - XK_KP_0);
    switch (keysym) {
        case XK_KP_Home: return VK_HOME;
        case XK_KP_Left: return VK_LEFT;
        case XK_KP_Up: return VK_UP;
        case XK_KP_Right: return VK_RIGHT;
        case XK_KP_Down: return VK_DOWN;
        case XK_KP_Prior: return VK_PRIOR;
        case XK_KP_Next: return VK_NEXT;
        case XK_KP_End: return VK_END;
        case XK_KP_Begin: return VK_CLEAR;
        case XK_KP_Insert: return VK_INSERT;
        case XK_KP_Delete: return VK_DELETE;
        case XK_KP_Decimal: return VK_DECIMAL;
        default: return 0;
    }
}

std::string KeysymText(unsigned keysym) {
    // 0 here means the keysym types no text.
    char32_t c = 0;
    // Latin-1 keysyms are their code points; others in X's Unicode range carry theirs.
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) c = keysym;
    else if (keysym >= 0x010000A0 && keysym <= 0x0110FFFF) c = keysym - 0x01000000;
    else if (keysym >= XK_KP_0 && keysym <= XK_KP_9) c = U'0' + (keysym - XK_KP_0);
    // Control characters, keysyms outside these ranges and surrogate code points (which cannot
    // stand alone in UTF-8) give "". Example: keysym 0x010020AC becomes code point 0x20AC, and
    // keysym 0x41 becomes "A".
    if (c == 0 || (c >= 0xD800 && c <= 0xDFFF)) return "";
    return lumiro::platform::WideToUtf8(std::wstring(1, static_cast<wchar_t>(c)));
}

}  // namespace lumiro::display
