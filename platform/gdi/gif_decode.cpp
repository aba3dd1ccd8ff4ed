// GIF pictures through giflib: the first image, with its graphic control extension's transparent
// colour index turned into transparent pixels.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/image_decode.h"

namespace lumiro::platform {
namespace {

// Reading state for giflib: the whole file in memory and how far DGifOpen and the later DGif calls
// have read into it.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t position;
};

// Copies up to length bytes and moves position on; near the end it returns fewer, and 0 once
// everything is read, which giflib treats as a read error. Since n never exceeds size - position,
// position never passes size and the subtraction cannot wrap.
int ReadInput(GifFileType* gif, GifByteType* buffer, int length) {
    auto* in = static_cast<Input*>(gif->UserData);
    if (length <= 0) return 0;
    std::size_t n = std::min(static_cast<std::size_t>(length), in->size - in->position);
    std::memcpy(buffer, in->data + in->position, n);
    in->position += n;
    return static_cast<int>(n);
}

// Closes the file however the decode ends.
struct GifCloser {
    GifFileType* gif;
    // Every early return in DecodeGif leaves through here, so the giflib handle is released on
    // each failure path as well as on success.
    ~GifCloser() {
        int error = 0;
        if (gif != nullptr) DGifCloseFile(gif, &error);
    }
};

// Rows of an interlaced image arrive in four passes: every 8th row from 0, every 8th from 4,
// every 4th from 2, every 2nd from 1.
std::vector<int> RowOrder(int height, bool interlaced) {
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) order.push_back(y);
        return order;
    }
    // For height 5 this gives 0, 4, 2, 1, 3: pass 0 takes row 0, pass 1 row 4, pass 2 row 2, pass
    // 3 rows 1 and 3.
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass]) order.push_back(y);
    return order;
}

}  // namespace

bool DecodeGif(const std::uint8_t* data, std::size_t size, DecodedImage* out) {
    // Six bytes is the length of the GIF signature and version, so anything shorter cannot be a
    // GIF.
    if (data == nullptr || out == nullptr || size < 6) return false;
    Input input{data, size, 0};
    int error = 0;
    GifCloser file{DGifOpen(&input, ReadInput, &error)};
    GifFileType* gif = file.gif;
    if (gif == nullptr) return false;
    // -1 matches no pixel index, so nothing is transparent until a graphic control extension names
    // an index. A later extension without the flag sets it back to -1.
    int transparent = -1;
    while (true) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return false;
        if (type == TERMINATE_RECORD_TYPE) return false;  // no image at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) return false;
            // Graphic control extension: size 4, packed (bit 0: transparent index given), delay, index.
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4)
                transparent = (block[1] & 0x01) != 0 ? block[4] : -1;
            // The remaining sub-blocks must be read up to the null block, or the next
            // DGifGetRecordType would start in the middle of this extension.
            while (block != nullptr)
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) return false;
            continue;
        }
        // Only extensions may come before the first image; any other record ends the decode with
        // failure.
        if (type != IMAGE_DESC_RECORD_TYPE) return false;
        if (DGifGetImageDesc(gif) != GIF_OK) return false;
        const GifImageDesc& desc = gif->Image;
        // Both checks run before any pixel buffer is allocated.
        if (!BitmapSizeAllowed(desc.Width, desc.Height) || !DecodedSizeFitsInput(desc.Width, desc.Height, size))
            return false;
        // The image's local colour table wins over the file's global one.
        const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
        if (map == nullptr || map->Colors == nullptr || map->ColorCount <= 0) return false;
        DecodedImage image;
        image.width = desc.Width;
        image.height = desc.Height;
        image.argb.assign(static_cast<std::size_t>(desc.Width) * static_cast<std::size_t>(desc.Height), 0);
        std::vector<GifPixelType> line(static_cast<std::size_t>(desc.Width));
        for (int y : RowOrder(desc.Height, desc.Interlace)) {
            if (DGifGetLine(gif, line.data(), desc.Width) != GIF_OK) return false;
            std::uint32_t* row = &image.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(desc.Width)];
            for (int x = 0; x < desc.Width; ++x) {
                const int index = line[static_cast<std::size_t>(x)];
                // This test comes before the range check, so a transparent index that lies past
                // the end of the colour table still gives a transparent pixel.
                if (index == transparent) {
                    row[x] = 0;
                    image.has_transparency = true;
                    continue;
                }
                if (index >= map->ColorCount) {
                    row[x] = 0xFF000000u;  // an index beyond the colour table: black
                    continue;
                }
                const GifColorType& c = map->Colors[index];
                // Red 0x12, green 0x34, blue 0x56 packs to 0xFF123456.
                row[x] = 0xFF000000u | (static_cast<std::uint32_t>(c.Red) << 16) |
                         (static_cast<std::uint32_t>(c.Green) << 8) | c.Blue;
            }
        }
        *out = std::move(image);
        // Returns after the first image, so any frames after it are never read.
        return true;
    }
}

}  // namespace lumiro::platform
