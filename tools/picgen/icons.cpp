// The program's icon (group 128: 16, 32 and 48 pixels) and the device list's 32 x 32 adapter
// icons: 213 the box on a cable, 214 the same box sending radio waves.
#include <vector>

#include "tools/picgen/canvas.h"
#include "tools/picgen/figures.h"
#include "tools/picgen/image_files.h"
#include "tools/picgen/palette.h"
#include "tools/picgen/pictures.h"

namespace lumiro::picgen {
namespace {

namespace pal = palette;

constexpr int LIST_ICON_SIZE = 32;
constexpr int PROGRAM_ICON_SIZES[] = {16, 32, 48};

// The printer with an olive badge of radio waves at its lower right (left out at 16 pixels, where
// it would be a blot).
Canvas ProgramIcon(int size) {
    Canvas c(size, size);
    const float s = static_cast<float>(size) / 32.0f;
    if (size <= 16) {
        DrawPrinter(c, 0, 0.5f, s);
        return c;
    }
    DrawPrinter(c, -1.5f * s, -1.0f * s, s * 0.92f);
    const float cx = 24.0f * s, cy = 24.0f * s, r = 7.5f * s;
    c.Fill(Circle(cx, cy, r + 1.2f * s), pal::WHITE);
    c.FillVertical(Circle(cx, cy, r), Mix(pal::ACCENT, pal::WHITE, 0.15f), pal::ACCENT_DARK, cy - r, cy + r);
    const float waves[] = {1, 1};
    c.Fill(Circle(cx, cy + 3.2f * s, 1.3f * s), pal::NEAR_WHITE);
    DrawWaves(c, cx, cy + 3.2f * s, 2.7f * s, 1.4f * s, pal::NEAR_WHITE, waves, 2);
    return c;
}

Canvas WiredIcon() {
    Canvas c(LIST_ICON_SIZE, LIST_ICON_SIZE);
    DrawCable(c, 0, 0, 1);
    DrawBox(c, 0, -4, 1);
    return c;
}

Canvas WirelessIcon() {
    Canvas c(LIST_ICON_SIZE, LIST_ICON_SIZE);
    DrawBox(c, 0, 6, 1);
    const float waves[] = {1, 0.85f, 0.7f};
    c.Fill(Circle(16, 14.5f, 1.8f), pal::ACCENT);
    DrawWaves(c, 16, 14.5f, 4.2f, 2.0f, pal::ACCENT, waves, 3);
    return c;
}

Picture IconPicture(int id, const std::string& caption, const std::vector<std::pair<int, Canvas>>& images) {
    Picture p;
    p.id = id;
    p.file_name = std::to_string(id) + ".ico";
    p.caption = caption;
    std::vector<IconImage> ico;
    for (const auto& [size, canvas] : images) {
        ico.push_back({size, canvas.ToArgb()});
        p.views.push_back(canvas.ToSurface({255, 255, 255}));
    }
    p.bytes = EncodeIco(ico);
    return p;
}

}  // namespace

std::vector<std::uint32_t> ProgramIconArgb(int size) { return ProgramIcon(size).ToArgb(); }

void AddIcons(std::vector<Picture>* out) {
    std::vector<std::pair<int, Canvas>> program;
    for (int size : PROGRAM_ICON_SIZES) program.emplace_back(size, ProgramIcon(size));
    out->push_back(IconPicture(128, "128 program icon", program));
    out->push_back(IconPicture(213, "213 wired adapter", {{LIST_ICON_SIZE, WiredIcon()}}));
    out->push_back(IconPicture(214, "214 wireless adapter", {{LIST_ICON_SIZE, WirelessIcon()}}));
}

}  // namespace lumiro::picgen
