// The block walk of the animated picture control: a GIF split into frames without decoding a pixel,
// each frame rebuilt as a single-frame GIF. Pure functions over bytes, tested and fuzzed alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// GIF layout the walk relies on (multi-byte numbers little-endian):
//
//   offset  size        field
//   0       3           signature "GIF"
//   3       3           version (not examined)
//   6       2           logical screen width
//   8       2           logical screen height
//   10      1           packed: bit 7 set when a global colour table follows; bits 0-2 give N,
//                       the table holding 2^(N+1) entries of 3 bytes
//   11      2           background colour index, pixel aspect (not used)
//   13      table size  global colour table, then the blocks
//
// Blocks, recognised by their first bytes:
//
//   first bytes  block                       length in bytes
//   0x21 0xF9    graphic control extension   8; byte 3 packed (disposal in bits 2-4), bytes 4-5 delay
//   0x21 0xFF    application extension       14 + its sub-block chain
//   0x21 0xFE    comment extension           2 + its sub-block chain
//   0x21 0x01    plain text extension        15 + its sub-block chain
//   0x2C         image                       10 (descriptor: left at 1, top at 3, width at 5, height
//                                            at 7, packed at 9: bit 7 local colour table, bits 0-2 its
//                                            size as above) + local table + 1 (code size) + chain
//   0x3B         trailer                     1
//   anything else                            unknown: the walk stops there
//
// A sub-block chain is a run of sub-blocks, each a size byte S and S bytes, ended by a size byte 0.
//
// Every read is checked against the data: a block whose length cannot be measured within the data
// (a chain that runs past the end, a descriptor cut short) ends the walk like an unknown block, and
// every successful step moves the position forward, so a walk over any input ends.

inline constexpr std::uint32_t GIF_HEADER_SIZE = 13;
inline constexpr std::uint8_t GIF_TRAILER = 0x3B;
// Larger data are refused, so that every offset and every frame's size fits in a signed 32-bit
// number (the picture loader takes its size as a LONG).
inline constexpr std::uint32_t GIF_MAX_DATA_BYTES = 0x7FFFFF00;
// A frame without a graphic control extension: it rests until the animation is stopped.
inline constexpr int GIF_NO_DELAY = -1;

// What the header says, after it has been checked against the data.
struct GifHeader {
    int width = 0;                 // logical screen, pixels (1 to 65535)
    int height = 0;
    std::uint32_t table_size = 0;  // global colour table, bytes (0 when there is none)
};

// The walk state of a load: the data, the global colour table size and the parse position.
// The data are only read and must outlive the walk.
struct GifWalk {
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::uint32_t table_size = 0;
    std::uint32_t position = 0;
};

// One frame as the walk finds it: where its blocks lie in the data and what they say.
struct GifFrameSpan {
    std::uint32_t start = 0;   // the frame's first block (its graphic control extension, if any)
    std::uint32_t length = 0;  // bytes from start up to and including the graphic block
    int left = 0;              // from the image descriptor, pixels
    int top = 0;
    int width = 0;
    int height = 0;
    int delay = GIF_NO_DELAY;  // hundredths of a second
    int disposal = 0;          // 0 to 7
};

// True when the data begin with the three bytes "GIF" (anything else is loaded as a still picture).
bool HasGifSignature(std::span<const std::uint8_t> data);
// Checks the header: the signature "GIF", the 13 bytes and the global colour table all within the
// data, a logical screen of at least 1 x 1, and no more than GIF_MAX_DATA_BYTES. On success the walk
// stands at the first block after the table.
bool BeginGifWalk(std::span<const std::uint8_t> data, GifWalk* walk, GifHeader* header);
// Back to the first block after the global colour table.
void RewindGifWalk(GifWalk& walk);

// Skips one frame: leading application and comment extensions, then an image or plain text
// extension with the graphic control extension and other extensions before it. False (position
// left where the failing block starts or inside the frame) at an unknown block, the trailer, or a
// block that does not fit in the data.
bool SkipOneFrame(GifWalk& walk);

// Finds the next frame and moves past it. `frame` holds the frame built before (or a fresh
// GifFrameSpan for the first): a plain text extension gives no position or size, so those stay as
// they were. False where SkipOneFrame would fail.
bool BuildNextFrame(GifWalk& walk, GifFrameSpan* frame);

// The single-frame GIF of a frame: the data's first 13 + table size bytes, the frame's blocks, and
// the trailer. SingleFrameGifSize gives its length; WriteSingleFrameGif fills `out`, which must have
// exactly that length (false, nothing written, otherwise or for a frame outside the data).
std::size_t SingleFrameGifSize(const GifWalk& walk, const GifFrameSpan& frame);
bool WriteSingleFrameGif(const GifWalk& walk, const GifFrameSpan& frame, std::span<std::uint8_t> out);
