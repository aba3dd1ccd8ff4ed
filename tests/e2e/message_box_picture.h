// What a message box of the wizard must look like on the screen, made by the test itself: the same
// box, with the text a person is meant to read, drawn by the window system on the headless display
// of the test process. A box with another text, or none, does not match it.
#pragma once

#include <string>

#include "platform/core/surface.h"
#include "platform/core/types.h"
#include "tests/e2e/desktop.h"

namespace lumiro::e2e {

// The wizard's caption, which its own message boxes carry.
inline constexpr const wchar_t* WIZARD_BOX_CAPTION = L"Lumiro 네트워크 프린터";

// The whole box (caption, text, buttons) for `text` and `type` (MB_OK, MB_ICONWARNING, ...), with
// `caption`, at 96 DPI. False when the box could not be made or captured.
bool MessageBoxPicture(const std::wstring& text, UINT type, platform::Surface* out,
                       const wchar_t* caption = WIZARD_BOX_CAPTION);

// The box `window` on the screen says `text`: it is, pixel for pixel, the box the window system
// draws for that text (made by the test). The screen is looked at until the box has painted.
void ExpectMessageBoxSays(const Desktop& desktop, const std::string& window, const std::wstring& text, UINT type,
                          const std::string& screenshot_png, const wchar_t* caption = WIZARD_BOX_CAPTION);

}  // namespace lumiro::e2e
