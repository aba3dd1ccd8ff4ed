// Writing a surface's pixels as a PNG file (8-bit RGB, no alpha).
#pragma once

#include <string>

#include "platform/core/surface.h"

namespace lumiro::display {

// False with a reason when the file cannot be written or the surface is empty.
bool WriteSurfacePng(const platform::Surface& surface, const std::string& path, std::string* error);

}  // namespace lumiro::display
