// libFuzzer entry for the capture helper's request reader and sending rules.
#include <cstddef>
#include <cstdint>

#include "capture_request_path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    capturefuzz::RunCaptureRequestPath(data, size);
    return 0;
}
