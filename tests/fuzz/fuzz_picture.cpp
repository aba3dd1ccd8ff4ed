// libFuzzer entry for the picture decoders.
#include <cstddef>
#include <cstdint>

#include "picture_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    picturefuzz::RunPicturePath(data, size);
    return 0;
}
