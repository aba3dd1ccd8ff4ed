// One colour table for every frame of an animation: the exact colours when there are at most 256,
// otherwise a median cut whose entries are the most frequent colour of each box, so that large
// flat areas (the page body, a device's face) keep their exact colour.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/surface.h"

namespace lumiro::picgen {

struct ColourTable {
    std::vector<std::uint32_t> colours;  // 0x00RRGGBB, at most 256
    // Index of every pixel of every frame, frame after frame, rows top first.
    std::vector<std::vector<std::uint8_t>> indexes;
};

ColourTable BuildColourTable(const std::vector<const platform::Surface*>& frames);

}  // namespace lumiro::picgen
