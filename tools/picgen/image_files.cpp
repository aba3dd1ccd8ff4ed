// Picture file writers: BMP and ICO by hand (their layouts are a few fixed headers), GIF through
// giflib's encoder into memory.
#include "tools/picgen/image_files.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/picgen/colour_table.h"

namespace lumiro::picgen {
namespace {

// Little-endian: the low byte goes first and only the low 16 bits of v are kept, so 0x1234 is
// written as 34 12.
void PutLe16(std::vector<std::uint8_t>* out, std::uint32_t v) {
    out->push_back(static_cast<std::uint8_t>(v));
    out->push_back(static_cast<std::uint8_t>(v >> 8));
}
// The low half is written before the high half, so 40 becomes 28 00 00 00.
void PutLe32(std::vector<std::uint8_t>* out, std::uint32_t v) {
    PutLe16(out, v & 0xFFFF);
    PutLe16(out, v >> 16);
}

constexpr std::uint32_t INFO_HEADER_SIZE = 40;
// The two headers together take 54 bytes, which is where a BMP's pixels start.
constexpr std::uint32_t FILE_HEADER_SIZE = 14;

// BITMAPINFOHEADER: size, width, height, planes 1, bit count, BI_RGB, image size, resolution
// (0: unspecified), colours used and important (0).
void PutInfoHeader(std::vector<std::uint8_t>* out, int width, int height, int bits, std::uint32_t image_bytes) {
    PutLe32(out, INFO_HEADER_SIZE);
    PutLe32(out, static_cast<std::uint32_t>(width));
    // A positive height means rows are stored bottom first; icon images pass twice their side
    // here.
    PutLe32(out, static_cast<std::uint32_t>(height));
    PutLe16(out, 1);
    PutLe16(out, static_cast<std::uint32_t>(bits));
    PutLe32(out, 0);
    PutLe32(out, image_bytes);
    for (int i = 0; i < 4; ++i) PutLe32(out, 0);
}

// The output callback for giflib: UserData is the vector handed to EGifOpen, and returning length
// reports that every byte was taken.
int AppendToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// The NETSCAPE2.0 application extension that makes viewers loop the animation for ever (loop
// count 0). The wizard's own control loops without reading it.
bool PutLoopExtension(GifFileType* gif) {
    static const GifByteType name[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // The sub-block id 1 is followed by the loop count as a 16-bit little-endian 0.
    static const GifByteType loop[] = {1, 0, 0};
    // The && chain stops at the first giflib call that fails.
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof name, name) == GIF_OK &&
           EGifPutExtensionBlock(gif, sizeof loop, loop) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

bool PutFrame(GifFileType* gif, const GifFrame& frame, const std::vector<std::uint8_t>& indexes) {
    // A delay of -1 skips the graphic control extension entirely.
    if (frame.delay >= 0) {
        GraphicsControlBlock gcb{};
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        gcb.DelayTime = frame.delay;
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, sizeof ext, ext) != GIF_OK) return false;
    }
    const int w = frame.pixels.width, h = frame.pixels.height;
    // Each frame covers the screen from (0, 0) and is not interlaced. The null map means no local
    // colour table, so the global table applies.
    if (EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) != GIF_OK) return false;
    std::vector<GifPixelType> row(static_cast<size_t>(w));
    for (int y = 0; y < h; ++y) {
        // The frame's indexes are flat and row-major, so row y starts at y * w. With w = 120, row
        // 2 starts at index 240.
        std::copy_n(indexes.begin() + static_cast<std::ptrdiff_t>(y) * w, w, row.begin());
        if (EGifPutLine(gif, row.data(), w) != GIF_OK) return false;
    }
    return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeBmp24(const platform::Surface& image) {
    // Each row's byte count is rounded up to a multiple of four: width 5 gives 15 bytes, and (15 +
    // 3) & ~3 = 16.
    const std::uint32_t stride = (static_cast<std::uint32_t>(image.width) * 3 + 3) & ~3u;
    const std::uint32_t image_bytes = stride * static_cast<std::uint32_t>(image.height);
    std::vector<std::uint8_t> out;
    out.reserve(FILE_HEADER_SIZE + INFO_HEADER_SIZE + image_bytes);
    // BITMAPFILEHEADER: "BM", file size, two reserved words, offset of the pixels.
    out.push_back('B');
    out.push_back('M');
    // Total file size: a 5 x 2 image gives 54 + 16 * 2 = 86 bytes.
    PutLe32(&out, FILE_HEADER_SIZE + INFO_HEADER_SIZE + image_bytes);
    PutLe32(&out, 0);
    PutLe32(&out, FILE_HEADER_SIZE + INFO_HEADER_SIZE);
    PutInfoHeader(&out, image.width, image.height, 24, image_bytes);
    // Rows bottom first, blue green red, each padded to four bytes.
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const std::uint32_t p = image.At(x, y);
            // The low byte of the pixel is written first as blue, then green, then red.
            out.push_back(static_cast<std::uint8_t>(p));
            out.push_back(static_cast<std::uint8_t>(p >> 8));
            out.push_back(static_cast<std::uint8_t>(p >> 16));
        }
        for (std::uint32_t pad = static_cast<std::uint32_t>(image.width) * 3; pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

std::vector<std::uint8_t> EncodeIco(const std::vector<IconImage>& images) {
    // Each image: a 32-bit DIB of twice its height (colour rows, then the AND mask), bottom first.
    std::vector<std::vector<std::uint8_t>> blobs;
    for (const IconImage& image : images) {
        const int n = image.size;
        // The mask uses one bit per pixel, rounded up to whole 32-bit words: 16 pixels give 4
        // bytes and 48 pixels give 8.
        const std::uint32_t mask_stride = ((static_cast<std::uint32_t>(n) + 31) / 32) * 4;
        // For n = 32: 32 * 32 * 4 = 4096 colour bytes plus 4 * 32 = 128 mask bytes, giving 4224.
        const std::uint32_t bytes = static_cast<std::uint32_t>(n * n * 4) + mask_stride * static_cast<std::uint32_t>(n);
        std::vector<std::uint8_t> blob;
        PutInfoHeader(&blob, n, 2 * n, 32, bytes);
        for (int y = n - 1; y >= 0; --y) {
            for (int x = 0; x < n; ++x) PutLe32(&blob, image.argb[static_cast<size_t>(y) * n + x]);
        }
        for (int y = n - 1; y >= 0; --y) {
            std::vector<std::uint8_t> row(mask_stride, 0);
            for (int x = 0; x < n; ++x) {
                // Fully transparent pixels set their mask bit, most significant bit first; x = 9
                // sets 0x40 in row[1].
                if ((image.argb[static_cast<size_t>(y) * n + x] >> 24) == 0) row[x / 8] |= 0x80 >> (x % 8);
            }
            blob.insert(blob.end(), row.begin(), row.end());
        }
        blobs.push_back(std::move(blob));
    }
    // ICONDIR (reserved, type 1, count) and one 16-byte entry per image: width and height (0 for
    // 256), colour count, reserved, planes, bit count, bytes, offset in the file.
    std::vector<std::uint8_t> out;
    PutLe16(&out, 0);
    PutLe16(&out, 1);
    PutLe16(&out, static_cast<std::uint32_t>(images.size()));
    // The first image starts after the 6-byte directory header and the 16-byte entries; with three
    // images that is 54.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // Sizes of 256 and above are stored as 0, because the field is a single byte.
        out.push_back(static_cast<std::uint8_t>(images[i].size >= 256 ? 0 : images[i].size));
        out.push_back(static_cast<std::uint8_t>(images[i].size >= 256 ? 0 : images[i].size));
        out.push_back(0);
        out.push_back(0);
        PutLe16(&out, 1);
        PutLe16(&out, 32);
        PutLe32(&out, static_cast<std::uint32_t>(blobs[i].size()));
        PutLe32(&out, offset);
        // Offsets are added up in the same order in which the blobs are appended below, so each
        // entry points at its own image.
        offset += static_cast<std::uint32_t>(blobs[i].size());
    }
    for (const auto& blob : blobs) out.insert(out.end(), blob.begin(), blob.end());
    return out;
}

bool EncodeGif(const std::vector<GifFrame>& frames, std::vector<std::uint8_t>* out, std::string* error) {
    // Checked before any giflib work, because the screen size is taken from frames[0].
    if (frames.empty()) {
        *error = "an animation needs a frame";
        return false;
    }
    std::vector<const platform::Surface*> surfaces;
    for (const GifFrame& f : frames) surfaces.push_back(&f.pixels);
    const ColourTable table = BuildColourTable(surfaces);

    // giflib wants a power of two entries; unused entries stay black.
    int entries = 2;
    while (entries < static_cast<int>(table.colours.size())) entries *= 2;
    std::vector<GifColorType> colours(static_cast<size_t>(entries));
    for (size_t i = 0; i < table.colours.size(); ++i) {
        colours[i] = {static_cast<GifByteType>(table.colours[i] >> 16), static_cast<GifByteType>(table.colours[i] >> 8),
                      static_cast<GifByteType>(table.colours[i])};
    }
    ColorMapObject* map = GifMakeMapObject(entries, colours.data());

    // Cleared because AppendToVector only appends.
    out->clear();
    int code = 0;
    GifFileType* gif = EGifOpen(out, AppendToVector, &code);
    if (gif == nullptr || map == nullptr) {
        GifFreeMapObject(map);
        if (gif != nullptr) EGifCloseFile(gif, &code);
        *error = "giflib: cannot start the file";
        return false;
    }
    // Selects the GIF89 version, which the extensions written below need.
    EGifSetGifVersion(gif, true);
    // The logical screen takes the first frame's size, with 8-bit colour resolution and background
    // index 0.
    bool ok = EGifPutScreenDesc(gif, frames[0].pixels.width, frames[0].pixels.height, 8, 0, map) == GIF_OK;
    // The loop extension is written only for animations, so single pictures carry none.
    if (ok && frames.size() > 1) ok = PutLoopExtension(gif);
    // table.indexes[i] belongs to frames[i], because the surfaces were handed to BuildColourTable
    // in frame order.
    for (size_t i = 0; ok && i < frames.size(); ++i) ok = PutFrame(gif, frames[i], table.indexes[i]);
    // The file is closed even after a failed step so that giflib frees it. The close result is
    // checked as well, since closing writes the trailer.
    const int close = EGifCloseFile(gif, &code);
    GifFreeMapObject(map);
    if (!ok || close != GIF_OK) {
        const char* reason = GifErrorString(code);
        *error = std::string("giflib: ") + (reason != nullptr ? reason : "the encoder failed");
        return false;
    }
    return true;
}

bool WriteFileIfChanged(const std::string& path, const std::vector<std::uint8_t>& bytes, std::string* error) {
    {
        // A missing or unreadable file simply falls through to the write below.
        std::ifstream in(path, std::ios::binary);
        if (in) {
            const std::vector<std::uint8_t> old((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            // Identical bytes return success without opening the file for writing, so its time
            // stamp is kept.
            if (old == bytes) return true;
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing before the stream check means a failure while flushing also reports an error.
    out.close();
    if (!out) {
        *error = path + ": cannot write";
        return false;
    }
    return true;
}

}  // namespace lumiro::picgen
