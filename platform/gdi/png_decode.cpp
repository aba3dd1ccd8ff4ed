// PNG pictures (icon images) through libpng's simplified reader.
#include <png.h>

#include <cstring>

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/image_decode.h"

namespace lumiro::platform {

// Fails on null pointers or empty input before libpng is touched.
bool DecodePng(const std::uint8_t* data, std::size_t size, DecodedImage* out) {
    if (data == nullptr || out == nullptr || size == 0) return false;
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, data, size) == 0) return false;
    // A width or height beyond int range is mapped to 0 before the cast, so the size checks never
    // see a negative value.
    const int width = static_cast<int>(image.width > 0x7FFFFFFF ? 0 : image.width);
    const int height = static_cast<int>(image.height > 0x7FFFFFFF ? 0 : image.height);
    // Both size checks run before the output buffer is allocated, so a header claiming a huge
    // picture is refused without that allocation.
    if (!BitmapSizeAllowed(width, height) || !DecodedSizeFitsInput(width, height, size)) {
        // Each failure path after a successful begin-read frees libpng's state.
        png_image_free(&image);
        return false;
    }
    // Asking for BGRA makes libpng deliver four bytes per pixel in B, G, R, A order, which the
    // packing loop relies on.
    image.format = PNG_FORMAT_BGRA;
    std::vector<std::uint8_t> bytes(PNG_IMAGE_SIZE(image));
    // A row stride of 0 lets libpng use the natural width * 4 with no padding, so pixel i starts
    // at byte i * 4.
    if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    DecodedImage decoded;
    decoded.width = static_cast<int>(image.width);
    decoded.height = static_cast<int>(image.height);
    decoded.argb.resize(static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height));
    for (std::size_t i = 0; i < decoded.argb.size(); ++i) {
        const std::uint8_t* p = &bytes[i * 4];
        // Repacks as 0xAARRGGBB; e.g. bytes 10 20 30 80 (hex) become 0x80302010.
        decoded.argb[i] = (static_cast<std::uint32_t>(p[3]) << 24) | (static_cast<std::uint32_t>(p[2]) << 16) |
                          (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
        // Any pixel not fully opaque marks the whole image as transparent.
        if (p[3] != 0xFF) decoded.has_transparency = true;
    }
    png_image_free(&image);
    *out = std::move(decoded);
    return true;
}

}  // namespace lumiro::platform
