// What a message box of the wizard must look like on the screen, made by the test itself: the same
// box, with the text a person is meant to read, drawn by the window system on the headless display
// of the test process. A box with another text, or none, does not match it.
#pragma once

#include <string>

#include "platform/core/surface.h"
#include "platform/core/types.h"

namespace lumiro::e2e {

// The whole box (caption, text, buttons) for `text` and `type` (MB_OK, MB_ICONWARNING, ...), with
// the wizard's caption, at 96 DPI. False when the box could not be made or captured.
bool MessageBoxPicture(const std::wstring& text, UINT type, platform::Surface* out);

}  // namespace lumiro::e2e
