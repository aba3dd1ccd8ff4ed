// SDL key codes to the virtual-key codes that window messages carry.
#pragma once

#include <SDL.h>

#include <string>

#include "platform/core/types.h"

namespace lumiro::display {

// 0 for keys the window system has no use for.
UINT VirtualKeyFromSdl(SDL_Keycode key);
// The virtual key of an X keysym where the keysym says more than SDL's key code (the keypad, whose
// keys move with Num Lock off and type digits with it on, as on Windows); 0 for the others.
UINT VirtualKeyFromKeysym(unsigned keysym);
// UTF-8 of the text an X keysym types, "" for keys that type none (control characters included).
std::string KeysymText(unsigned keysym);

}  // namespace lumiro::display
