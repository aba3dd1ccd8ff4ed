// Replays the remembered boxes' seed corpus (and any input kept there after it once broke the reader).
#include <gtest/gtest.h>

#include "remembered_boxes_path.h"
#include "seed_corpus.h"

namespace {

TEST(RememberedBoxesFuzzCorpusTest, EverySeedReadsToEntriesThatSurviveAWriteAndARead) {
    EXPECT_GT(fuzzseeds::ReplaySeeds("remembered_boxes", rememberedfuzz::RunRememberedBoxesPath), 0);
}

}  // namespace
