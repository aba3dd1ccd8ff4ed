// Writing pictures as files: 24-bit BMPs, icon files with 32-bit images, animated GIFs (giflib),
// and PNGs for looking at them. Every writer makes the same bytes for the same pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/surface.h"

namespace lumiro::picgen {

// One image of an icon file: width x height pixels 0xAARRGGBB, rows top first.
struct IconImage {
    int size = 0;
    std::vector<std::uint32_t> argb;
};

// One frame of an animation and how long it stays, in hundredths of a second (-1: no graphic
// control extension, as single-picture GIFs are written).
struct GifFrame {
    platform::Surface pixels;
    int delay = -1;
};

std::vector<std::uint8_t> EncodeBmp24(const platform::Surface& image);
std::vector<std::uint8_t> EncodeIco(const std::vector<IconImage>& images);
// All frames share one global colour table of at most 256 colours; every frame covers the whole
// logical screen and is left in place (disposal 1). False with a reason when giflib fails.
bool EncodeGif(const std::vector<GifFrame>& frames, std::vector<std::uint8_t>* out, std::string* error);

// Writes the bytes unless the file already holds them, so that a rebuild of the generator that
// draws the same pictures leaves their time stamps (and what depends on them) alone.
bool WriteFileIfChanged(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error);

}  // namespace lumiro::picgen
