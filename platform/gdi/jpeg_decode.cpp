// JPEG pictures through libjpeg: errors end the decode through the error manager's jump; a
// truncated stream (which libjpeg would pad with grey) fails too.
#include <csetjmp>
#include <cstdio>
#include <memory>

// Our headers first: libjpeg defines TRUE and FALSE as macros unless they already exist.
#include "platform/gdi/bitmaps.h"
#include "platform/gdi/image_decode.h"

#include <jpeglib.h>
#include <jerror.h>

namespace lumiro::platform {
namespace {

// Bounds against decompression bombs: progressive streams with absurd numbers of scans, and the
// decoder's own working memory.
constexpr int JPEG_MAX_SCANS = 1000;
// Each scan passes over the whole image: a file of many tiny scans over a large image would take
// seconds, so scans times pixels is bounded too.
constexpr long long JPEG_MAX_SCAN_PIXELS = 1LL << 28;
constexpr long JPEG_MAX_DECODER_MEMORY = 256L * 1024 * 1024;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool truncated;
};

void OnError(j_common_ptr info) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    std::longjmp(manager->jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
    auto* manager = reinterpret_cast<ErrorManager*>(info->err);
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) manager->truncated = true;
}

void OnProgress(j_common_ptr info) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
    const long long pixels = static_cast<long long>(decompress->image_width) * decompress->image_height;
    if (decompress->input_scan_number > JPEG_MAX_SCANS || decompress->input_scan_number * pixels > JPEG_MAX_SCAN_PIXELS)
        OnError(info);
}

// Everything that must outlive a jump lives here, outside the function that calls setjmp.
struct State {
    jpeg_decompress_struct info;
    ErrorManager errors;
    jpeg_progress_mgr progress;
    std::vector<std::uint8_t> row;
    DecodedImage image;
};

bool Decode(State& s, const std::uint8_t* data, std::size_t size) {
    s.info.err = jpeg_std_error(&s.errors.base);
    s.errors.base.error_exit = OnError;
    s.errors.base.emit_message = OnMessage;
    s.errors.truncated = false;
    if (setjmp(s.errors.jump) != 0) return false;
    jpeg_create_decompress(&s.info);
    s.info.mem->max_memory_to_use = JPEG_MAX_DECODER_MEMORY;
    s.progress.progress_monitor = OnProgress;
    s.info.progress = &s.progress;
    jpeg_mem_src(&s.info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&s.info, TRUE) != JPEG_HEADER_OK) return false;
    if (!BitmapSizeAllowed(static_cast<int>(s.info.image_width), static_cast<int>(s.info.image_height)) ||
        !DecodedSizeFitsInput(static_cast<int>(s.info.image_width), static_cast<int>(s.info.image_height), size))
        return false;
    if (s.info.jpeg_color_space == JCS_CMYK || s.info.jpeg_color_space == JCS_YCCK) return false;  // not handled
    s.info.out_color_space = JCS_RGB;
    if (!jpeg_start_decompress(&s.info)) return false;
    if (s.info.output_components != 3) return false;
    const int width = static_cast<int>(s.info.output_width);
    const int height = static_cast<int>(s.info.output_height);
    if (!BitmapSizeAllowed(width, height)) return false;
    s.image.width = width;
    s.image.height = height;
    s.image.argb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFF000000u);
    s.row.resize(static_cast<std::size_t>(width) * 3);
    while (s.info.output_scanline < s.info.output_height) {
        JSAMPROW rows[1] = {s.row.data()};
        const int y = static_cast<int>(s.info.output_scanline);
        if (jpeg_read_scanlines(&s.info, rows, 1) != 1) return false;
        std::uint32_t* out = &s.image.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width)];
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = &s.row[static_cast<std::size_t>(x) * 3];
            out[x] = 0xFF000000u | (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) |
                     p[2];
        }
    }
    jpeg_finish_decompress(&s.info);
    return !s.errors.truncated;
}

}  // namespace

bool DecodeJpeg(const std::uint8_t* data, std::size_t size, DecodedImage* out) {
    if (data == nullptr || out == nullptr || size < 4) return false;
    auto state = std::make_unique<State>();
    bool ok = Decode(*state, data, size);
    jpeg_destroy_decompress(&state->info);
    if (ok) *out = std::move(state->image);
    return ok;
}

}  // namespace lumiro::platform
