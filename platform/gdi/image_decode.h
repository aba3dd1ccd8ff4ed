// Decoding pictures from bytes: GIF (first image), BMP, JPEG, ICO and PNG into 32-bit pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumiro::platform {

// Decoded pixels: 0xAARRGGBB, rows top first; alpha 0 is transparent, 255 opaque.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
    bool has_transparency = false;  // some pixel is not fully opaque
};

enum class ImageFormat { Unknown, Gif, Bmp, Jpeg, Ico, Png };

// From the first bytes; BMP needs "BM" (a file), not a bare DIB.
ImageFormat DetectImageFormat(const std::uint8_t* data, std::size_t size);

// No compression the decoders read makes more pixels than this out of one byte of input (a solid
// 1-bit PNG comes nearest); a header that claims more than its file could hold is refused before
// anything is allocated, so that a 50-byte file cannot make a decoder set aside 64 MB.
inline constexpr std::int64_t MAX_PIXELS_PER_INPUT_BYTE = 16384;

inline bool DecodedSizeFitsInput(int width, int height, std::size_t input_bytes) {
    return width > 0 && height > 0 &&
           static_cast<std::int64_t>(width) * height <= static_cast<std::int64_t>(input_bytes) * MAX_PIXELS_PER_INPUT_BYTE;
}

// Every decoder treats its input as hostile: each header field is checked against the data
// actually given, sizes are bounded (MAX_BITMAP_SIDE, MAX_BITMAP_PIXELS), and damaged or truncated
// data give false, never a partial image.
bool DecodeGif(const std::uint8_t* data, std::size_t size, DecodedImage* out);
// A BMP file ("BM" header), or with `packed_dib` a bitmap resource: the info header, colour
// table and pixels with no file header.
bool DecodeBmp(const std::uint8_t* data, std::size_t size, bool packed_dib, DecodedImage* out);
bool DecodeJpeg(const std::uint8_t* data, std::size_t size, DecodedImage* out);
bool DecodePng(const std::uint8_t* data, std::size_t size, DecodedImage* out);
// The ICO image that fits `want_cx` x `want_cy` best (exact size with the most colours, else the
// nearest larger, else the largest); 0 x 0 picks the first image.
bool DecodeIco(const std::uint8_t* data, std::size_t size, int want_cx, int want_cy, DecodedImage* out);
// Any of GIF, BMP file, JPEG, PNG, ICO by its signature.
bool DecodeImage(const std::uint8_t* data, std::size_t size, DecodedImage* out);

}  // namespace lumiro::platform
