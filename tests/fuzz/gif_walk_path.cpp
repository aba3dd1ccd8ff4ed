// Walks every frame of the input as the picture control's loader does (counting, then building)
// and writes each frame's single-frame GIF; a frame outside the data or a walk that stands still
// aborts, so the fuzzer reports it.
#include "gif_walk_path.h"

#include <cstdlib>
#include <span>
#include <vector>

#include "widgets/gif_walk.h"

namespace gifwalkfuzz {

void RunGifWalkPath(const std::uint8_t* data, std::size_t size) {
    GifWalk walk;
    GifHeader header;
    if (!BeginGifWalk(std::span<const std::uint8_t>(data, size), &walk, &header)) return;
    std::size_t counted = 0;
    while (SkipOneFrame(walk)) ++counted;
    RewindGifWalk(walk);
    GifFrameSpan frame;
    std::size_t built = 0;
    std::uint32_t before = walk.position;
    std::vector<std::uint8_t> single;
    while (BuildNextFrame(walk, &frame)) {
        if (walk.position <= before || walk.position > size) std::abort();
        before = walk.position;
        ++built;
        single.assign(SingleFrameGifSize(walk, frame), 0);
        if (!WriteSingleFrameGif(walk, frame, single)) std::abort();
    }
    if (built != counted) std::abort();
}

}  // namespace gifwalkfuzz
