// The GIF block walk's fuzz entry: one input walked frame by frame, each frame written out.
#pragma once

#include <cstddef>
#include <cstdint>

namespace gifwalkfuzz {

void RunGifWalkPath(const std::uint8_t* data, std::size_t size);

}  // namespace gifwalkfuzz
