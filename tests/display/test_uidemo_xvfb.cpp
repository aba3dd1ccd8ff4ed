// One run of the sample with the SDL backend on a virtual X server: the dialog must appear in a
// real X window, where a screenshot of the server's screen finds its pixels, without a GL library
// in the process. Skipped, saying why,
// where Xvfb is missing or cannot start.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/display/png_writer.h"
#include "tests/e2e/desktop.h"
#include "x11_screen.h"
#include "tests/testkit/files.h"


namespace {

using testkit::ReadAll;

using lumiro::e2e::Child;
using lumiro::e2e::FindProgram;
using lumiro::e2e::StartXvfb;
using lumiro::platform::Surface;

constexpr std::uint32_t SAMPLE_BAND_COLOUR = 0x2D538C;  // the sample's title band, RGB(45, 83, 140)
constexpr std::uint32_t SAMPLE_SELECTED_ROW_COLOUR = 0xB9BB60;  // the selected row of the owner-drawn list

int CountColour(const Surface& s, std::uint32_t colour) {
    int n = 0;
    for (std::uint32_t p : s.pixels) n += p == colour ? 1 : 0;
    return n;
}

TEST(UidemoXvfbTest, SampleShowsInARealWindowWithTheSdlBackend) {
    if (FindProgram("Xvfb").empty()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs xvfb)";
    Child xvfb;
    const std::string display_name = StartXvfb(&xvfb);
    if (display_name.empty()) GTEST_SKIP() << "Xvfb could not start a virtual display here";
    X11Screen display;
    if (!display.Open(display_name)) GTEST_SKIP() << "Xvfb started but " << display_name << " cannot be opened";

    // SDL keeps the session-bus connection it opens for input methods and frees it nowhere, from
    // libraries it has unloaded by then: a sanitizer build checks this run for memory errors, not
    // for leaks (the headless tests check our own code for those).
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string lsan_options =
        "LSAN_OPTIONS=" + std::string(lsan != nullptr ? std::string(lsan) + ":" : "") + "detect_leaks=0";
    Child demo;
    ASSERT_TRUE(demo.Start({LUMIRO_UIDEMO, "--quit-after", "6000"},
                           {"DISPLAY=" + display_name, "LUMIRO_DISPLAY=sdl", "SDL_VIDEODRIVER=x11", lsan_options}));
    // Each control reaches the screen as soon as it has painted, so the first frames may show the
    // dialog before its list: the test waits for the whole picture.
    Surface screen;
    int band = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(display.Capture(&screen));
        band = CountColour(screen, SAMPLE_BAND_COLOUR);
        if (band > 10000 && CountColour(screen, SAMPLE_SELECTED_ROW_COLOUR) > 500) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The window is shown through its window surface: no GL stack was loaded for it.
    const std::string maps = ReadAll("/proc/" + std::to_string(demo.Pid()) + "/maps");
    ASSERT_FALSE(maps.empty());
    for (const char* gl : {"libGL", "libEGL", "libLLVM", "_dri.so"}) {
        EXPECT_EQ(maps.find(gl), std::string::npos) << gl << " is mapped in the sample";
    }
    std::string error;
    lumiro::display::WriteSurfacePng(screen, LUMIRO_SCREENSHOT, &error);
    // The 40-pixel title band across the whole dialog, centred on the 1024 x 768 screen.
    EXPECT_GT(band, 40 * 400) << "screenshot in " << LUMIRO_SCREENSHOT;
    const int left = (1024 - 480) / 2;
    EXPECT_EQ(screen.At(left + 10, (768 - 348) / 2 + 10), SAMPLE_BAND_COLOUR) << "screenshot in " << LUMIRO_SCREENSHOT;
    EXPECT_GT(CountColour(screen, SAMPLE_SELECTED_ROW_COLOUR), 500);
    EXPECT_EQ(demo.WaitExit(std::chrono::seconds(15)), 0);  // it ends by itself, cleanly
}

}  // namespace
