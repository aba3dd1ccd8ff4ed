// The hicolor icons: the program icon's artwork at each size, written as 8-bit RGBA PNGs.
#include "tools/picgen/desktop_icons.h"

#include <filesystem>
#include <vector>

#include "platform/core/surface.h"
#include "platform/display/png_writer.h"
#include "tools/picgen/canvas.h"
#include "tools/picgen/pictures.h"

namespace lumiro::picgen {
namespace {

// Each size gets its own NxN/apps folder; for example, 48 gives DIR/48x48/apps/NAME.png.
constexpr int DESKTOP_ICON_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Builds the surface straight from the icon's ARGB pixels and passes PngAlpha::Keep, unlike the
// contact sheet's call, which uses the default.
bool WriteIcon(const std::string& path, int size, std::string* error) {
    platform::Surface icon;
    icon.width = size;
    icon.height = size;
    icon.pixels = ProgramIconArgb(size);
    return display::WriteSurfacePng(icon, path, error, display::PngAlpha::Keep);
}

}  // namespace

bool WriteDesktopIcons(const std::string& dir, const std::string& name, std::string* error) {
    for (int size : DESKTOP_ICON_SIZES) {
        const std::string folder = dir + "/" + std::to_string(size) + "x" + std::to_string(size) + "/apps";
        std::error_code ec;
        // The error_code form reports failure without throwing, and a folder that already exists
        // is not an error. The first failure stops the loop, leaving the smaller sizes already
        // written.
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
