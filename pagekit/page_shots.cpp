// Page pictures on request: a short timer after a page shows, the main window goes to a PNG.
#include "pagekit/page_shots.h"

#include <unistd.h>

#include <cstdio>
#include <deque>
#include <string>

#include "platform/core/timers.h"
#include "platform/core/verify.h"
#include "platform/core/window.h"
#include "platform/display/headless_display.h"
#include "platform/mfc/win_thread.h"
#include "platform/os/debug_trace.h"
#include "platform/os/output_files.h"
#include "platform/os/test_settings.h"

LUMIRO_TRACE_CHANNEL(pages);

namespace {

// Long enough for the page's first paint and the first frames of its pictures.
constexpr UINT SHOT_DELAY_MS = 400;
constexpr mode_t SHOT_FILE_MODE = 0644;
constexpr char PAGE_LOG[] = "pages.log";

// Only the user-interface thread shows pages and runs its timers, so these need no lock.
struct PendingShot {
    std::string page;
    HWND window;
};
std::deque<PendingShot> g_pending;
int g_taken = 0;

void CALLBACK TakeShot(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    const char* folder_path = lumiro::platform::TestSetting("LUMIRO_PAGE_SHOTS");
    if (folder_path == nullptr || g_pending.empty()) return;
    const std::string page = g_pending.front().page;
    const HWND window = g_pending.front().window;
    g_pending.pop_front();
    // Only into a folder of our own, and never through a name planted there.
    const int folder = lumiro::platform::OpenOwnFolder(folder_path);
    if (folder < 0) return;
    char name[32];
    std::snprintf(name, sizeof(name), "%02d-", ++g_taken);
    const HWND target = window != nullptr && IsWindow(window) ? window : lumiro::platform::AppMainWindow();
    std::string error;
    const int picture = target != nullptr ? lumiro::platform::CreateFreshFile(folder, name + page + ".png", SHOT_FILE_MODE) : -1;
    const bool written = picture >= 0 && lumiro::display::WriteWindowPngTo(target, picture, &error);
    const int log = lumiro::platform::OpenOwnAppendFile(folder, PAGE_LOG, SHOT_FILE_MODE);
    ::close(folder);
    if (log < 0) return;
    const std::string line = page + (written ? "" : " (no picture)") + "\n";
    // One write of the whole line: a reader polling the log never sees half of it.
    [[maybe_unused]] const ssize_t ignored = ::write(log, line.data(), line.size());
    ::close(log);
}

}  // namespace

void NotePageShown(const char* page, HWND window) {
    VERIFY(page != nullptr);  // every caller names its page with a literal
    TRACE("shown: %s", page);
    if (lumiro::platform::TestSetting("LUMIRO_PAGE_SHOTS") == nullptr) return;
    g_pending.push_back(PendingShot{page, window});
    SetTimer(nullptr, 0, SHOT_DELAY_MS, TakeShot);
}
