// Replays the GIF walk seed corpus (and any input kept there after it once broke the walk).
#include <gtest/gtest.h>

#include "gif_walk_path.h"
#include "seed_corpus.h"

namespace {

TEST(GifWalkFuzzCorpusTest, EverySeedWalksWithinItsData) {
    EXPECT_GT(fuzzseeds::ReplaySeeds("gif_walk", gifwalkfuzz::RunGifWalkPath), 0);
}

}  // namespace
