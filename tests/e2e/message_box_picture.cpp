// The reference picture of a message box: shown modally on this thread, captured from a timer
// inside its own loop, then answered.
#include "tests/e2e/message_box_picture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/controls/control_types.h"
#include "platform/controls/message_box.h"
#include "platform/core/message_queue.h"
#include "platform/core/messages.h"
#include "platform/core/paint.h"
#include "platform/core/timers.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/display/headless_display.h"
#include "platform/os/text.h"
#include "tests/testkit/modal_watchdog.h"

namespace lumiro::e2e {
namespace {

constexpr int GIVE_UP_TICKS = 250;  // five seconds of 20 ms ticks
// Past the timer's own giving up: a box that never became visible still holds its modal loop, which
// the watchdog ends, failing the test with the box's text.
constexpr auto BOX_LIMIT = std::chrono::seconds(8);

platform::Surface* g_out = nullptr;
bool g_captured = false;
int g_ticks = 0;

BOOL CALLBACK FindBox(HWND hwnd, LPARAM found) {
    WCHAR cls[32] = {};
    GetClassNameW(hwnd, cls, 32);
    if (std::wstring(cls) != L"#32770" || !IsWindowVisible(hwnd)) return TRUE;
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
}

void CALLBACK CaptureAndAnswer(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr) {
        if (++g_ticks > GIVE_UP_TICKS) KillTimer(nullptr, timer);
        return;
    }
    KillTimer(nullptr, timer);
    UpdateWindow(box);
    g_captured = display::CaptureWindow(box, g_out);
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
}

}  // namespace

bool MessageBoxPicture(const std::wstring& text, UINT type, platform::Surface* out, const wchar_t* caption) {
    // The wizard on the test desktop meets no Xft.dpi setting there: 96.
    setenv("LUMIRO_DPI", "96", 1);
    g_out = out;
    g_captured = false;
    g_ticks = 0;
    SetTimer(nullptr, 0, 20, CaptureAndAnswer);
    {
        testkit::ModalWatchdog watchdog("the reference message box \"" + platform::WideToUtf8(text) + "\" to be captured",
                                        BOX_LIMIT);
        MessageBoxW(nullptr, text.c_str(), caption, type);
    }
    g_out = nullptr;
    return g_captured;
}

void ExpectMessageBoxSays(const Desktop& desktop, const std::string& window, const std::wstring& text, UINT type,
                          const std::string& screenshot_png, const wchar_t* caption) {
    platform::Surface box;
    ASSERT_TRUE(MessageBoxPicture(text, type, &box, caption));
    int x = 0, y = 0;
    ASSERT_TRUE(desktop.WindowPosition(window, &x, &y));
    double share = 0;
    WaitUntil(std::chrono::seconds(5), [&] {
        platform::Surface screen;
        share = desktop.Screenshot(&screen, screenshot_png) ? MatchShare(screen, box, x, y) : 0;
        return share > 0.999;
    });
    EXPECT_GT(share, 0.999) << "the box at " << x << "," << y << " (" << box.width << " x " << box.height
                            << ") is not the one that says \"" << platform::WideToUtf8(text)
                            << "\"; screenshot: " << screenshot_png;
}

}  // namespace lumiro::e2e
