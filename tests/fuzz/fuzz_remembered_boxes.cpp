// libFuzzer entry for the reader of the remembered boxes.
#include <cstddef>
#include <cstdint>

#include "remembered_boxes_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    rememberedfuzz::RunRememberedBoxesPath(data, size);
    return 0;
}
