// The screen's logical resolution that every DC reports: the test override, the desktop's setting,
// 96 otherwise; implausible values are ignored.
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen_dpi.h"

namespace {

TEST(ScreenDpiTest, OverrideThenDesktopThenNinetySix) {
    unsetenv("LUMIRO_DPI");
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const int before = GetDeviceCaps(dc, LOGPIXELSX);  // 96 unless a backend set the desktop's value
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), before);

    lumiro::gdi::SetDesktopLogicalDpi(144);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 144);
    lumiro::gdi::SetDesktopLogicalDpi(5000);  // ignored
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 144);

    const struct {
        const char* value;
        int expected;
    } cases[] = {{"120", 120}, {"96", 96}, {"abc", 144}, {"12", 144}, {"120dpi", 144}, {"", 144}};
    for (const auto& c : cases) {
        setenv("LUMIRO_DPI", c.value, 1);
        EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.expected) << "LUMIRO_DPI=" << c.value;
    }
    unsetenv("LUMIRO_DPI");
    lumiro::gdi::SetDesktopLogicalDpi(96);
    DeleteDC(dc);
}

}  // namespace
