// The search cycle of the search worker: one exchange per adapter, the minimum duration, the word to its creator.
#include "discovery/search_worker.h"

#include <cstring>

#include "appkit/wizard_messages.h"
#include "discovery/wizard_command.h"
#include "link/exchange_engine.h"
#include "link/reply_parser.h"
#include "link/text_field.h"
#include "link/trace_text.h"
#include "platform/core/message_queue.h"
#include "platform/os/debug_trace.h"

LUMIRO_TRACE_CHANNEL(discovery);

CUIThread::CUIThread(AdapterTable& adapters, CWpcap& link, const SearchListeners& listeners)
    : m_adapters(adapters), m_link(link), m_listeners(listeners) {
    m_bAutoDelete = FALSE;
}

BOOL CUIThread::InitInstance() { return TRUE; }

int CUIThread::ExitInstance() { return CWinThread::ExitInstance(); }

void CUIThread::SearchAdapter(AdapterRecord& record) {
    // Each record keeps only what its own exchange found.
    record.table.Clear();
    LinkContext& context = m_link.Context();
    std::memcpy(context.source_mac, record.mac, sizeof context.source_mac);
    FillTextField(context.device, TextFieldView(record.device));
    WizardCommand(WC_DISCOVER, &context);
    ReplyParser parser(m_link, record.table);
    // Whatever the exchange's end, the table tells what it found; only a lost adapter ends the wizard.
    if (RunExchange(context, parser) == ExchangeResult::AdapterUnavailable && m_listeners.main != nullptr) {
        PostMessageW(m_listeners.main, WM_CLOSE, 0, 0);
    }
    TRACE("adapter %s (%s): %zu boxes", TraceField(record.device).c_str(), TraceMac(record.mac).c_str(),
          record.table.Devices().size());
}

int CUIThread::Run() {
    const DWORD t0 = GetTickCount();
    TRACE("search started on %zu adapter(s)", m_adapters.size());
    std::size_t found = 0;
    for (AdapterRecord& record : m_adapters) {
        SearchAdapter(record);
        found += record.table.Devices().size();
    }
    if (GetTickCount() - t0 <= SEARCH_MIN_DURATION_MS) Sleep(SEARCH_MIN_DURATION_MS);
    TRACE("search ended after %u ms: %zu boxes", GetTickCount() - t0, found);
    if (m_listeners.done != nullptr) PostMessageW(m_listeners.done, WM_SEARCH_DONE, 0, 0);
    return 0;
}
