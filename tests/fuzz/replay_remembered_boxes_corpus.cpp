// Replays the remembered boxes' seed corpus (and any input kept there after it once broke the reader).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "remembered_boxes_path.h"

namespace {

TEST(RememberedBoxesFuzzCorpusTest, EverySeedReadsToEntriesThatSurviveAWriteAndARead) {
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(LUMIRO_FUZZ_CORPUS "/remembered_boxes")) {
        std::ifstream in(entry.path(), std::ios::binary);
        // An exact-size heap copy, so that a read past its end shows under AddressSanitizer.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        rememberedfuzz::RunRememberedBoxesPath(bytes.data(), bytes.size());
        ++seeds;
    }
    EXPECT_GT(seeds, 0);
}

}  // namespace
