// The GIF pictures: 135 the search (waves leave the PC and reach the box with its printer), 223
// the failure page's blinking warning, and the update page's 234 (offer), 235 (downloading) and
// 236 (failed), which share one scene: the download server's cloud, the link and the PC.
//
// The picture control copies a picture into its own area at x = 527/2 - width/2 - 8 and is only
// as wide as the picture, so the pages show the left 487 pixels of 135, the left 345 of 223 and
// the left 207 of the 308-pixel pictures: everything that matters is drawn inside those parts.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "tools/picgen/canvas.h"
#include "tools/picgen/figures.h"
#include "tools/picgen/image_files.h"
#include "tools/picgen/palette.h"
#include "tools/picgen/pictures.h"

namespace lumiro::picgen {
namespace {

namespace pal = palette;

constexpr float PI = std::numbers::pi_v<float>;

float Frac(float v) { return v - std::floor(v); }

// ---- 135: searching ------------------------------------------------------------------------

constexpr int SEARCH_WIDTH = 495, SEARCH_HEIGHT = 100, SEARCH_FRAMES = 58;
constexpr int SEARCH_DELAY = 8, SEARCH_FIRST_DELAY = 0;
constexpr int SEARCH_WAVES = 2;
constexpr float WAVE_CX = 70, WAVE_CY = 48, WAVE_FROM = 34, WAVE_TO = 262;
constexpr float WAVE_HALF_HEIGHT = 30;
constexpr float PATH_Y = 48, PATH_FROM = 112, PATH_TO = 326;

// Where wave k stands at frame t, from 0 (leaving the PC) to 1 (at the box).
float WavePhase(int t, int k) {
    return Frac(static_cast<float>(t) / SEARCH_FRAMES + static_cast<float>(k) / SEARCH_WAVES);
}

// How brightly the box answers: 1 the moment a wave arrives, fading over a few frames.
float Answer(int t, int delay_frames) {
    float glow = 0;
    for (int k = 0; k < SEARCH_WAVES; ++k) {
        const float since = WavePhase(t - delay_frames, k) * SEARCH_FRAMES;
        glow = std::max(glow, std::exp(-since / 5.0f));
    }
    return glow;
}

platform::Surface SearchFrame(int t) {
    Canvas c(SEARCH_WIDTH, SEARCH_HEIGHT, pal::BODY);
    DrawShadow(c, 58, 86, 34, 4);
    DrawShadow(c, 404, 86, 74, 4);
    DrawPC(c, 22, 12, 2.25f);
    // The dotted path; each dot lights up as a wavefront passes over it.
    for (float x = PATH_FROM; x <= PATH_TO; x += 10) {
        float light = 0;
        for (int k = 0; k < SEARCH_WAVES; ++k) {
            const float front = WAVE_CX + WAVE_FROM + (WAVE_TO - WAVE_FROM) * WavePhase(t, k);
            const float d = (x - front) / 16.0f;
            light = std::max(light, std::exp(-d * d));
        }
        c.Fill(Circle(x, PATH_Y, 2.2f), Mix(pal::CASE_SHADE, pal::ACCENT, light));
    }
    // Wavefronts opening towards the box, strongest half-way.
    for (int k = 0; k < SEARCH_WAVES; ++k) {
        const float u = WavePhase(t, k);
        const float r = WAVE_FROM + (WAVE_TO - WAVE_FROM) * u;
        const float strength = std::pow(std::sin(PI * u), 0.7f);
        for (int echo = 0; echo < 3; ++echo) {
            const float er = r - 7.0f * static_cast<float>(echo);
            if (er < WAVE_FROM - 6) continue;
            // The fronts keep one height as they grow, like a beam along the path.
            const float half = std::min(40.0f, std::asin(std::min(1.0f, WAVE_HALF_HEIGHT / er)) * 180.0f / PI);
            c.Fill(Arc(WAVE_CX, WAVE_CY, er, -half, half, 3.0f - 0.7f * static_cast<float>(echo)), pal::ACCENT,
                   strength * (0.75f - 0.22f * static_cast<float>(echo)));
        }
    }
    // The box answers with its lamps and a burst of waves; the printer's lamp follows.
    const float glow = Answer(t, 0);
    DrawBox(c, 336, 30, 2.1f, glow > 0.3f ? 4 : 1);
    const float waves[] = {Answer(t, 0), Answer(t, 2), Answer(t, 4)};
    DrawWaves(c, 370, 48, 8, 3, pal::ACCENT, waves, 3);
    DrawPrinter(c, 404, 14, 2.1f);
    c.Fill(Circle(404 + 26 * 2.1f, 14 + 13.6f * 2.1f, 3.6f), {150, 214, 70}, Answer(t, 3));
    return c.ToSurface();
}

// ---- 223: failure --------------------------------------------------------------------------

constexpr int FAIL_WIDTH = 400, FAIL_HEIGHT = 100, FAIL_DELAY = 50;

platform::Surface FailureFrame(bool warning_lit) {
    Canvas c(FAIL_WIDTH, FAIL_HEIGHT, pal::BODY);
    DrawShadow(c, 58, 86, 32, 4);
    DrawShadow(c, 266, 86, 70, 4);
    DrawPC(c, 26, 14, 2.0f);
    DrawBox(c, 200, 34, 2.0f, warning_lit ? 1 : 0);
    DrawPrinter(c, 260, 16, 2.0f);
    // The link, broken in the middle where the warning sits.
    for (float x = 98; x <= 190; x += 9) {
        if (std::abs(x - 144) < 20) continue;
        c.Fill(Circle(x, 52, 2.0f), pal::CASE_SHADE);
    }
    Canvas badge(FAIL_WIDTH, FAIL_HEIGHT);
    DrawBadge(badge, 144, 50, 14, pal::WARN, BadgeMark::Exclamation, 2.5f, pal::BODY);
    c.Draw(badge, 0, 0, warning_lit ? 1.0f : 0.35f);
    return c.ToSurface();
}

// ---- 234, 235, 236: the update -------------------------------------------------------------

constexpr int UPDATE_WIDTH = 308, UPDATE_HEIGHT = 95, DOWNLOAD_FRAMES = 45, DOWNLOAD_DELAY = 0;
constexpr float LINK_FROM = 84, LINK_TO = 124, LINK_Y = 44;
constexpr float BAR_LEFT = 14, BAR_RIGHT = 196, BAR_TOP = 84, BAR_BOTTOM = 90;

enum class UpdateState { Offer, Downloading, Failed };

void DrawCloud(Canvas& c, Rgb fill, Rgb edge) {
    auto cloud = [](float grow) {
        auto circle = [grow](float x, float y, float r) { return Circle(x, y, r + grow); };
        return Union(Union(circle(28, 46, 12), circle(44, 37, 16)),
                     Union(circle(60, 46, 12), RoundRect(16 - grow, 40 - grow, 72 + grow, 58 + grow, 9 + grow)));
    };
    c.Fill(cloud(1.5f), edge);
    c.FillVertical(cloud(0), Mix(fill, pal::WHITE, 0.5f), fill, 20, 58);
}

platform::Surface UpdateFrame(UpdateState state, int t) {
    Canvas c(UPDATE_WIDTH, UPDATE_HEIGHT, pal::BODY);
    DrawShadow(c, 162, 80, 34, 3.5f);
    const bool failed = state == UpdateState::Failed;
    DrawCloud(c, failed ? pal::CASE : pal::ACCENT_PALE, failed ? pal::CASE_SHADE : pal::ACCENT_LIGHT);
    DrawBadge(c, 44, 46, 8, failed ? pal::CASE_EDGE : pal::ACCENT, BadgeMark::ArrowDown);
    DrawPC(c, 128, 8, 2.15f);

    // The link from the cloud to the PC: idle, carrying data, or broken.
    for (float x = LINK_FROM; x <= LINK_TO; x += 8) {
        Rgb dot = pal::CASE_SHADE;
        if (state == UpdateState::Downloading) {
            const float head = LINK_FROM + (LINK_TO - LINK_FROM + 24) * Frac(static_cast<float>(t) / 9.0f);
            const float d = (x - head) / 9.0f;
            dot = Mix(pal::CASE_SHADE, pal::ACCENT, std::exp(-d * d));
        }
        if (failed && std::abs(x - 104) < 9) continue;
        c.Fill(Circle(x, LINK_Y, 2.0f), dot);
    }

    switch (state) {
        case UpdateState::Offer:
            DrawBadge(c, 192, 14, 10, pal::ACCENT, BadgeMark::ArrowUp, 2, pal::BODY);
            break;
        case UpdateState::Downloading: {
            // The bar fills once per loop; a lighter sheen runs along the filled part.
            c.Fill(RoundRect(BAR_LEFT, BAR_TOP, BAR_RIGHT, BAR_BOTTOM, 3), pal::RULE);
            const float filled = BAR_LEFT + (BAR_RIGHT - BAR_LEFT) * static_cast<float>(t + 1) / DOWNLOAD_FRAMES;
            c.FillVertical(RoundRect(BAR_LEFT, BAR_TOP, filled, BAR_BOTTOM, 3), pal::ACCENT_LIGHT, pal::ACCENT, BAR_TOP,
                           BAR_BOTTOM);
            const float sheen = BAR_LEFT + (filled - BAR_LEFT) * Frac(static_cast<float>(t) / 15.0f);
            c.Fill(Minus(RoundRect(sheen - 8, BAR_TOP, sheen + 8, BAR_BOTTOM, 3),
                         RoundRect(filled, BAR_TOP - 1, BAR_RIGHT + 20, BAR_BOTTOM + 1, 0)),
                   pal::WHITE, 0.35f);
            DrawBadge(c, 192, 14, 10, pal::ACCENT, BadgeMark::ArrowDown, 2, pal::BODY);
            break;
        }
        case UpdateState::Failed:
            DrawBadge(c, 104, LINK_Y, 6.5f, pal::WARN, BadgeMark::Cross);
            DrawBadge(c, 192, 14, 10, pal::WARN, BadgeMark::Exclamation, 2, pal::BODY);
            break;
    }
    return c.ToSurface();
}

bool GifPicture(int id, const std::string& caption, std::vector<GifFrame> frames, std::vector<Picture>* out,
                std::string* error) {
    Picture p;
    p.id = id;
    p.file_name = std::to_string(id) + ".gif";
    p.caption = caption;
    if (!EncodeGif(frames, &p.bytes, error)) {
        *error = p.file_name + ": " + *error;
        return false;
    }
    for (GifFrame& f : frames) p.views.push_back(std::move(f.pixels));
    out->push_back(std::move(p));
    return true;
}

}  // namespace

bool AddAnimations(std::vector<Picture>* out, std::string* error) {
    std::vector<GifFrame> search;
    for (int t = 0; t < SEARCH_FRAMES; ++t)
        search.push_back({SearchFrame(t), t == 0 ? SEARCH_FIRST_DELAY : SEARCH_DELAY});
    std::vector<GifFrame> failure{{FailureFrame(true), FAIL_DELAY}, {FailureFrame(false), FAIL_DELAY}};
    std::vector<GifFrame> download;
    for (int t = 0; t < DOWNLOAD_FRAMES; ++t) download.push_back({UpdateFrame(UpdateState::Downloading, t), DOWNLOAD_DELAY});

    return GifPicture(135, "135 searching (58 frames)", std::move(search), out, error) &&
           GifPicture(223, "223 failure (2 frames)", std::move(failure), out, error) &&
           GifPicture(234, "234 update offered", {{UpdateFrame(UpdateState::Offer, 0), -1}}, out, error) &&
           GifPicture(235, "235 downloading (45 frames)", std::move(download), out, error) &&
           GifPicture(236, "236 download failed", {{UpdateFrame(UpdateState::Failed, 0), -1}}, out, error);
}

}  // namespace lumiro::picgen
