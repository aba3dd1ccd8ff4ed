// The picture decoders' fuzz entry: one input through every decoder the picture loader and the
// resource images use.
#pragma once

#include <cstddef>
#include <cstdint>

namespace picturefuzz {

void RunPicturePath(const std::uint8_t* data, std::size_t size);

}  // namespace picturefuzz
