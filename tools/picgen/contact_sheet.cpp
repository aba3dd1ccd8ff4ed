// The contact sheet: pictures laid out left to right in rows on a neutral background, each with
// its caption; images under 64 pixels are shown four times enlarged as well.
#include "tools/picgen/contact_sheet.h"

#include <algorithm>
#include <cstdio>

#include "platform/display/png_writer.h"
#include "tools/picgen/canvas.h"

namespace lumiro::picgen {
namespace {

// Rows wrap before an image would pass SHEET_WIDTH - GAP, so every row keeps a GAP margin on both
// sides.
constexpr int SHEET_WIDTH = 1140;
constexpr int GAP = 16;
constexpr int CAPTION_HEIGHT = 18;
// An image whose larger side is under 64 pixels also gets a ZOOM-times copy. For example, a 32 x
// 32 icon is followed by a 128 x 128 one.
constexpr int SMALL_SIDE = 64;
constexpr int ZOOM = 4;
constexpr int SAMPLED_FRAMES = 4;
constexpr Rgb SHEET{200, 204, 208};

// Nearest-neighbour scaling: each output pixel takes the source pixel at (x / zoom, y / zoom), so
// every source pixel becomes a zoom x zoom block. With zoom 4, output (5, 9) reads source (1, 2).
platform::Surface Enlarge(const platform::Surface& s, int zoom) {
    platform::Surface out(s.width * zoom, s.height * zoom);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) out.At(x, y) = s.At(x / zoom, y / zoom);
    return out;
}

// The images one picture shows on the sheet.
std::vector<platform::Surface> SheetImages(const Picture& p) {
    std::vector<const platform::Surface*> chosen;
    // Longer animations are sampled at index size * i / 4. With 10 views that gives 0, 2, 5 and 7,
    // so the first frame is always shown but the last may not be.
    if (p.views.size() > static_cast<size_t>(SAMPLED_FRAMES)) {
        for (int i = 0; i < SAMPLED_FRAMES; ++i) chosen.push_back(&p.views[p.views.size() * i / SAMPLED_FRAMES]);
    } else {
        for (const auto& v : p.views) chosen.push_back(&v);
    }
    std::vector<platform::Surface> out;
    for (const platform::Surface* s : chosen) {
        // The original comes first and its enlarged copy right after it, so both sit side by side
        // in the same layout run.
        out.push_back(*s);
        if (std::max(s->width, s->height) < SMALL_SIDE) out.push_back(Enlarge(*s, ZOOM));
    }
    return out;
}

// Points into the images built in WritePreview, which must stay alive and unchanged until the
// pixels are copied.
struct Placed {
    const platform::Surface* image;
    int x, y;
};

}  // namespace

bool WritePreview(const std::vector<Picture>& pictures, const std::string& dir, std::string* error) {
    // Every image is placed on its own, left to right in rows; a picture's caption goes under its
    // first image. The layout runs first to learn the sheet's height.
    std::vector<std::vector<platform::Surface>> images;
    // Every picture's images are built before the layout takes their addresses, and images is not
    // modified after that.
    for (const Picture& p : pictures) images.push_back(SheetImages(p));
    std::vector<Placed> placed;
    std::vector<std::pair<const Picture*, std::pair<int, int>>> captions;
    int x = GAP, y = GAP, row_height = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        for (size_t k = 0; k < images[i].size(); ++k) {
            const platform::Surface& s = images[i][k];
            // A picture's first image reserves at least 160 pixels of width, so its caption has
            // room. A 32-pixel icon therefore advances x by 160 + GAP.
            const int width = k == 0 ? std::max(s.width, 160) : s.width;
            // The x > GAP test keeps an image that is wider than a whole row on a row of its own,
            // instead of wrapping before every placement. The next row starts below the tallest
            // image of this row plus the caption band.
            if (x > GAP && x + width > SHEET_WIDTH - GAP) {
                x = GAP;
                y += row_height + CAPTION_HEIGHT + GAP;
                row_height = 0;
            }
            placed.push_back({&s, x, y});
            if (k == 0) captions.push_back({&pictures[i], {x, y + s.height + 3}});
            x += width + GAP;
            row_height = std::max(row_height, s.height);
        }
    }
    // The sheet ends after the last row's tallest image, its caption band and a bottom gap.
    const int height = y + row_height + CAPTION_HEIGHT + GAP;

    // Captions are drawn through the Canvas first; the images are then copied straight into the
    // resulting surface, pixel for pixel.
    Canvas sheet(SHEET_WIDTH, height, SHEET);
    for (const auto& [picture, at] : captions) {
        // Each byte of the caption becomes one wide character.
        const std::wstring text(picture->caption.begin(), picture->caption.end());
        sheet.Text(at.first, at.second, text.c_str(), L"DejaVu Sans", 11, false, {40, 40, 40});
    }
    platform::Surface out = sheet.ToSurface();
    for (const Placed& p : placed) {
        for (int yy = 0; yy < p.image->height; ++yy)
            for (int xx = 0; xx < p.image->width; ++xx) out.At(p.x + xx, p.y + yy) = p.image->At(xx, yy);
    }
    // If the sheet cannot be written, the function stops with the writer's error and writes no
    // per-image files.
    if (!display::WriteSurfacePng(out, dir + "/contact_sheet.png", error)) return false;

    for (const Picture& p : pictures) {
        for (size_t i = 0; i < p.views.size(); ++i) {
            char name[32];
            // A single view is named by its id alone. A multi-view picture such as the three-size
            // program icon gives 128_f00.png, 128_f01.png and 128_f02.png.
            if (p.views.size() == 1) {
                std::snprintf(name, sizeof name, "/%d.png", p.id);
            } else {
                std::snprintf(name, sizeof name, "/%d_f%02zu.png", p.id, i);
            }
            if (!display::WriteSurfacePng(p.views[i], dir + name, error)) return false;
        }
    }
    return true;
}

}  // namespace lumiro::picgen
