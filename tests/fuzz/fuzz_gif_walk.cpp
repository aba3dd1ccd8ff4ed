// libFuzzer entry for the picture control's GIF block walk.
#include <cstddef>
#include <cstdint>

#include "gif_walk_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    gifwalkfuzz::RunGifWalkPath(data, size);
    return 0;
}
