// Replays the picture seed corpus (and any input kept there after it once broke a decoder).
#include <gtest/gtest.h>

#include "picture_path.h"
#include "seed_corpus.h"

namespace {

TEST(PictureFuzzCorpusTest, EverySeedRunsThroughThePictureDecoders) {
    EXPECT_GT(fuzzseeds::ReplaySeeds("picture", picturefuzz::RunPicturePath), 0);
}

}  // namespace
