// libFuzzer target: arbitrary bytes as a captured frame through the link answer path.
#include <cstddef>
#include <cstdint>

#include "answer_path.h"
#include "platform/os/test_settings.h"

// scripts/fuzz runs the targets as root with a private state root in LUMIRO_STATE_DIR; a test
// program may take it there (the wizard as root outside the lab would not).
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    lumiro::platform::AllowTestSettingsInThisProgram();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    linkfuzz::RunAnswerPath(data, size);
    return 0;
}
