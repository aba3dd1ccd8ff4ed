// CUIThread: the search worker, which searches every adapter of the adapter table and then tells its creator.
#pragma once

#include "link/link_context.h"
#include "adapters/adapter_inventory.h"
#include "platform/core/types.h"
#include "platform/mfc/win_thread.h"

// The shortest search: a person sees the searching popup for at least this long.
inline constexpr DWORD SEARCH_MIN_DURATION_MS = 1000;

// Who hears from the worker. Either may be null.
struct SearchListeners {
    HWND done = nullptr;  // gets WM_SEARCH_DONE once the whole search is over (the device list page)
    HWND main = nullptr;  // gets WM_CLOSE at once when an adapter cannot be opened: the wizard ends
};

// The search worker. Run is the search cycle: for every adapter record, in table order, the
// record's own DeviceTable is cleared, the adapter's device name and MAC go into the link context,
// WizardCommand(WC_DISCOVER) composes the search and RunExchange carries it, handing every answer to
// a reply parser that fills that record's table. The search takes at least SEARCH_MIN_DURATION_MS;
// then WM_SEARCH_DONE is posted to listeners.done, the worker's last act.
//
// Ownership: its creator makes it on the heap, switches automatic deletion off (the constructor
// does), starts it with CreateThread and, once it has heard WM_SEARCH_DONE (or given up waiting),
// makes sure the thread has returned (Join) before deleting it. The adapter table and the link
// object are borrowed and must outlive it. Threading: from CreateThread until Join the worker alone
// uses the adapter table and the link context; its creator's thread reads neither meanwhile (the
// wizard's sits in the searching popup's modal loop, the discovery command in its message pump).
class CUIThread : public CWinThread {
public:
    CUIThread(AdapterTable& adapters, CWpcap& link, const SearchListeners& listeners);

    BOOL InitInstance() override;
    int Run() override;
    int ExitInstance() override;

private:
    // One adapter's exchange; the record's table holds what it found.
    void SearchAdapter(AdapterRecord& record);

    AdapterTable& m_adapters;
    CWpcap& m_link;
    const SearchListeners m_listeners;
};
