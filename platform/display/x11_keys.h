// Keys as the X server reported them, read from SDL's window-system events: the keysym, key code,
// modifier state and text that desktop assistive technologies expect with every key (SDL's own
// key events keep none of the server's terms).
#pragma once

#include "platform/core/display_bridge.h"

union SDL_Event;

namespace lumiro::display {

// Asks SDL for its window-system events; on the SDL thread after SDL's video has started.
void ReportServerKeys();
// For an X key press or release in a window-system event: true with its detail and direction.
bool ServerKeyOf(const SDL_Event& event, platform::KeyDetail* detail, bool* down);

}  // namespace lumiro::display
