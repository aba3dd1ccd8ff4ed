// Replays the update statement's seed corpus (and any input kept there after it once broke the reader).
#include <gtest/gtest.h>

#include "seed_corpus.h"
#include "update_statement_path.h"

namespace {

TEST(UpdateStatementFuzzCorpusTest, EverySeedIsRefusedOrReadsToTheOneSpellingOfItsFields) {
    EXPECT_GT(fuzzseeds::ReplaySeeds("update_statement", statementfuzz::RunUpdateStatementPath), 0);
}

}  // namespace
