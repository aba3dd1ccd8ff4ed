// libFuzzer target: arbitrary bytes as a captured frame through the link answer path.
#include <cstddef>
#include <cstdint>

#include "answer_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    linkfuzz::RunAnswerPath(data, size);
    return 0;
}
