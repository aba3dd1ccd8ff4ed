// Replays the dialog template seed corpus (and any input kept there after it once broke the parser).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "dialog_template_path.h"

namespace {

TEST(DialogTemplateFuzzCorpusTest, EverySeedParsesOrFailsCleanlyAndWritesBackTheSame) {
    int seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(LUMIRO_FUZZ_CORPUS "/dialog_template")) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        dialogfuzz::RunDialogTemplatePath(bytes.data(), bytes.size());
        ++seeds;
    }
    EXPECT_GT(seeds, 0);
}

}  // namespace
