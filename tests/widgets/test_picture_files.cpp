// Damaged pictures kept as files, each named after what it once broke or tests: refused ones leave
// the control empty; the others play the frames that could be read, or show the one that is left.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "tests/widgets/picture_fixture.h"

namespace {

using picture_test::PictureTest;

enum class Outcome { Refused, Plays, Still };

struct FileCase {
    const char* name;
    Outcome outcome;
    std::size_t frames;  // frames in the list after loading
};

const FileCase FILE_CASES[] = {
    {"refused_chain_runs_past_end.gif", Outcome::Refused, 0},
    {"refused_colour_table_beyond_data.gif", Outcome::Refused, 0},
    {"refused_every_frame_damaged.gif", Outcome::Refused, 0},
    {"refused_huge_logical_screen.gif", Outcome::Refused, 0},
    {"refused_no_frame_before_trailer.gif", Outcome::Refused, 0},
    {"refused_not_a_picture.txt", Outcome::Refused, 0},
    {"refused_zero_logical_screen.gif", Outcome::Refused, 0},
    {"plays_2_frames_chain_runs_past_end_after_them.gif", Outcome::Plays, 2},
    {"plays_2_frames_unknown_block_after_frames.gif", Outcome::Plays, 2},
    {"plays_2_frames_zero_length_image_data.gif", Outcome::Plays, 2},
    {"still_one_frame_left_of_three.gif", Outcome::Still, 1},
};

gif_test::Bytes ReadDataFile(const std::string& name) {
    std::ifstream in(std::string(LUMIRO_WIDGETS_TEST_DATA) + "/" + name, std::ios::binary);
    EXPECT_TRUE(in.good()) << name;
    return gif_test::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(PictureTest, DamagedPicturesAreRefusedOrPlayWhatCanBeRead) {
    for (const FileCase& c : FILE_CASES) {
        SCOPED_TRACE(c.name);
        const gif_test::Bytes bytes = ReadDataFile(c.name);
        ASSERT_FALSE(bytes.empty());
        const bool loaded = Load(bytes);
        EXPECT_EQ(c.outcome != Outcome::Refused, loaded);
        EXPECT_EQ(c.frames, picture->GetFrameCount());
        if (c.outcome == Outcome::Refused) {
            EXPECT_FALSE(picture->IsReady());
            EXPECT_FALSE(picture->IsGIF());
            EXPECT_EQ(PICTURE_EMPTY_BACKGROUND, picture->GetBkColor());
            EXPECT_FALSE(picture->StartAnimation());
            continue;
        }
        // An animation starts its thread (false); the one frame left of one is drawn still (true).
        EXPECT_EQ(c.outcome == Outcome::Still, picture->StartAnimation());
        EXPECT_EQ(c.outcome == Outcome::Plays, picture->HasAnimationThread());
        picture->ClearPicture();
    }
}

TEST(PictureFilesTest, EveryDataFileHasItsCase) {
    std::set<std::string> known;
    for (const FileCase& c : FILE_CASES) known.insert(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(LUMIRO_WIDGETS_TEST_DATA))
        EXPECT_EQ(1u, known.count(entry.path().filename().string())) << entry.path().filename() << " is not tested";
}

}  // namespace
