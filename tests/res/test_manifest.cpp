// The manifest compiler: the manifest's syntax and its errors, and the bitmap and icon conversions
// on files that are cut short.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/compiler/manifest.h"

namespace {

using lumiro::res::ManifestError;
using lumiro::res::ManifestLine;

TEST(ManifestTest, ReadsIdsTypesFilesAndTexts) {
    const std::string text =
        "# comment\n"
        "\n"
        "  210\tbitmap  pictures/page one.bmp  \r\n"
        "Logo GIF /abs/logo.gif\n"
        "103 STRING \"탭\\t\\\"따옴표\\\"\"\n"
        "103 GIF dot.gif";  // same id, other type: allowed; no final line feed
    std::vector<ManifestLine> lines;
    ManifestError error;
    ASSERT_TRUE(lumiro::res::ParseManifest(text, "/base", &lines, &error)) << error.message;
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].id.number, 210);
    EXPECT_EQ(lines[0].type_word, "BITMAP");
    EXPECT_EQ(lines[0].path, "/base/pictures/page one.bmp");
    EXPECT_EQ(lines[0].line, 3);
    EXPECT_EQ(lines[1].id.name, "LOGO");
    EXPECT_EQ(lines[1].path, "/abs/logo.gif");
    EXPECT_EQ(lines[2].text, "탭\t\"따옴표\"");
    EXPECT_EQ(lines[3].type_word, "GIF");
}

TEST(ManifestTest, RejectsBadLinesNamingTheLine) {
    struct Case {
        const char* text;
        int line;
        const char* message_part;
    } cases[] = {
        {"0 BITMAP a.bmp", 1, "id '0'"},
        {"65536 BITMAP a.bmp", 1, "id '65536'"},
        {"12x BITMAP a.bmp", 1, "id '12x'"},
        {"5", 1, "type"},
        {"5 BIT-MAP a.bmp", 1, "type"},
        {"5 BITMAP", 1, "file"},
        {"5 STRING unquoted", 1, "double quotes"},
        {"5 STRING \"open", 1, "closing quote"},
        {"5 STRING \"a\" b", 1, "after the closing quote"},
        {"5 STRING \"\\q\"", 1, "escape"},
        {"NAME STRING \"a\"", 1, "must be a number"},
        {"5 STRING \"\xC3\"", 1, "UTF-8"},
        {"# ok\n5 GIF a.gif\n5 gif b.gif", 3, "listed twice"},
    };
    for (const Case& c : cases) {
        std::vector<ManifestLine> lines;
        ManifestError error;
        EXPECT_FALSE(lumiro::res::ParseManifest(c.text, ".", &lines, &error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_NE(error.message.find(c.message_part), std::string::npos) << c.text << ": " << error.message;
    }
}

TEST(ManifestTest, MalformedBitmapsAndIconsAreRefused) {
    std::vector<std::uint8_t> out;
    std::string error;
    EXPECT_FALSE(lumiro::res::BitmapFileToResource({'B', 'M', 0, 0}, &out, &error));
    std::vector<std::uint8_t> short_info(18, 0);
    short_info[0] = 'B';
    short_info[1] = 'M';
    short_info[14] = 40;  // says 40 bytes of info header, has 4
    EXPECT_FALSE(lumiro::res::BitmapFileToResource(short_info, &out, &error));

    std::vector<std::uint8_t> group;
    std::vector<std::vector<std::uint8_t>> images;
    EXPECT_FALSE(lumiro::res::SplitIconFile({0, 0, 1, 0}, 1, &group, &images, &error));
    // One directory entry whose image runs past the end of the file.
    std::vector<std::uint8_t> ico = {0, 0, 1, 0, 1, 0, 16, 16, 0, 0, 1, 0, 32, 0,
                                     100, 0, 0, 0, 22, 0, 0, 0, 'x', 'y'};
    EXPECT_FALSE(lumiro::res::SplitIconFile(ico, 1, &group, &images, &error));
    EXPECT_NE(error.find("outside"), std::string::npos);
    ico[14] = 2;  // now two bytes at offset 22: fits exactly
    EXPECT_TRUE(lumiro::res::SplitIconFile(ico, 40, &group, &images, &error)) << error;
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0], (std::vector<std::uint8_t>{'x', 'y'}));
    EXPECT_EQ(group.back() << 8 | group[group.size() - 2], 40);
    // An entry with offset near 2^32 must not wrap around the bounds check.
    ico[18] = 0xFF; ico[19] = 0xFF; ico[20] = 0xFF; ico[21] = 0xFF;
    EXPECT_FALSE(lumiro::res::SplitIconFile(ico, 1, &group, &images, &error));
}

}  // namespace
