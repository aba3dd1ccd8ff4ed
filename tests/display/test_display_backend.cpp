// Backend selection, the refusal to run on no display, and PNG output of surfaces.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/display/display.h"
#include "platform/display/png_writer.h"

namespace {

using lumiro::platform::Surface;

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    // Remembers whether the variable was set and its old value, then sets it or, for a null value,
    // removes it, using POSIX setenv and unsetenv.
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old, m_had = true;
        if (value == nullptr) {
            unsetenv(name);
        } else {
            setenv(name, value, 1);
        }
    }
    // Puts the old value back, or removes the variable if it had none.
    ~ScopedEnv() {
        if (m_had) {
            setenv(m_name.c_str(), m_old.c_str(), 1);
        } else {
            unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name, m_old;
    // Tells a variable that was absent apart from one that was set to an empty string.
    bool m_had = false;
};

// An unknown value is refused, and the error quotes the variable together with the value it held.
TEST(DisplayBackendTest, UnknownBackendNameIsRefused) {
    ScopedEnv choice("LUMIRO_DISPLAY", "vga");
    std::string error;
    EXPECT_FALSE(lumiro::display::StartDisplay(&error));
    EXPECT_NE(error.find("LUMIRO_DISPLAY=vga"), std::string::npos) << error;
}

// All four variables are removed, so neither X11 nor Wayland can be found and no SDL driver is
// forced.
TEST(DisplayBackendTest, NoDisplayIsAnErrorNotAnOffscreenWindow) {
    // Without X11 or Wayland, SDL would quietly pick its off-screen driver; that must not pass.
    ScopedEnv choice("LUMIRO_DISPLAY", nullptr);
    ScopedEnv x11("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
    std::string error;
    ASSERT_FALSE(lumiro::display::StartDisplay(&error));
    EXPECT_NE(error.find("LUMIRO_DISPLAY=headless"), std::string::npos) << error;
    // The driver SDL falls back to when asked for explicitly is refused the same way.
    ScopedEnv offscreen("SDL_VIDEODRIVER", "offscreen");
    // Asking for the SDL kind directly while the off-screen driver is forced still fails, and the
    // error names that driver. This guard is declared after `driver`, so it is destroyed first,
    // and the variable is unwound in the right order.
    EXPECT_FALSE(lumiro::display::StartDisplay(lumiro::display::DisplayKind::Sdl, &error));
    EXPECT_NE(error.find("offscreen"), std::string::npos) << error;
}

// A second start while one display is running is refused. Stopping twice is harmless, and after a
// stop the display can start again.
TEST(DisplayBackendTest, HeadlessStartsOnceAndStopsCleanly) {
    ScopedEnv choice("LUMIRO_DISPLAY", "headless");
    std::string error;
    ASSERT_TRUE(lumiro::display::StartDisplay(&error)) << error;
    EXPECT_FALSE(lumiro::display::StartDisplay(&error));
    lumiro::display::StopDisplay();
    lumiro::display::StopDisplay();
    EXPECT_TRUE(lumiro::display::StartDisplay(&error)) << error;
    lumiro::display::StopDisplay();
}

// Pixel i sits at column i % 3 and row i / 3, matching the order in which libpng's RGB rows are
// read back.
TEST(PngWriterTest, PixelsRoundTripAndFailuresAreReported) {
    Surface s(3, 2);
    const std::uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456, 0xFFFFFF, 0x000000};
    for (int i = 0; i < 6; ++i) s.At(i % 3, i / 3) = colours[i];
    const std::string path = (std::filesystem::temp_directory_path() / "lumiro_png_test.png").string();
    std::string error;
    ASSERT_TRUE(lumiro::display::WriteSurfacePng(s, path, &error)) << error;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    image.format = PNG_FORMAT_RGB;
    // PNG_IMAGE_SIZE uses the format set just above, so the buffer holds 3 bytes per pixel.
    std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(image.width, 3u);
    ASSERT_EQ(image.height, 2u);
    for (int i = 0; i < 6; ++i) {
        // Three bytes are rebuilt into 0xRRGGBB. For example, 0x12, 0x34 and 0x56 give 0x123456.
        const std::uint32_t got = (rgb[i * 3] << 16) | (rgb[i * 3 + 1] << 8) | rgb[i * 3 + 2];
        EXPECT_EQ(got, colours[i]) << "pixel " << i;
    }
    std::filesystem::remove(path);

    // A path in a missing directory fails, and the error quotes the path. An empty surface is
    // refused too.
    EXPECT_FALSE(lumiro::display::WriteSurfacePng(s, "/nonexistent-dir/x.png", &error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
    EXPECT_FALSE(lumiro::display::WriteSurfacePng(Surface(), path, &error));
}

// An icon keeps its transparency: the top byte of each pixel is the PNG's alpha, and the colour
// under a half-transparent pixel is written as it is, not blended.
TEST(PngWriterTest, AlphaIsKeptWhenAskedFor) {
    // The four pixels cover opaque, fully transparent, half-transparent and almost transparent
    // colours.
    Surface s(2, 2);
    const std::uint32_t argb[] = {0xFF102030, 0x00FFFFFF, 0x80405060, 0x01000000};
    for (int i = 0; i < 4; ++i) s.At(i % 2, i / 2) = argb[i];
    const std::string path = (std::filesystem::temp_directory_path() / "lumiro_png_alpha_test.png").string();
    std::string error;
    ASSERT_TRUE(lumiro::display::WriteSurfacePng(s, path, &error, lumiro::display::PngAlpha::Keep)) << error;

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    // The file itself carries an alpha channel, which is checked before the read format is forced
    // to RGBA.
    EXPECT_NE(image.format & PNG_FORMAT_FLAG_ALPHA, 0u);
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    for (int i = 0; i < 4; ++i) {
        // The alpha byte is widened before the shift by 24, so a value such as 0x80 does not shift
        // into the sign bit of an int.
        const std::uint32_t got = (static_cast<std::uint32_t>(rgba[i * 4 + 3]) << 24) | (rgba[i * 4] << 16) |
                                  (rgba[i * 4 + 1] << 8) | rgba[i * 4 + 2];
        EXPECT_EQ(got, argb[i]) << "pixel " << i;
    }
    std::filesystem::remove(path);
}

}  // namespace
