// CWinApp, the framework's globals, AfxWinMain and AfxMessageBox.
#include "platform/mfc/win_app.h"

#include <atomic>
#include <cstdlib>
#include <cwchar>

#include "platform/os/winsock.h"
#include "res/resource_table.h"

namespace {

// Holds the most recently constructed application object. The destructor clears it only if it
// still points at that object.
std::atomic<CWinApp*> g_app{nullptr};

wchar_t* Duplicate(LPCWSTR text) {
    const size_t n = std::wcslen(text);
    // Copies the terminator too (n + 1 characters). If allocation fails this returns null, and
    // AfxGetAppName then gives an empty string.
    auto* copy = static_cast<wchar_t*>(std::malloc((n + 1) * sizeof(wchar_t)));
    if (copy != nullptr) std::wmemcpy(copy, text, n + 1);
    return copy;
}

}  // namespace

CWinApp::CWinApp(LPCWSTR app_name) {
    // With this FALSE, Delete() does nothing, so the program keeps ownership of its application
    // object.
    m_bAutoDelete = FALSE;
    m_pszOwnAppName = Duplicate(app_name != nullptr ? app_name : L"");
    m_pszAppName = m_pszOwnAppName;
    g_app.store(this);
}

CWinApp::~CWinApp() {
    // If code replaced m_pszAppName, the copy is not freed here, because that code may already
    // have freed it.
    if (m_pszAppName == m_pszOwnAppName) std::free(m_pszOwnAppName);
    CWinApp* self = this;
    // Compare-and-swap, so destroying an older application object never clears the pointer to a
    // newer one.
    g_app.compare_exchange_strong(self, nullptr);
}

CWinApp* AfxGetApp() { return g_app.load(); }

CWnd* AfxGetMainWnd() {
    if (CWinThread* thread = AfxGetThread()) {
        if (CWnd* main = thread->GetMainWnd()) return main;
    }
    CWinApp* app = AfxGetApp();
    return app != nullptr ? app->m_pMainWnd : nullptr;
}

LPCWSTR AfxGetAppName() {
    CWinApp* app = AfxGetApp();
    return app != nullptr && app->m_pszAppName != nullptr ? app->m_pszAppName : L"";
}

HINSTANCE AfxGetInstanceHandle() {
    CWinApp* app = AfxGetApp();
    return app != nullptr ? app->m_hInstance : nullptr;
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    CWinApp* app = AfxGetApp();
    if (app == nullptr) return -1;
    app->m_hInstance = instance;
    lumiro::platform::SetCurrentWinThread(app);
    app->m_nThreadID = GetCurrentThreadId();
    // If InitInstance returns FALSE, Run is skipped and ExitInstance's result becomes the exit
    // code.
    const int code = app->InitInstance() ? app->Run() : app->ExitInstance();
    lumiro::platform::SetCurrentWinThread(nullptr);
    return code;
}

int AfxMessageBox(LPCWSTR text, UINT type, UINT) {
    CWnd* main = AfxGetMainWnd();
    return MessageBoxW(main != nullptr ? main->GetSafeHwnd() : nullptr, text, AfxGetAppName(), type);
}

int AfxMessageBox(UINT prompt_id, UINT type, UINT) {
    const WCHAR* text = nullptr;
    // A buffer length of 0 makes LoadStringW store a read-only pointer into the resource and
    // return its length. That text is not null-terminated, so the wstring is built from the count
    // n.
    const int n = LoadStringW(AfxGetResourceHandle(), prompt_id, reinterpret_cast<LPWSTR>(&text), 0);
    std::wstring prompt = n > 0 && text != nullptr ? std::wstring(text, static_cast<size_t>(n)) : std::wstring();
    return AfxMessageBox(prompt.c_str(), type, 0);
}

BOOL AfxSocketInit(void* wsa_data) {
    WSADATA local{};
    LPWSADATA data = wsa_data != nullptr ? static_cast<LPWSADATA>(wsa_data) : &local;
    return WSAStartup(MAKEWORD(2, 2), data) == 0 ? TRUE : FALSE;
}
