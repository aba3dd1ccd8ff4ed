// Writing a surface's pixels as a PNG file (8-bit RGB, no alpha).
#pragma once

#include <string>

#include "platform/core/surface.h"

namespace lumiro::display {

// False with a reason when the file cannot be written or the surface is empty.
bool WriteSurfacePng(const platform::Surface& surface, const std::string& path, std::string* error);
// The same into an open descriptor, which it takes over and closes, written or not.
bool WriteSurfacePngTo(const platform::Surface& surface, int fd, std::string* error);

}  // namespace lumiro::display
