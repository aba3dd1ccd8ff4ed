// The update statement's fuzz entry: one input read as the statement served beside an installer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace statementfuzz {

void RunUpdateStatementPath(const std::uint8_t* data, std::size_t size);

}  // namespace statementfuzz
