// Replays the capture helper's seed corpus (and any input kept there after it once broke the reader).
#include <gtest/gtest.h>

#include "capture_request_path.h"
#include "seed_corpus.h"

namespace {

TEST(CaptureRequestFuzzCorpusTest, EverySeedIsReadAndJudgedWithinTheHelpersRules) {
    EXPECT_GT(fuzzseeds::ReplaySeeds("capture_request", capturefuzz::RunCaptureRequestPath), 0);
}

}  // namespace
