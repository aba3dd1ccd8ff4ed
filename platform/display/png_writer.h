// Writing a surface's pixels as a PNG file: 8-bit RGB, or RGBA when the pixels carry alpha.
#pragma once

#include <string>

#include "platform/core/surface.h"

namespace lumiro::display {

// A window's pixels are 0x00RRGGBB and are written without alpha; a picture drawn with
// transparency (0xAARRGGBB, an icon) keeps its top byte as the PNG's alpha.
enum class PngAlpha { Drop, Keep };

// False with a reason when the file cannot be written or the surface is empty.
bool WriteSurfacePng(const platform::Surface& surface, const std::string& path, std::string* error,
                     PngAlpha alpha = PngAlpha::Drop);
// The same into an open descriptor, which it takes over and closes, written or not.
bool WriteSurfacePngTo(const platform::Surface& surface, int fd, std::string* error);

}  // namespace lumiro::display
