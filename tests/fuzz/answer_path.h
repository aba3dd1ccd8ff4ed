// The link answer path as one entry point: a captured frame through the answer tests and the handlers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace linkfuzz {

// Treats the bytes as one captured frame (wire length = size) on an adapter with a fixed MAC during
// turn 1, and hands an accepted answer on through the reply parser's dispatch, as the exchange engine does, once during a
// search and once during a request to its sender: deciphering, splitting, and the discovery,
// authentication (without its pause), configuration and list-data handlers. List files go under
// the state root (set LUMIRO_STATE_DIR) and are removed again after each frame.
void RunAnswerPath(const std::uint8_t* data, std::size_t size);

// How many devices the path's table holds now (it starts over once full).
int DevicesListed();

}  // namespace linkfuzz
