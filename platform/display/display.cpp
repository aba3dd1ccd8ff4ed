// Backend selection from LUMIRO_DISPLAY and the one backend of the process.
#include "platform/display/display.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "platform/core/display_bridge.h"
#include "platform/display/headless_display.h"
#include "platform/display/sdl_display.h"
#include "platform/os/debug_trace.h"

LUMIRO_TRACE_CHANNEL(display);

namespace lumiro::display {
namespace {

// Serialises StartDisplay(kind) and StopDisplay, so checking, creating, installing and clearing
// g_backend happen as one step.
std::mutex g_mutex;
// Owns the single running backend. The window system only borrows it as a raw pointer through
// SetDisplaySink.
std::unique_ptr<platform::DisplaySink> g_backend;

}  // namespace

bool StartDisplay(std::string* error) {
    const char* choice = std::getenv("LUMIRO_DISPLAY");
    // An unset variable becomes the empty string, which then selects SDL.
    const std::string wanted = choice == nullptr ? "" : choice;
    if (wanted == "headless") return StartDisplay(DisplayKind::Headless, error);
    // The comparison is exact and case-sensitive, so a value such as "SDL" or "Headless" falls
    // through to the error below.
    if (wanted.empty() || wanted == "sdl") return StartDisplay(DisplayKind::Sdl, error);
    if (error != nullptr) *error = "LUMIRO_DISPLAY=" + wanted + " is not a display backend (use headless or sdl)";
    TRACE("LUMIRO_DISPLAY=%s is not a backend", wanted.c_str());
    return false;
}

bool StartDisplay(DisplayKind kind, std::string* error) {
    // The lock is held across SdlDisplay::Open, so a second concurrent start waits and then finds
    // g_backend set.
    std::lock_guard lock(g_mutex);
    if (g_backend) {
        if (error != nullptr) *error = "a display backend is already running";
        return false;
    }
    std::unique_ptr<platform::DisplaySink> backend;
    if (kind == DisplayKind::Headless) {
        backend = std::make_unique<HeadlessDisplay>();
    } else {
        auto sdl = std::make_unique<SdlDisplay>();
        // On failure `sdl` is destroyed at return and g_backend stays empty, so a later
        // StartDisplay can try again.
        if (!sdl->Open(error)) {
            TRACE("the SDL backend did not start: %s", error != nullptr ? error->c_str() : "");
            return false;
        }
        backend = std::move(sdl);
    }
    TRACE("backend: %s", kind == DisplayKind::Headless ? "headless (nothing shown)" : "SDL");
    g_backend = std::move(backend);
    // Installed only after g_backend owns the backend, so the borrowed pointer stays valid until
    // StopDisplay resets it.
    platform::SetDisplaySink(g_backend.get());
    return true;
}

void StopDisplay() {
    std::lock_guard lock(g_mutex);
    if (!g_backend) return;
    // The sink is cleared before the backend is deleted, so the window system never holds a
    // pointer to a destroyed backend.
    platform::SetDisplaySink(nullptr);
    g_backend.reset();
}

bool StartDisplayOrExplain(const char* program) {
    std::string error;
    if (StartDisplay(&error)) return true;
    std::fprintf(stderr, "%s: %s\n", program, error.c_str());
    return false;
}

}  // namespace lumiro::display
