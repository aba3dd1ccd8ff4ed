// CPrevMgr: the page manager. It creates and owns the four pages, switches between them, and holds
// what several pages share: the adapter table, the title buttons' hover flags and images, the
// static-text background brush and the printer connection state. Declared here, below the pages,
// because every page uses it; the half that knows the pages (creating them, switching between them)
// is pages/page_manager.cpp.
#pragma once

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "adapters/adapter_inventory.h"
#include "appkit/wizard_messages.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/dialog.h"

// Ownership: one object, made on the heap by the start-up page's initialisation and kept in
// g_pPrevMgr (reached through PageManager()); it owns the page objects, whose windows the window
// system destroys with the main window. Threading: used on the user-interface thread only, except
// m_adapters, which the search worker writes while the user-interface thread waits in the
// searching popup's modal loop.
class CPrevMgr : public CObject {
public:
    CPrevMgr();
    ~CPrevMgr() override;
    CPrevMgr(const CPrevMgr&) = delete;
    CPrevMgr& operator=(const CPrevMgr&) = delete;

    // Creates every page as a modeless child of `parent` (hidden), rescales them when the screen
    // is not at 96 DPI, places them at (0,0) with the page size, then builds the adapter table.
    void CreatePages(CWnd* parent);
    // Shows page `index` (with the focus) and hides the others; an index outside 0-3 hides all.
    void ShowPage(int index);
    void BuildAdapterTable();

    CDialog* Page(int index) const;

    std::vector<CDialog*> m_pages;  // in index order: CRouter, CDetail_Info, CRespFail, CUPDate
    int m_bCloseHover = 0;
    int m_bMinHover = 0;
    int m_nCurPage = 0;
    int m_nReturnPage = 0;  // where the failure page's confirm button returns to
    HBRUSH m_hBkBrush = nullptr;
    HIMAGELIST m_ilClose = nullptr;
    HIMAGELIST m_ilMinimize = nullptr;
    AdapterTable m_adapters;
    int m_nSelAdapter = -1;

    // The printer connection: the address built from the chosen device, the name of the printer
    // it became, and whether a connection is under way.
    std::wstring m_strPrinterUrl;
    std::wstring m_strPrinterName;
    int m_bConnecting = 0;

    // Driving the connect-to-printer dialog (pages/printer_connection.*, whose header says which of
    // these the watcher thread shares and how). The watcher reads m_bConnectDlgDone and
    // m_dwUiThreadId and sets m_hConnectDlg while the user-interface thread writes and reads them,
    // so those three are atomic; it also saves the dialog's procedure in m_pfnConnectDlgProc before
    // it installs the replacement, the only reader. The rest is user-interface thread only.
    std::atomic<HWND> m_hConnectDlg{nullptr};
    std::atomic<int> m_bConnectDlgDone{0};
    std::atomic<DWORD> m_dwUiThreadId{0};
    WNDPROC m_pfnConnectDlgProc = nullptr;
    HWND m_hDriverPrompt = nullptr;
    WNDPROC m_pfnDriverPromptProc = nullptr;
    int m_bPromptAnswered = 0;
};

extern CPrevMgr* g_pPrevMgr;

// The page manager. The start-up page's initialisation makes it before it creates any page, and
// it stays until the main window, and with it every page window, is gone: a page, and whatever a
// page calls, uses it without asking whether it exists. Reached outside that time it ends the
// program with a message rather than going on with a null pointer.
inline CPrevMgr& PageManager() {
    if (g_pPrevMgr == nullptr) [[unlikely]] {
        std::fputs("lumiro-wizard: a page ran without its page manager\n", stderr);
        std::abort();
    }
    return *g_pPrevMgr;
}

// Templates of the pages, by index.
inline constexpr UINT PAGE_TEMPLATES[PAGE_COUNT] = {138, 215, 228, 232};
