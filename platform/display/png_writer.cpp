// PNG output through libpng: one row at a time, errors turned into a return value.
#include "platform/display/png_writer.h"

#include <png.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

namespace lumiro::display {
namespace {

// Lets unique_ptr close the file on every early return.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// libpng's error callback stores the message in the string registered as the error pointer, then
// jumps back to the setjmp in WriteRows. It must not return normally.
void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error != nullptr) *error = message;
    png_longjmp(png, 1);
}
// Warnings are ignored and do not fail the write.
void OnPngWarning(png_structp, png_const_charp) {}

// Kept apart from WriteSurfacePng so that no object with a destructor lives across setjmp.
bool WriteRows(std::FILE* file, const platform::Surface& surface, PngAlpha alpha, std::vector<png_byte>* row,
               std::string* error) {
    // `error` becomes libpng's error pointer, which OnPngError writes to. Both callers pass a
    // non-null string.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns nonzero when OnPngError jumps back. Both structs are then destroyed and false
    // is returned. A null info short-circuits to the same cleanup.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    const bool keep_alpha = alpha == PngAlpha::Keep;
    const std::size_t channels = keep_alpha ? 4 : 3;
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(surface.width), static_cast<png_uint_32>(surface.height), 8,
                 keep_alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < surface.height; ++y) {
        for (int x = 0; x < surface.width; ++x) {
            // Pixels are 0xAARRGGBB, so 0x80FF2010 becomes the bytes FF 20 10, plus 80 as alpha
            // when alpha is kept.
            const std::uint32_t p = surface.At(x, y);
            // The caller sizes `row` to width × channels, and the same buffer is reused for every
            // row.
            png_byte* out = row->data() + static_cast<size_t>(x) * channels;
            out[0] = static_cast<png_byte>(p >> 16);
            out[1] = static_cast<png_byte>(p >> 8);
            out[2] = static_cast<png_byte>(p);
            if (keep_alpha) out[3] = static_cast<png_byte>(p >> 24);
        }
        png_write_row(png, row->data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

namespace {

// A surface also counts as empty when its pixel vector does not match width × height; this keeps
// every At call in WriteRows in range.
bool IsEmpty(const platform::Surface& surface) {
    return surface.width <= 0 || surface.height <= 0 ||
           surface.pixels.size() != static_cast<size_t>(surface.width) * static_cast<size_t>(surface.height);
}

bool WriteAndClose(std::unique_ptr<std::FILE, FileCloser> file, const platform::Surface& surface, PngAlpha alpha,
                   const std::string& name, std::string* error) {
    // The buffer is allocated here, outside WriteRows, so no object with a destructor lives across
    // the setjmp.
    std::vector<png_byte> row(static_cast<size_t>(surface.width) * (alpha == PngAlpha::Keep ? 4 : 3));
    // On failure the deleter closes the file when `file` goes out of scope.
    if (!WriteRows(file.get(), surface, alpha, &row, error)) return false;
    // release() comes first so the deleter does not close the file a second time. fclose reports a
    // failed final flush.
    if (std::fclose(file.release()) != 0) {
        *error = "cannot finish writing " + name;
        return false;
    }
    return true;
}

}  // namespace

bool WriteSurfacePng(const platform::Surface& surface, const std::string& path, std::string* error, PngAlpha alpha) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    if (IsEmpty(surface)) {
        *error = "the picture is empty";
        return false;
    }
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        *error = "cannot create " + path;
        return false;
    }
    return WriteAndClose(std::move(file), surface, alpha, path, error);
}

bool WriteSurfacePngTo(const platform::Surface& surface, int fd, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    // On success fdopen makes the FILE own the descriptor, so closing the FILE also closes the
    // descriptor.
    std::unique_ptr<std::FILE, FileCloser> file(fd >= 0 ? ::fdopen(fd, "wb") : nullptr);
    if (!file) {
        // A failed fdopen leaves the descriptor open, so it is closed here.
        if (fd >= 0) ::close(fd);
        *error = "cannot write the picture";
        return false;
    }
    // Checked after fdopen so that the deleter closes the descriptor on this failure too.
    if (IsEmpty(surface)) {
        *error = "the picture is empty";
        return false;
    }
    // Descriptor output always drops alpha.
    return WriteAndClose(std::move(file), surface, PngAlpha::Drop, "the picture", error);
}

}  // namespace lumiro::display
