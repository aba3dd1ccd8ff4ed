// The search cycle of the discovery worker: one exchange per adapter, the minimum duration, the popup hand-over.
#include "discovery/ui_thread.h"

#include <cstring>

#include "discovery/wizard_command.h"
#include "link/exchange_engine.h"
#include "link/link_context.h"
#include "link/reply_parser.h"
#include "link/text_field.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"

std::atomic<HWND> g_hWaitWnd{nullptr};

CUIThread::CUIThread(AdapterTable& adapters) : m_adapters(adapters) { m_bAutoDelete = FALSE; }

BOOL CUIThread::InitInstance() { return TRUE; }

int CUIThread::ExitInstance() { return CWinThread::ExitInstance(); }

int CUIThread::Run() {
    const DWORD t0 = GetTickCount();
    for (AdapterRecord& record : m_adapters) {
        // Each record keeps only what its own exchange found.
        std::memset(&g_deviceTable, 0, sizeof g_deviceTable);
        if (g_pWpcap != nullptr) {
            LinkContext& context = g_pWpcap->Context();
            std::memcpy(context.source_mac, record.mac, sizeof context.source_mac);
            FillTextField(context.device, TextFieldView(record.device));
            WizardCommand(WC_DISCOVER);
            RunExchange();  // the table tells what the run found; the result adds nothing
        }
        std::memcpy(&record.table, &g_deviceTable, sizeof record.table);
    }
    if (GetTickCount() - t0 <= SEARCH_MIN_DURATION_MS) Sleep(SEARCH_MIN_DURATION_MS);

    // The popup may not be up yet (or, on a later search, g_hWaitWnd may still name the last one):
    // give it a moment, so that the close does not go to a window that is not there.
    // Once the application's main window is gone the wizard is ending (quit from the popup's close
    // button) and no popup will show: the process should not linger for the rest of the wait.
    const HWND main = lumiro::platform::AppMainWindow();
    auto wizard_ending = [main] { return main != nullptr && !IsWindow(main); };
    if (m_bAwaitPopup && !IsWindowVisible(g_hWaitWnd.load())) {
        const DWORD t1 = GetTickCount();
        while (!IsWindowVisible(g_hWaitWnd.load()) && GetTickCount() - t1 < SEARCH_POPUP_WAIT_MS && !wizard_ending()) {
            Sleep(SEARCH_POPUP_POLL_MS);
        }
    }
    const HWND popup = g_hWaitWnd.load();
    if (popup != nullptr) PostMessageW(popup, WM_CLOSE, 0, 0);
    return 0;
}
