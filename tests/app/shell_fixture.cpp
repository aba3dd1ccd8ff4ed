// The main window on the headless display, its private folders and the framework's pump.
#include "tests/app/shell_fixture.h"

#include <cstdlib>
#include <string>

#include "appkit/wizard_messages.h"
#include "platform/mfc/wnd.h"
#include "update/version_check.h"

namespace shell_test {

namespace {

// A loopback port that refuses at once: the check fails quickly.
constexpr unsigned short CLOSED_PORT = 1;

HWND g_found = nullptr;
int g_wanted = 0;

BOOL CALLBACK FindBox(HWND hwnd, LPARAM) {
    WCHAR cls[16] = {};
    GetClassNameW(hwnd, cls, 16);
    if (std::wstring(cls) == L"#32770" && IsWindowVisible(hwnd) && GetDlgItem(hwnd, g_wanted) != nullptr &&
        GetParent(hwnd) != nullptr) {
        g_found = hwnd;
        return FALSE;
    }
    return TRUE;
}

}  // namespace

void ShellTest::SetUp() {
    m_state = std::make_unique<testkit::StateFolder>("shell");
    m_state->UseRuntimeFolder();
    g_bDpiScaled = 0;
    m_app = std::make_unique<CVODiriApp>(CaptureRightsCheck::Skipped);
}

void ShellTest::TearDown() {
    if (m_dlg && IsWindow(m_dlg->GetSafeHwnd())) m_dlg->DestroyWindow();
    Pump();
    m_dlg.reset();
    delete g_pPrevMgr;
    g_pPrevMgr = nullptr;
    m_app.reset();
    lumiro::update::ResetVersionCheckSettings();
    g_strNewVersion.clear();
    g_bDpiScaled = 0;
    unsetenv("LUMIRO_DPI");
    m_state.reset();
}

void ShellTest::OpenWizard(int version_port) {
    lumiro::update::VersionCheckSettings settings;
    settings.host = L"127.0.0.1";
    settings.port = static_cast<unsigned short>(version_port != 0 ? version_port : CLOSED_PORT);
    settings.pause_ms = 0;
    lumiro::update::SetVersionCheckSettings(settings);
    m_dlg = std::make_unique<CVODiriDlg>();
    m_app->m_pMainWnd = m_dlg.get();
    ASSERT_TRUE(m_dlg->Create(IDD_VODIRI_DIALOG));
    m_dlg->ShowWindow(SW_SHOW);
    Pump();
    ASSERT_NE(g_pPrevMgr, nullptr) << "the start-up page did not make the page manager";
    // The device list searches on arrival: outside the lab this machine's own adapters must never
    // see a frame, so the search goes over no adapter at all.
    g_pPrevMgr->m_adapters.clear();
}

void ShellTest::Pump() {
    MSG msg{};
    for (int i = 0; i < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        if (!AfxPreTranslateMessage(&msg)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
}

bool ShellTest::WaitForHandOver() {
    return PumpUntil(10000, [&] { return !m_dlg->Intro().IsWindowVisible(); });
}

HWND ShellTest::FindMessageBox(int button_id) {
    g_found = nullptr;
    g_wanted = button_id;
    EnumThreadWindows(GetCurrentThreadId(), FindBox, 0);
    return g_found;
}

}  // namespace shell_test
