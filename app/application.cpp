// The application's start: sockets, screen resolution, rights, single instance, the main window.
#include "app/application.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/capture_rights.h"
#include "app/main_window.h"
#include "appkit/wizard_messages.h"
#include "platform/controls/controls.h"
#include "platform/gdi/gdi.h"
#include "platform/os/debug_trace.h"
#include "platform/os/paths.h"
#include "platform/os/single_instance.h"
#include "platform/os/sync.h"
#include "platform/os/temp_path.h"
#include "platform/os/text.h"
#include "platform/os/url_download.h"  // RemovePartialDownloads
#include "update/package_update.h"     // PACKAGE_FILE_NAME
#include "platform/os/winsock.h"

LUMIRO_TRACE_CHANNEL(app);

namespace {

constexpr DWORD COMMON_CONTROL_CLASSES = 0xFF;
constexpr int STANDARD_DPI = 96;
constexpr const wchar_t* REGISTRY_KEY_NAME = L"로컬 응용 프로그램 마법사에서 생성된 응용 프로그램";

}  // namespace

// The state folder (service database, drive C: tree) is made or tightened to 0700; one that is a
// link or someone else's ends the start with a message naming the folder and the reason.
bool StateFolderUsable() {
    std::string why;
    if (lumiro::platform::PrepareStateRoot(&why)) return true;
    std::fprintf(stderr, "lumiro-wizard: %s\n", why.c_str());
    const std::wstring text = std::wstring(TEXT_STATE_FOLDER_REFUSED) + L"\n\n" + lumiro::platform::Utf8ToWide(why);
    AfxMessageBox(text.c_str(), MB_OK | MB_ICONERROR);
    return false;
}

int DpiScaledFor(int dpi_x, int dpi_y) { return dpi_x != STANDARD_DPI && dpi_y != STANDARD_DPI ? 1 : 0; }

CVODiriApp::CVODiriApp(CaptureRightsCheck check) : CWinApp(APP_TITLE), m_eCheck(check) {}

BOOL CVODiriApp::InitInstance() {
    // The DLL search path needs no hardening here: the program loads no library by a bare name.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), COMMON_CONTROL_CLASSES};
    InitCommonControlsEx(&controls);
    CWinApp::InitInstance();
    if (!AfxSocketInit()) {
        AfxMessageBox(IDS_SOCKET_INIT_FAILED);
        return FALSE;
    }
    AfxEnableControlContainer();
    SetRegistryKey(REGISTRY_KEY_NAME);

    HDC screen = GetDC(nullptr);
    g_bDpiScaled = DpiScaledFor(GetDeviceCaps(screen, LOGPIXELSX), GetDeviceCaps(screen, LOGPIXELSY));
    ReleaseDC(nullptr, screen);

    CVODiriDlg dlg;
    m_pMainWnd = &dlg;
    // The caption of every message box from here on.
    std::free(const_cast<wchar_t*>(m_pszAppName));
    m_pszAppName = APP_TITLE;

    if (m_eCheck == CaptureRightsCheck::Required && !MayCaptureRawFrames()) {
        TRACE("the capture helper may not capture raw frames: the wizard ends");
        AfxMessageBox(TEXT_NEEDS_ADMIN, MB_OK | MB_ICONWARNING);
    } else if (StateFolderUsable()) {
        g_hInstanceMutex = CreateMutexW(nullptr, TRUE, APP_TITLE);
        if (GetLastError() == ERROR_ALREADY_EXISTS) {
            TRACE("another wizard runs already: this one ends");
            AfxMessageBox(TEXT_ALREADY_RUNNING, MB_OK);
        } else {
            // Only one wizard runs from here on: a partial installer download is a dead one's.
            // So is an update package that a wizard ending during its installation left.
            if (const std::string temp = lumiro::platform::PrivateTempFolder(); !temp.empty()) {
                lumiro::platform::RemovePartialDownloads(temp);
                ::unlink((temp + "/" + lumiro::update::PACKAGE_FILE_NAME).c_str());
            }
            TRACE("the main window runs");
            dlg.DoModal();
            TRACE("the main window has ended");
        }
    }
    dlg.DestroyWindow();
    m_pMainWnd = nullptr;
    return FALSE;
}
