// The program's icon for the desktop: PNGs with alpha at the sizes of the hicolor icon theme, drawn
// from the same artwork as the window's icon (group 128).
#pragma once

#include <string>

namespace lumiro::picgen {

// Writes DIR/NxN/apps/NAME.png for every size the theme's folders use (16 to 256). False with a
// reason when a file cannot be written.
bool WriteDesktopIcons(const std::string& dir, const std::string& name, std::string* error);

}  // namespace lumiro::picgen
