// The dialog template parser's fuzz entry: parse, and for a template that parses, write it back and
// check that the text reads back as the same template.
#pragma once

#include <cstddef>
#include <cstdint>

namespace dialogfuzz {

void RunDialogTemplatePath(const std::uint8_t* data, std::size_t size);

}  // namespace dialogfuzz
