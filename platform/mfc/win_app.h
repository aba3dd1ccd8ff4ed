// CWinApp: the application object, the framework's globals (AfxGetApp, AfxGetMainWnd, ...), the
// program's runner AfxWinMain, and AfxMessageBox.
#pragma once

#include "platform/controls/message_box.h"
#include "platform/mfc/win_thread.h"
#include "platform/mfc/wnd.h"

// One application object per program, made before main() runs (a global, as the framework's
// programs do); it runs on the main thread. Its constructor makes it AfxGetApp().
// Ownership: the program's own object, alive until after AfxWinMain returns; m_pMainWnd is lent.
// Threading: the main thread.
class CWinApp : public CWinThread {
public:
    explicit CWinApp(LPCWSTR app_name = nullptr);
    ~CWinApp() override;

    void SetRegistryKey(LPCWSTR key) { m_pszRegistryKey = key; }

    // The caption of AfxMessageBox. It starts as a malloc'd copy, so that code may free() it before
    // setting its own, as the framework's programs do; the object frees it only if it is still the
    // same pointer when the object goes.
    LPCWSTR m_pszAppName = nullptr;
    LPCWSTR m_pszRegistryKey = nullptr;
    HINSTANCE m_hInstance = nullptr;

private:
    wchar_t* m_pszOwnAppName = nullptr;
};

CWinApp* AfxGetApp();
// The calling thread's main window if it has one, else the application's.
CWnd* AfxGetMainWnd();
LPCWSTR AfxGetAppName();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();

// Runs the application object: InitInstance, then Run when it returned TRUE, else ExitInstance.
// Returns the exit code (-1 without an application object).
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR command_line, int show);

// A message box owned by the main window, with the application name as caption.
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT help_id = 0);
// The same with string resource `prompt_id`.
int AfxMessageBox(UINT prompt_id, UINT type = MB_OK, UINT help_id = UINT(-1));

// Socket start-up of the framework: WSAStartup for version 2.2 (into `wsa_data`, a WSADATA, when
// given). FALSE when it fails.
BOOL AfxSocketInit(void* wsa_data = nullptr);
// Hosting of ActiveX controls: nothing to do here.
inline void AfxEnableControlContainer() {}
