// The hicolor icons: the program icon's artwork at each size, written as 8-bit RGBA PNGs.
#include "tools/picgen/desktop_icons.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "tools/picgen/canvas.h"
#include "tools/picgen/pictures.h"

namespace lumiro::picgen {
namespace {

constexpr int DESKTOP_ICON_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

void OnPngError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error != nullptr) *error = message;
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// Rows of `size` pixels 0xAARRGGBB. Nothing with a destructor lives across setjmp here.
bool WriteRgbaRows(std::FILE* file, int size, const std::vector<std::uint32_t>& argb, std::vector<png_byte>* row,
                   std::string* error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const std::uint32_t p = argb[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)];
            png_byte* out = row->data() + static_cast<size_t>(x) * 4;
            out[0] = static_cast<png_byte>(p >> 16);
            out[1] = static_cast<png_byte>(p >> 8);
            out[2] = static_cast<png_byte>(p);
            out[3] = static_cast<png_byte>(p >> 24);
        }
        png_write_row(png, row->data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WriteIcon(const std::string& path, int size, std::string* error) {
    const std::vector<std::uint32_t> argb = ProgramIconArgb(size);
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        *error = "cannot create " + path;
        return false;
    }
    std::vector<png_byte> row(static_cast<size_t>(size) * 4);
    if (!WriteRgbaRows(file.get(), size, argb, &row, error)) return false;
    if (std::fclose(file.release()) != 0) {
        *error = "cannot finish writing " + path;
        return false;
    }
    return true;
}

}  // namespace

bool WriteDesktopIcons(const std::string& dir, const std::string& name, std::string* error) {
    for (int size : DESKTOP_ICON_SIZES) {
        const std::string folder = dir + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            *error = "cannot make " + folder;
            return false;
        }
        if (!WriteIcon(folder + "/" + name + ".png", size, error)) return false;
    }
    return true;
}

}  // namespace lumiro::picgen
