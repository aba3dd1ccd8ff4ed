// Device-independent bitmaps as BMP files, bitmap resources and icon images hold them: the
// header, colour masks and palette, and the pixel rows. Internal to platform/gdi.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/image_decode.h"

namespace lumiro::platform::gdi {

struct DibInfo {
    std::uint32_t header_size = 0;
    int width = 0;
    int height = 0;  // rows of the image (an icon's XOR half), positive
    bool top_down = false;
    int bit_count = 0;
    std::uint32_t compression = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha (alpha 0: none)
    std::vector<std::uint32_t> palette;     // 0x00RRGGBB
    std::size_t colors_end = 0;             // offset just past header, masks and palette
    std::size_t row_bytes = 0;
};

// Reads the info header (12, 40, 52, 56, 108 or 124 bytes), masks and palette from `dib`. With
// `icon` the header's height counts the XOR image and the AND mask, and is halved. Checks every
// field against `size`; false for anything damaged, unsupported (RLE, JPEG/PNG in BMP) or too large.
bool ParseDibHeader(const std::uint8_t* dib, std::size_t size, bool icon, DibInfo* info);

// Decodes the rows at `bits` (at least row_bytes * height bytes, checked) into opaque pixels.
bool DecodeDibRows(const DibInfo& info, const std::uint8_t* bits, std::size_t available, DecodedImage* out);

// One image of an icon: a PNG, or a DIB with its AND mask after the colour rows.
bool DecodeIconImage(const std::uint8_t* data, std::size_t size, DecodedImage* out);

// An icon directory entry as ICO files and icon group resources describe their images.
struct IconEntry {
    int width = 0;  // 0 in the directory means 256
    int height = 0;
    int bit_count = 0;
};
// The entry that fits want_cx x want_cy best: exact size with the most bits per pixel, else the
// smallest larger one, else the largest; want 0 x 0 takes the first. -1 for an empty list.
int ChooseIconEntry(const std::vector<IconEntry>& entries, int want_cx, int want_cy);

}  // namespace lumiro::platform::gdi
