// Page pictures on request: a short timer after a page shows, the main window goes to a PNG.
#include "pagekit/page_shots.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/core/timers.h"
#include "platform/core/window.h"
#include "platform/display/headless_display.h"
#include "platform/mfc/win_thread.h"

namespace {

// Long enough for the page's first paint and the first frames of its pictures.
constexpr UINT SHOT_DELAY_MS = 400;

// Only the user-interface thread shows pages and runs its timers, so these need no lock.
struct PendingShot {
    std::string page;
    HWND window;
};
std::deque<PendingShot> g_pending;
int g_taken = 0;

void CALLBACK TakeShot(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    const char* folder = std::getenv("LUMIRO_PAGE_SHOTS");
    if (folder == nullptr || g_pending.empty()) return;
    const std::string page = g_pending.front().page;
    const HWND window = g_pending.front().window;
    g_pending.pop_front();
    char name[32];
    std::snprintf(name, sizeof(name), "%02d-", ++g_taken);
    const std::string path = std::string(folder) + "/" + name + page + ".png";
    const HWND target = window != nullptr && IsWindow(window) ? window : lumiro::platform::AppMainWindow();
    std::string error;
    const bool written = target != nullptr && lumiro::display::WriteWindowPng(target, path, &error);
    if (FILE* log = std::fopen((std::string(folder) + "/pages.log").c_str(), "a")) {
        std::fprintf(log, "%s%s\n", page.c_str(), written ? "" : " (no picture)");
        std::fclose(log);
    }
}

}  // namespace

void NotePageShown(const char* page, HWND window) {
    if (std::getenv("LUMIRO_PAGE_SHOTS") == nullptr || page == nullptr) return;
    g_pending.push_back(PendingShot{page, window});
    SetTimer(nullptr, 0, SHOT_DELAY_MS, TakeShot);
}
