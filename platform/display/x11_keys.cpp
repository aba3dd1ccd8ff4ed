// The X key events behind SDL's key events, read through SDL_SYSWMEVENT.
#include "platform/display/x11_keys.h"

// Before Xlib: its macros (None, Bool, Status) must not replace our names.
#include "platform/display/sdl_keys.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include <cstring>
#include <string>

namespace lumiro::display {

void ReportServerKeys() { SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE); }

bool ServerKeyOf(const SDL_Event& event, platform::KeyDetail* detail, bool* down) {
    if (event.type != SDL_SYSWMEVENT || event.syswm.msg == nullptr || event.syswm.msg->subsystem != SDL_SYSWM_X11) {
        return false;
    }
    XEvent x = event.syswm.msg->msg.x11.event;
    if (x.type != KeyPress && x.type != KeyRelease) return false;
    KeySym keysym = NoSymbol;
    char latin1[8] = {};
    // The keysym as the keymap, Shift and Num Lock give it (what toolkits report), not the plain one.
    XLookupString(&x.xkey, latin1, sizeof latin1 - 1, &keysym, nullptr);
    *down = x.type == KeyPress;
    *detail = platform::KeyDetail{};
    detail->keysym = static_cast<unsigned>(keysym);
    detail->keycode = x.xkey.keycode;
    detail->state = x.xkey.state;
    const std::string text = KeysymText(detail->keysym);
    if (text.size() < sizeof detail->text) std::memcpy(detail->text, text.c_str(), text.size() + 1);
    if (const char* name = XKeysymToString(keysym); name != nullptr && std::strlen(name) < sizeof detail->name) {
        std::strcpy(detail->name, name);
    }
    return true;
}

}  // namespace lumiro::display
