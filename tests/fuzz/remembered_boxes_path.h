// The remembered boxes' fuzz entry: one input read as the state file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace rememberedfuzz {

void RunRememberedBoxesPath(const std::uint8_t* data, std::size_t size);

}  // namespace rememberedfuzz
