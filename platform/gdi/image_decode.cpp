// Picture formats by signature, and decoding whichever one the bytes hold.
#include "platform/gdi/image_decode.h"

#include <cstring>

namespace lumiro::platform {

ImageFormat DetectImageFormat(const std::uint8_t* data, std::size_t size) {
    // A null pointer gives Unknown whatever the size, and every later test checks the size before
    // it reads, so a short buffer is never read past its end. The five signatures begin with
    // different first bytes, so the order of the tests does not change the result.
    if (data == nullptr) return ImageFormat::Unknown;
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0))
        return ImageFormat::Gif;
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return ImageFormat::Bmp;
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return ImageFormat::Jpeg;
    if (size >= 8 && std::memcmp(data, "\x89PNG\r\n\x1a\n", 8) == 0) return ImageFormat::Png;
    // ICO needs a zero reserved word, a type word of 1 or 2 in bytes 2 and 3, and a non-zero image
    // count in bytes 4 and 5.
    if (size >= 6 && data[0] == 0 && data[1] == 0 && (data[2] == 1 || data[2] == 2) && data[3] == 0 &&
        (data[4] != 0 || data[5] != 0))
        return ImageFormat::Ico;
    return ImageFormat::Unknown;
}

bool DecodeImage(const std::uint8_t* data, std::size_t size, DecodedImage* out) {
    switch (DetectImageFormat(data, size)) {
        case ImageFormat::Gif: return DecodeGif(data, size, out);
        case ImageFormat::Bmp: return DecodeBmp(data, size, false, out);
        case ImageFormat::Jpeg: return DecodeJpeg(data, size, out);
        case ImageFormat::Png: return DecodePng(data, size, out);
        // 0 x 0 asks DecodeIco for the first image in the file. BMP is decoded as a file with its
        // "BM" header, never as a packed DIB.
        case ImageFormat::Ico: return DecodeIco(data, size, 0, 0, out);
        default: return false;
    }
}

}  // namespace lumiro::platform
