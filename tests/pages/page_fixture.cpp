// The page tests' shell: application object, main window, page manager, message-box answers.
#include "tests/pages/page_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <thread>

#include "pagekit/page_manager.h"
#include "pagekit/wizard_messages.h"
#include "platform/controls/message_box.h"
#include "platform/core/paint.h"
#include "platform/core/window.h"
#include "platform/display/headless_display.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/win_app.h"
#include "platform/mfc/win_thread.h"

namespace page_test {
namespace {

CWinApp g_app(APP_TITLE);

constexpr COLORREF MAIN_FACE = RGB(241, 241, 241);

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_ERASEBKGND) return 1;
    if (msg == WM_PAINT) {
        PAINTSTRUCT ps{};
        HDC hdc = BeginPaint(hwnd, &ps);
        RECT rc{};
        GetClientRect(hwnd, &rc);
        HBRUSH brush = CreateSolidBrush(MAIN_FACE);
        FillRect(hdc, &rc, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

int g_answer = 0;
std::wstring* g_answerText = nullptr;
bool g_answered = false;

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
    StartShell(m_main);
    // The machine's own adapters play no part: each test puts in the records it needs.
    g_pPrevMgr->m_adapters.clear();
    Pump();
}

void PageTest::TearDown() {
    StopShell(m_main);
    unsetenv("LUMIRO_STATE_DIR");
    std::error_code ignored;
    std::filesystem::remove_all(PageStateFolder(), ignored);
}

void StartShell(CWnd& window) {
    setenv("LUMIRO_DPI", "96", 1);
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = MainProc;
        wc.lpszClassName = L"PageTestMain";
        RegisterClassW(&wc);
        registered = true;
    }
    HWND main = CreateWindowExW(0, L"PageTestMain", APP_TITLE, WS_POPUP | WS_VISIBLE, MAIN_X, MAIN_Y, PAGE_WIDTH,
                                PAGE_HEIGHT, nullptr, nullptr, nullptr, nullptr);
    EXPECT_NE(main, nullptr);
    window.Attach(main);
    g_app.m_pMainWnd = &window;
    lumiro::platform::SetAppMainWindow(main);
    g_pPrevMgr = new CPrevMgr;
    g_pPrevMgr->CreatePages(&window);
}

void StopShell(CWnd& window) {
    if (window.GetSafeHwnd() != nullptr) window.DestroyWindow();
    lumiro::display::DispatchPending();
    delete g_pPrevMgr;
    g_pPrevMgr = nullptr;
    g_app.m_pMainWnd = nullptr;
    lumiro::platform::SetAppMainWindow(nullptr);
}

void PageTest::Pump() { lumiro::display::DispatchPending(); }

bool PageTest::WaitUntil(const std::function<bool()>& done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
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
    SetTimer(nullptr, 0, 20, AnswerTick);
}

bool MessageBoxWasAnswered() {
    const bool seen = g_answered;
    g_answered = false;
    return seen;
}

}  // namespace page_test
