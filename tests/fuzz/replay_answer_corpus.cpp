// Replays the fuzz seed corpus (and any input kept there after it once broke the parser) through the answer path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "answer_path.h"
#include "seed_corpus.h"

namespace {

TEST(FuzzCorpusTest, EverySeedRunsThroughTheAnswerPath) {
    const std::filesystem::path state =
        std::filesystem::temp_directory_path() / ("link-fuzz-state-" + std::to_string(::getpid()));
    ::setenv("LUMIRO_STATE_DIR", state.c_str(), 1);
    EXPECT_GT(fuzzseeds::ReplaySeeds("answer", linkfuzz::RunAnswerPath), 0);
    // The discovery seed is a listed device; the path really reaches the parser.
    EXPECT_GE(linkfuzz::DevicesListed(), 1);
    std::filesystem::remove_all(state);
    ::unsetenv("LUMIRO_STATE_DIR");
}

}  // namespace
