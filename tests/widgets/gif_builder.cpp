// Test GIFs block by block: giflib compresses the image rows, the rest is written here.
#include "tests/widgets/gif_builder.h"

#include <gif_lib.h>

#include <stdexcept>

namespace gif_test {
namespace {

// Eight entries, because a global table holds 2^(N+1) colours: the packed byte 0x82 in Header and
// the colour resolution 3 given to EGifPutScreenDesc both describe this same size.
constexpr int COLOUR_COUNT = 8;
// Indexed by Colour, so the order here must follow the enum from RED to MAGENTA; Pixel returns
// these values unchanged.
constexpr std::uint32_t RGB_OF[COLOUR_COUNT] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF,
                                                0x000000, 0xFFFF00, 0x00FFFF, 0xFF00FF};
// The 6-byte signature plus the 7-byte logical screen descriptor make 13, and 8 colours at 3 bytes
// each add 24, giving 37 bytes that Image cuts from giflib's output.
constexpr std::size_t GIF_HEAD_WITH_TABLE = 13 + 3 * COLOUR_COUNT;

// Low byte first, and only the low 16 bits are kept; 300 gives 0x2C 0x01.
void PutLe16(Bytes& out, int value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// Four bytes, low first; 54 gives 36 00 00 00.
void PutLe32(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Sub-blocks of at most 255 bytes, then the terminating size byte 0.
void PutChain(Bytes& out, const std::string& text) {
    // Text of 300 bytes becomes a 255-byte sub-block, then a 45-byte one, then the 0; empty text
    // gives the 0 byte alone.
    for (std::size_t at = 0; at < text.size(); at += 255) {
        const std::size_t n = std::min<std::size_t>(255, text.size() - at);
        out.push_back(static_cast<std::uint8_t>(n));
        out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(at),
                   text.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    out.push_back(0);
}

// giflib's write callback: UserData is the Bytes given to EGifOpen, and returning the full length
// reports every byte as written.
int CollectOutput(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

}  // namespace

std::uint32_t Pixel(Colour colour) { return RGB_OF[colour]; }

Bytes Header(int width, int height) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    PutLe16(out, width);   // logical screen width
    PutLe16(out, height);  // logical screen height
    out.push_back(0x82);   // global colour table follows, 2^(2+1) = 8 entries
    out.push_back(0);      // background colour index
    out.push_back(0);      // pixel aspect
    for (std::uint32_t rgb : RGB_OF) {
        out.push_back(static_cast<std::uint8_t>(rgb >> 16));
        out.push_back(static_cast<std::uint8_t>(rgb >> 8));
        out.push_back(static_cast<std::uint8_t>(rgb));
    }
    return out;
}

Bytes GraphicControl(int disposal, int delay, int transparent) {
    Bytes out = {0x21, 0xF9, 0x04};  // introducer, label, block size 4
    // Disposal goes to bits 2 to 4 and the transparency flag to bit 0; disposal 2 with transparent
    // index 3 gives (2 << 2) | 1 = 0x09.
    out.push_back(static_cast<std::uint8_t>(((disposal & 7) << 2) | (transparent >= 0 ? 1 : 0)));  // packed
    PutLe16(out, delay);                                                   // hundredths of a second
    out.push_back(static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0));  // transparent index
    out.push_back(0);                                                      // block terminator
    return out;
}

Bytes Image(int left, int top, int width, int height, const Bytes& indices) {
    // A 4 by 2 image needs exactly 8 indices.
    if (indices.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
        throw std::invalid_argument("Image: width x height indices expected");
    Bytes file;
    int error = 0;
    GifFileType* gif = EGifOpen(&file, CollectOutput, &error);
    if (gif == nullptr) throw std::runtime_error("EGifOpen failed");
    GifColorType colours[COLOUR_COUNT];
    for (int i = 0; i < COLOUR_COUNT; ++i)
        colours[i] = GifColorType{static_cast<GifByteType>(RGB_OF[i] >> 16), static_cast<GifByteType>(RGB_OF[i] >> 8),
                                  static_cast<GifByteType>(RGB_OF[i])};
    // The same eight colours as Header, so an index means the same colour once this block is
    // placed after our own header.
    ColorMapObject* map = GifMakeMapObject(COLOUR_COUNT, colours);
    Bytes row;
    // giflib's screen is made just large enough to hold the image at left, top; the descriptor is
    // not interlaced and carries no local map.
    bool ok = map != nullptr && EGifPutScreenDesc(gif, left + width, top + height, 3, 0, map) == GIF_OK &&
              EGifPutImageDesc(gif, left, top, width, height, false, nullptr) == GIF_OK;
    // Row y is indices[y * width, (y + 1) * width); the loop stops at the first row giflib
    // rejects.
    for (int y = 0; ok && y < height; ++y) {
        row.assign(indices.begin() + static_cast<std::ptrdiff_t>(y) * width,
                   indices.begin() + static_cast<std::ptrdiff_t>(y + 1) * width);
        ok = EGifPutLine(gif, row.data(), width) == GIF_OK;
    }
    // The close comes first in the expression, so it runs and frees the handle even after an
    // earlier failure.
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    GifFreeMapObject(map);
    // With at least 38 bytes, dropping the 37-byte head and the final trailer byte 0x3B leaves
    // giflib's image descriptor, code size and data sub-blocks.
    if (!ok || file.size() < GIF_HEAD_WITH_TABLE + 1) throw std::runtime_error("giflib could not encode the image");
    // giflib's file: header and table, our image block, the trailer.
    return Bytes(file.begin() + GIF_HEAD_WITH_TABLE, file.end() - 1);
}

Bytes SolidImage(int left, int top, int width, int height, Colour colour) {
    return Image(left, top, width, height, Bytes(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), colour));
}

Bytes Comment(const std::string& text) {
    Bytes out = {0x21, 0xFE};
    PutChain(out, text);
    return out;
}

Bytes LoopExtension() {
    // Block size 0x0B covers the 11 bytes of the identifier and authentication code that follow.
    Bytes out = {0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    out.insert(out.end(), {0x03, 0x01, 0x00, 0x00, 0x00});  // sub-block: loop for ever; terminator
    return out;
}

Bytes Trailer() { return Bytes{0x3B}; }

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Bmp(int width, int height, const std::vector<std::uint32_t>& pixels) {
    // Each row is padded to a multiple of four bytes: a width of 3 gives 9 bytes, so (9 + 3) / 4 *
    // 4 = 12.
    const int stride = (width * 3 + 3) / 4 * 4;
    // 54 is the 14-byte file header plus the 40-byte info header; 3 by 2 pixels give 24 pixel
    // bytes and a file size of 78.
    const std::uint32_t image_size = static_cast<std::uint32_t>(stride * height);
    Bytes out = {'B', 'M'};
    PutLe32(out, 54 + image_size);  // file size
    PutLe32(out, 0);                // reserved
    PutLe32(out, 54);               // offset of the pixels
    PutLe32(out, 40);               // BITMAPINFOHEADER
    PutLe32(out, static_cast<std::uint32_t>(width));
    PutLe32(out, static_cast<std::uint32_t>(height));  // positive: rows bottom up
    PutLe16(out, 1);                // planes
    PutLe16(out, 24);               // bits per pixel
    PutLe32(out, 0);                // BI_RGB
    PutLe32(out, image_size);
    PutLe32(out, 3780);             // 96 dpi in pixels per metre
    PutLe32(out, 3780);
    PutLe32(out, 0);                // colours used
    PutLe32(out, 0);                // colours important
    // A positive height stores the bottom row first, while `pixels` is given top row first, so y
    // counts down; `pixels` must hold width × height entries.
    for (int y = height - 1; y >= 0; --y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y * width + x)];
            out.push_back(static_cast<std::uint8_t>(p));        // blue
            out.push_back(static_cast<std::uint8_t>(p >> 8));   // green
            out.push_back(static_cast<std::uint8_t>(p >> 16));  // red
        }
        // Pads each row up to the stride; a width of 3 gets 3 zero bytes.
        out.insert(out.end(), static_cast<std::size_t>(stride - width * 3), 0);
    }
    return out;
}

}  // namespace gif_test
