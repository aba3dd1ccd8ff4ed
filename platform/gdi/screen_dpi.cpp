// The desktop's logical resolution: a test override, the desktop's own setting, or 96.
#include "platform/gdi/screen_dpi.h"

#include <atomic>
#include <cstdlib>

namespace lumiro::gdi {

namespace {

constexpr int DEFAULT_DPI = 96;
constexpr int MIN_DPI = 48;
constexpr int MAX_DPI = 480;

// Written by the display backend's start-up, read by any thread that draws.
std::atomic<int> g_desktopDpi{0};

bool Plausible(long dpi) { return dpi >= MIN_DPI && dpi <= MAX_DPI; }

}  // namespace

int ScreenLogicalDpi() {
    if (const char* text = std::getenv("LUMIRO_DPI"); text != nullptr && *text != 0) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        if (end != nullptr && *end == 0 && Plausible(value)) return static_cast<int>(value);
    }
    const int desktop = g_desktopDpi.load();
    return desktop != 0 ? desktop : DEFAULT_DPI;
}

void SetDesktopLogicalDpi(int dpi) {
    if (Plausible(dpi)) g_desktopDpi.store(dpi);
}

}  // namespace lumiro::gdi
