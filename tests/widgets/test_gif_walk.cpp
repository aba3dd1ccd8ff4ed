// The GIF block walk alone: frames split with their positions, delays and disposal; single-frame GIFs
// byte for byte; damaged and hostile data refused or cut short without a read outside the data.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "tests/widgets/gif_builder.h"
#include "widgets/gif_walk.h"
#include "widgets/picture_ex.h"

namespace {

using namespace gif_test;

std::string HexDump(const Bytes& bytes) {
    std::string out;
    char cell[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(cell, sizeof cell, "%02X ", b);
        out += cell;
    }
    return out;
}

// Equal, or the first differing offset and both dumps.
::testing::AssertionResult SameBytes(const Bytes& expected, const Bytes& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
    return ::testing::AssertionFailure() << "first difference at offset " << at << "\nexpected: " << HexDump(expected)
                                         << "\nactual:   " << HexDump(actual);
}

// Walks every frame, checking as it goes that each lies within the data and each step moves on.
std::vector<GifFrameSpan> WalkFrames(const Bytes& data) {
    std::vector<GifFrameSpan> frames;
    GifWalk walk;
    GifHeader header;
    if (!BeginGifWalk(data, &walk, &header)) return frames;
    GifFrameSpan frame;
    std::uint32_t before = walk.position;
    while (BuildNextFrame(walk, &frame)) {
        EXPECT_GT(walk.position, before);
        EXPECT_LE(walk.position, data.size());
        EXPECT_LE(std::size_t{frame.start} + frame.length, data.size());
        before = walk.position;
        frames.push_back(frame);
    }
    return frames;
}

std::size_t CountFrames(const Bytes& data) {
    GifWalk walk;
    GifHeader header;
    if (!BeginGifWalk(data, &walk, &header)) return 0;
    std::size_t count = 0;
    while (SkipOneFrame(walk)) ++count;
    return count;
}

Bytes SingleFrame(const Bytes& data, const GifFrameSpan& frame) {
    GifWalk walk;
    GifHeader header;
    EXPECT_TRUE(BeginGifWalk(data, &walk, &header));
    Bytes out(SingleFrameGifSize(walk, frame));
    EXPECT_TRUE(WriteSingleFrameGif(walk, frame, out));
    return out;
}

// Three frames behind a looping extension: a comment between the first frame's graphic control
// extension and its image, a second frame with disposal 2, and a third without any control.
struct ThreeFrames {
    Bytes header = Header(4, 3);
    Bytes loop = LoopExtension();
    Bytes control0 = GraphicControl(1, 8);
    Bytes comment = Comment("frame one");
    Bytes image0 = SolidImage(0, 0, 4, 3, RED);
    Bytes control1 = GraphicControl(2, 50);
    Bytes image1 = SolidImage(1, 1, 2, 2, BLUE);
    Bytes image2 = SolidImage(3, 2, 1, 1, GREEN);
    Bytes gif = Cat({header, loop, control0, comment, image0, control1, image1, image2, Trailer()});
};

TEST(GifWalkTest, HeaderGivesTheLogicalScreenAndTheTableSize) {
    ThreeFrames t;
    GifWalk walk;
    GifHeader header;
    ASSERT_TRUE(BeginGifWalk(t.gif, &walk, &header));
    EXPECT_EQ(4, header.width);
    EXPECT_EQ(3, header.height);
    EXPECT_EQ(24u, header.table_size);  // 8 entries of 3 bytes
    EXPECT_EQ(37u, walk.position);      // 13 + table
    EXPECT_EQ(t.gif.size(), walk.size);
}

TEST(GifWalkTest, FramesCarryTheirBlocksPositionsDelaysAndDisposal) {
    ThreeFrames t;
    EXPECT_EQ(3u, CountFrames(t.gif));
    const std::vector<GifFrameSpan> frames = WalkFrames(t.gif);
    ASSERT_EQ(3u, frames.size());

    const std::uint32_t first = static_cast<std::uint32_t>(t.header.size() + t.loop.size());  // the loop is no frame's
    struct Expected {
        std::uint32_t start, length;
        int left, top, width, height, delay, disposal;
    };
    const Expected expected[] = {
        {first, static_cast<std::uint32_t>(t.control0.size() + t.comment.size() + t.image0.size()), 0, 0, 4, 3, 8, 1},
        {first + static_cast<std::uint32_t>(t.control0.size() + t.comment.size() + t.image0.size()),
         static_cast<std::uint32_t>(t.control1.size() + t.image1.size()), 1, 1, 2, 2, 50, 2},
        {static_cast<std::uint32_t>(t.gif.size() - 1 - t.image2.size()), static_cast<std::uint32_t>(t.image2.size()), 3,
         2, 1, 1, GIF_NO_DELAY, 0},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        EXPECT_EQ(expected[i].start, frames[i].start);
        EXPECT_EQ(expected[i].length, frames[i].length);
        EXPECT_EQ(expected[i].left, frames[i].left);
        EXPECT_EQ(expected[i].top, frames[i].top);
        EXPECT_EQ(expected[i].width, frames[i].width);
        EXPECT_EQ(expected[i].height, frames[i].height);
        EXPECT_EQ(expected[i].delay, frames[i].delay);
        EXPECT_EQ(expected[i].disposal, frames[i].disposal);
    }

    // Each frame's GIF: the animation's header and table, the frame's blocks (the comment once), a trailer.
    EXPECT_TRUE(SameBytes(Cat({t.header, t.control0, t.comment, t.image0, Trailer()}), SingleFrame(t.gif, frames[0])));
    EXPECT_TRUE(SameBytes(Cat({t.header, t.control1, t.image1, Trailer()}), SingleFrame(t.gif, frames[1])));
    EXPECT_TRUE(SameBytes(Cat({t.header, t.image2, Trailer()}), SingleFrame(t.gif, frames[2])));
}

TEST(GifWalkTest, ExtensionsBetweenControlAndImageBelongToTheFrameEachOnce) {
    const Bytes control = GraphicControl(3, 20);
    const Bytes extra_control = GraphicControl(1, 99);  // skipped: the first control gives delay and disposal
    const Bytes loop = LoopExtension();
    const Bytes comment = Comment(std::string(300, 'c'));  // two sub-blocks
    const Bytes image = SolidImage(0, 0, 2, 2, CYAN);
    const Bytes gif = Cat({Header(2, 2), control, loop, extra_control, comment, image, Trailer()});
    const std::vector<GifFrameSpan> frames = WalkFrames(gif);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(20, frames[0].delay);
    EXPECT_EQ(3, frames[0].disposal);
    EXPECT_TRUE(SameBytes(Cat({Header(2, 2), control, loop, extra_control, comment, image, Trailer()}),
                          SingleFrame(gif, frames[0])));
}

TEST(GifWalkTest, PlainTextFrameKeepsThePositionAndSizeOfTheFrameBefore) {
    // Plain text extension: introducer, label, block size 12, then grid left/top/width/height,
    // cell width/height, foreground and background index (12 bytes), then its text in sub-blocks.
    const Bytes plain_text = {0x21, 0x01, 0x0C, 0, 0, 0, 0, 8, 0, 8, 0, 4, 4, 1, 0, 0x02, 'h', 'i', 0x00};
    const Bytes first = Cat({Header(6, 6), plain_text, Trailer()});
    std::vector<GifFrameSpan> frames = WalkFrames(first);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(0, frames[0].left);  // the first frame: nothing before it
    EXPECT_EQ(0, frames[0].width);
    EXPECT_EQ(plain_text.size(), frames[0].length);

    const Bytes after_image = Cat({Header(6, 6), SolidImage(2, 1, 3, 4, RED), GraphicControl(2, 7), plain_text, Trailer()});
    frames = WalkFrames(after_image);
    ASSERT_EQ(2u, frames.size());
    EXPECT_EQ(2, frames[1].left);
    EXPECT_EQ(1, frames[1].top);
    EXPECT_EQ(3, frames[1].width);
    EXPECT_EQ(4, frames[1].height);
    EXPECT_EQ(7, frames[1].delay);
    EXPECT_EQ(2, frames[1].disposal);
}

// Damaged and hostile data: what the header check says and how many frames the walk finds (the
// counting walk and the building walk always agree).
struct HostileCase {
    const char* name;
    Bytes data;
    bool header_ok;
    std::size_t frames;
};

Bytes Cut(Bytes bytes, std::size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

std::vector<HostileCase> HostileCases() {
    const Bytes head = Header(4, 4);
    const Bytes frame0 = Cat({GraphicControl(0, 10), SolidImage(0, 0, 4, 4, RED)});
    const Bytes frame1 = Cat({GraphicControl(0, 10), SolidImage(1, 1, 2, 2, BLUE)});
    Bytes small_screen = head;
    small_screen[6] = 0;  // width 0
    small_screen[7] = 0;
    Bytes big_table = Header(4, 4);
    big_table[10] = 0x87;  // 256 entries: 768 bytes, far more than the data hold
    Bytes local_table_image = SolidImage(0, 0, 4, 4, RED);
    local_table_image[9] = 0x87;  // a local table of 768 bytes that the data do not have
    return {
        {"empty", {}, false, 0},
        {"signature_only", {'G', 'I', 'F'}, false, 0},
        {"header_cut_inside_screen_descriptor", Bytes(head.begin(), head.begin() + 10), false, 0},
        {"colour_table_beyond_data", Bytes(head.begin(), head.begin() + 13 + 10), false, 0},
        {"colour_table_bigger_than_file", Cat({big_table, frame0, Trailer()}), false, 0},
        {"zero_logical_screen", Cat({small_screen, frame0, Trailer()}), false, 0},
        {"header_and_table_only", head, true, 0},
        {"trailer_first", Cat({head, Trailer(), frame0}), true, 0},
        {"chain_runs_past_end", Cut(Cat({head, frame0}), 2), true, 0},
        {"chain_runs_past_end_after_a_frame", Cut(Cat({head, frame0, frame1}), 3), true, 1},
        {"comment_size_byte_beyond_data", Cat({head, Bytes{0x21, 0xFE, 200, 'x', 'y'}}), true, 0},
        {"comment_without_terminator", Cat({head, frame0, Bytes{0x21, 0xFE, 2, 'x', 'y'}}), true, 1},
        {"unknown_extension_after_frames", Cat({head, frame0, frame1, Bytes{0x21, 0x02, 1, 0, 0}, frame0, Trailer()}),
         true, 2},
        {"unknown_byte_after_a_frame", Cat({head, frame0, Bytes{0x00}, frame1, Trailer()}), true, 1},
        {"introducer_as_last_byte", Cat({head, frame0, Bytes{0x21}}), true, 1},
        {"graphic_control_cut_short", Cat({head, frame0, Bytes{0x21, 0xF9, 0x04, 0x00}}), true, 1},
        {"graphic_control_then_trailer", Cat({head, GraphicControl(0, 5), Trailer()}), true, 0},
        {"graphic_control_then_unknown", Cat({head, GraphicControl(0, 5), Bytes{0x21, 0x99, 0}, frame0}), true, 0},
        {"image_descriptor_cut_short", Cat({head, Bytes{0x2C, 0, 0, 0}}), true, 0},
        {"local_colour_table_beyond_data", Cat({head, local_table_image, Trailer()}), true, 0},
        {"zero_length_image_data", Cat({head, Bytes{0x2C, 0, 0, 0, 0, 4, 0, 4, 0, 0x00, 0x03, 0x00}, Trailer()}), true, 1},
        {"image_ends_exactly_at_end_of_data", Cat({head, frame0}), true, 1},
    };
}

TEST(GifWalkTest, HostileDataAreRefusedOrCutShortWithinTheData) {
    for (const HostileCase& c : HostileCases()) {
        SCOPED_TRACE(c.name);
        // An exact-size copy on the heap, so that a read past the end is caught by AddressSanitizer.
        const Bytes data(c.data.begin(), c.data.end());
        GifWalk walk;
        GifHeader header;
        EXPECT_EQ(c.header_ok, BeginGifWalk(data, &walk, &header));
        EXPECT_EQ(c.frames, CountFrames(data));
        const std::vector<GifFrameSpan> frames = WalkFrames(data);
        EXPECT_EQ(c.frames, frames.size());
        for (const GifFrameSpan& frame : frames) SingleFrame(data, frame);
    }
}

// Every prefix of a good animation, and every byte of it replaced by each of a few telling values:
// the walk ends, and every frame it yields lies within the data and can be written out.
TEST(GifWalkTest, EveryTruncationAndByteChangeEndsWithinTheData) {
    const Bytes gif = ThreeFrames().gif;
    for (std::size_t length = 0; length <= gif.size(); ++length) {
        SCOPED_TRACE("prefix " + std::to_string(length));
        const Bytes prefix(gif.begin(), gif.begin() + static_cast<std::ptrdiff_t>(length));
        const std::vector<GifFrameSpan> frames = WalkFrames(prefix);
        EXPECT_EQ(frames.size(), CountFrames(prefix));
        for (const GifFrameSpan& frame : frames) SingleFrame(prefix, frame);
    }
    for (std::size_t at = 0; at < gif.size(); ++at) {
        for (std::uint8_t value : {0x00, 0x01, 0x21, 0x2C, 0x3B, 0xF9, 0xFF}) {
            Bytes changed = gif;
            changed[at] = value;
            const std::vector<GifFrameSpan> frames = WalkFrames(changed);
            EXPECT_EQ(frames.size(), CountFrames(changed)) << "byte " << at << " = " << int{value};
            for (const GifFrameSpan& frame : frames) SingleFrame(changed, frame);
        }
    }
}

TEST(GifWalkTest, WritingRefusesAWrongSizeOrAFrameOutsideTheData) {
    ThreeFrames t;
    GifWalk walk;
    GifHeader header;
    ASSERT_TRUE(BeginGifWalk(t.gif, &walk, &header));
    GifFrameSpan frame;
    ASSERT_TRUE(BuildNextFrame(walk, &frame));
    Bytes small(SingleFrameGifSize(walk, frame) - 1);
    EXPECT_FALSE(WriteSingleFrameGif(walk, frame, small));
    GifFrameSpan outside = frame;
    outside.length = static_cast<std::uint32_t>(t.gif.size());
    Bytes out(SingleFrameGifSize(walk, outside));
    EXPECT_FALSE(WriteSingleFrameGif(walk, outside, out));
    outside = frame;
    outside.start = 5;  // inside the header
    out.resize(SingleFrameGifSize(walk, outside));
    EXPECT_FALSE(WriteSingleFrameGif(walk, outside, out));
}

TEST(GifWalkTest, FrameWaitFollowsTheDelayAsAnUnsignedNumber) {
    const struct {
        int delay;
        DWORD wait_ms;
    } cases[] = {
        {0, 100}, {1, 100}, {4, 100}, {5, 50}, {8, 80}, {50, 500}, {200, 2000}, {65535, 655350},
        {GIF_NO_DELAY, 4294967286u},  // (2^32 - 1) x 10 in 32 bits: rests until stopped
    };
    for (const auto& c : cases) EXPECT_EQ(c.wait_ms, GifFrameWaitMs(c.delay)) << "delay " << c.delay;
}

}  // namespace
