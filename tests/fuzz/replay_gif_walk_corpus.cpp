// Replays the GIF walk seed corpus (and any input kept there after it once broke the walk).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "gif_walk_path.h"

namespace {

TEST(GifWalkFuzzCorpusTest, EverySeedWalksWithinItsData) {
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(LUMIRO_FUZZ_CORPUS "/gif_walk")) {
        std::ifstream in(entry.path(), std::ios::binary);
        // An exact-size heap copy, so that a read past its end shows under AddressSanitizer.
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        gifwalkfuzz::RunGifWalkPath(bytes.data(), bytes.size());
        ++seeds;
    }
    EXPECT_GT(seeds, 0);
}

}  // namespace
