// Replays the fuzz seed corpus (and any input kept there after it once broke the parser) through the answer path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "answer_path.h"
#include "link/reply_parser.h"

namespace {

TEST(FuzzCorpusTest, EverySeedRunsThroughTheAnswerPath) {
    const std::filesystem::path state =
        std::filesystem::temp_directory_path() / ("link-fuzz-state-" + std::to_string(::getpid()));
    ::setenv("LUMIRO_STATE_DIR", state.c_str(), 1);
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(LUMIRO_FUZZ_CORPUS "/answer")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        linkfuzz::RunAnswerPath(bytes.data(), bytes.size());
        ++seeds;
    }
    EXPECT_GT(seeds, 0);
    // The discovery seed is a listed device; the path really reaches the parser.
    EXPECT_GE(g_deviceTable.count, 1);
    std::filesystem::remove_all(state);
    ::unsetenv("LUMIRO_STATE_DIR");
}

}  // namespace
