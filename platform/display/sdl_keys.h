// SDL key codes to the virtual-key codes that window messages carry.
#pragma once

#include <SDL.h>

#include "platform/core/types.h"

namespace lumiro::display {

// 0 for keys the window system has no use for.
UINT VirtualKeyFromSdl(SDL_Keycode key);

}  // namespace lumiro::display
