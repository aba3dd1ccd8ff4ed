// Replays the dialog template seed corpus (and any input kept there after it once broke the parser).
#include <gtest/gtest.h>

#include "dialog_template_path.h"
#include "seed_corpus.h"

namespace {

TEST(DialogTemplateFuzzCorpusTest, EverySeedParsesOrFailsCleanlyAndWritesBackTheSame) {
    EXPECT_GT(fuzzseeds::ReplaySeeds("dialog_template", dialogfuzz::RunDialogTemplatePath), 0);
}

}  // namespace
