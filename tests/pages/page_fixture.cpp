// The page tests' shell: application object, main window, page manager, message-box answers.
#include "tests/pages/page_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <thread>

#include "pages/page_manager.h"
#include "appkit/wizard_messages.h"
#include "platform/controls/message_box.h"
#include "platform/core/paint.h"
#include "platform/core/window.h"
#include "platform/display/headless_display.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/win_app.h"
#include "platform/mfc/win_thread.h"
#include "platform/mfc/wnd.h"
#include "tests/testkit/modal_watchdog.h"
#include "tests/testkit/painting_window.h"

namespace page_test {
namespace {

CWinApp g_app(APP_TITLE);

// The main window's face, as the wizard's main window paints it.
constexpr COLORREF MAIN_FACE = RGB(241, 241, 241);

int g_answer = 0;
std::wstring* g_answerText = nullptr;
bool g_answered = false;
UINT_PTR g_answerTimer = 0;

BOOL CALLBACK FindBox(HWND hwnd, LPARAM found) {
    WCHAR cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    if (std::wstring(cls) != L"#32770" || !IsWindowVisible(hwnd)) return TRUE;
    if (GetDlgItem(hwnd, lumiro::controls::MESSAGE_BOX_TEXT_ID) == nullptr) return TRUE;
    *reinterpret_cast<HWND*>(found) = hwnd;
    return FALSE;
}

void CALLBACK AnswerTick(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND box = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
    if (box == nullptr) return;
    KillTimer(nullptr, timer);
    g_answerTimer = 0;
    if (g_answerText != nullptr) {
        WCHAR text[256] = {};
        GetDlgItemTextW(box, lumiro::controls::MESSAGE_BOX_TEXT_ID, text, 256);
        *g_answerText = text;
    }
    g_answered = true;
    PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(g_answer), 0);
}

}  // namespace

// Every page test keeps the wizard's state (the remembered boxes among it) in a folder of its own,
// never in the machine's state root; a test that needs another one sets it after this.
static std::string PageStateFolder() { return "/tmp/lumiro-page-state-" + std::to_string(getpid()); }

void PageTest::SetUp() {
    std::filesystem::remove_all(PageStateFolder());
    setenv("LUMIRO_STATE_DIR", PageStateFolder().c_str(), 1);
    // A backstop for a modal loop that no narrower watchdog guards.
    m_watchdog = std::make_unique<testkit::ModalWatchdog>("the test to end", std::chrono::seconds(60));
    StartShell(m_main);
    // The machine's own adapters play no part: each test puts in the records it needs.
    g_pPrevMgr->m_adapters.clear();
    Pump();
}

void PageTest::TearDown() {
    StopShell(m_main);
    m_watchdog.reset();
    unsetenv("LUMIRO_STATE_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(PageStateFolder(), ignored);
}

CWpcap& ShellLink() {
    static CWpcap* link = new CWpcap;  // the whole test program's, as the wizard has one
    return *link;
}

void StartShell(CWnd& window, CWpcap* link) {
    setenv("LUMIRO_DPI", "96", 1);
    // Layered with alpha 255, as the wizard's main window is once it has started: a connection that
    // hides the wizard must give it back its alpha.
    HWND main = testkit::MakePaintingWindow(MAIN_FACE, MAIN_X, MAIN_Y, PAGE_WIDTH, PAGE_HEIGHT, APP_TITLE, WS_EX_LAYERED);
    EXPECT_NE(main, nullptr);
    SetLayeredWindowAttributes(main, 0, 255, LWA_ALPHA);
    window.Attach(main);
    g_app.m_pMainWnd = &window;
    lumiro::platform::SetAppMainWindow(main);
    g_pPrevMgr = new CPrevMgr;
    g_pPrevMgr->m_pLink = link != nullptr ? link : &ShellLink();
    g_pPrevMgr->CreatePages(&window);
}

void StopShell(CWnd& window) {
    if (g_answerTimer != 0) KillTimer(nullptr, g_answerTimer);  // a box that never came
    g_answerTimer = 0;
    if (window.GetSafeHwnd() != nullptr) window.DestroyWindow();
    lumiro::display::DispatchPending();
    delete g_pPrevMgr;
    g_pPrevMgr = nullptr;
    g_app.m_pMainWnd = nullptr;
    lumiro::platform::SetAppMainWindow(nullptr);
}

void PageTest::Pump() {
    MSG msg{};
    // Bounded, so that a window that never validates its update area cannot hang a test.
    for (int i = 0; i < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) {  // for the loop outside, as the framework's pump leaves it
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (!AfxPreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

bool PageTest::WaitUntil(const std::function<bool()>& done) {
    // The watchdog ends a modal loop that the pump runs into (a message box, the searching popup,
    // the connect dialog) and fails the test, in place of a hang.
    testkit::ModalWatchdog watchdog("a page test's wait", std::chrono::seconds(10));
    while (!done()) {
        if (watchdog.Fired()) return false;
        Pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

lumiro::platform::Surface PageTest::Picture(HWND hwnd) {
    Pump();
    lumiro::platform::Surface s;
    EXPECT_TRUE(lumiro::display::CaptureWindow(hwnd, &s));
    return s;
}

AdapterRecord AdapterWith(int kind, int adapter_number, int devices) {
    AdapterRecord record{};
    record.kind = kind;
    std::snprintf(record.device, sizeof record.device, "pc%d", adapter_number);
    record.table.count = devices;
    for (int i = 0; i < devices; ++i) {
        DeviceRecord& d = record.table.devices[i];
        std::snprintf(d.product, sizeof d.product, "Lumiro N%d", i);
        std::snprintf(d.hostname, sizeof d.hostname, "box-%d-%d", adapter_number, i);
        std::snprintf(d.ip_addr, sizeof d.ip_addr, "10.0.%d.%d", adapter_number, i);
        std::snprintf(d.cups_product, sizeof d.cups_product, "Acme Laser %d", i);
        d.cups_port = 631;
        std::snprintf(d.cups_name, sizeof d.cups_name, "P%d", i);
    }
    return record;
}

void AnswerNextMessageBox(int button, std::wstring* text) {
    g_answer = button;
    g_answerText = text;
    g_answered = false;
    if (g_answerTimer != 0) KillTimer(nullptr, g_answerTimer);
    g_answerTimer = SetTimer(nullptr, 0, 20, AnswerTick);
}

bool MessageBoxWasAnswered() {
    const bool seen = g_answered;
    g_answered = false;
    return seen;
}

}  // namespace page_test
