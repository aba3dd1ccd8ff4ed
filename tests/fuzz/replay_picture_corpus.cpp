// Replays the picture seed corpus (and any input kept there after it once broke a decoder).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "picture_path.h"

namespace {

TEST(PictureFuzzCorpusTest, EverySeedRunsThroughThePictureDecoders) {
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(LUMIRO_FUZZ_CORPUS "/picture")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        picturefuzz::RunPicturePath(bytes.data(), bytes.size());
        ++seeds;
    }
    EXPECT_GT(seeds, 0);
}

}  // namespace
