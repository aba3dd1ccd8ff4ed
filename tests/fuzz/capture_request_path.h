// The capture helper's reader fuzz entry: one input read as a conversation with the helper.
#pragma once

#include <cstddef>
#include <cstdint>

namespace capturefuzz {

void RunCaptureRequestPath(const std::uint8_t* data, std::size_t size);

}  // namespace capturefuzz
