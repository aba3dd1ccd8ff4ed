// CUIThread: the discovery worker that searches every adapter of the adapter table, and the popup hand-over.
#pragma once

#include <atomic>

#include "adapters/adapter_inventory.h"
#include "platform/core/types.h"
#include "platform/mfc/win_thread.h"

// The searching popup's window, or null before the first popup. Written by the user-interface
// thread when a popup is initialised, read by the worker when its search has ended: atomic, since
// the two threads share nothing else but posted messages.
extern std::atomic<HWND> g_hWaitWnd;

// How long the worker waits for the popup to become visible, and the shortest search.
inline constexpr DWORD SEARCH_MIN_DURATION_MS = 1000;
inline constexpr DWORD SEARCH_POPUP_WAIT_MS = 3000;
inline constexpr DWORD SEARCH_POPUP_POLL_MS = 10;

// The discovery worker. Its creator makes it on the heap, switches automatic deletion off, starts
// it with CreateThread and, once the popup's modal loop has ended (or, without a popup, once it has
// waited), makes sure the thread has returned (Join) before deleting it.
//
// Run is the search cycle: for every adapter record, in table order, the process-wide DeviceTable
// is cleared, the adapter's device name and MAC go into the link context, WizardCommand(WC_DISCOVER)
// composes the search and RunExchange carries it; the table is then copied into the record.
// While it runs, the creator reads neither the adapter table nor the link context nor the
// DeviceTable. The search takes at least one second; then, when a popup is awaited, the worker
// waits up to 3 s for g_hWaitWnd to be visible, and posts WM_CLOSE to it if there is one.
class CUIThread : public CWinThread {
public:
    explicit CUIThread(AdapterTable& adapters);

    BOOL InitInstance() override;
    int Run() override;
    int ExitInstance() override;

    // FALSE for a search without a searching popup (the discovery command): no wait for one.
    BOOL m_bAwaitPopup = TRUE;

private:
    AdapterTable& m_adapters;
};
