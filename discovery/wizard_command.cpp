// WizardCommand: composing the discovery search and the quit sequence.
#include "discovery/wizard_command.h"

#include "link/frame.h"
#include "link/link_context.h"
#include "link/request_composer.h"
#include "platform/core/window.h"
#include "platform/mfc/win_thread.h"

namespace {

constexpr DWORD QUIT_PUMP_MS = 100;

void Quit() {
    PumpMessagesFor(QUIT_PUMP_MS);
    if (g_pWpcap != nullptr) g_pWpcap->Context().entry_count = 0;
    // The packet driver service is re-registered here once the service layer exists.
    const HWND main = lumiro::platform::AppMainWindow();
    if (main != nullptr) DestroyWindow(main);
}

}  // namespace

void WizardCommand(int code) {
    if (code == WC_QUIT) {
        Quit();
        return;
    }
    if (code != WC_DISCOVER || g_pWpcap == nullptr) return;
    LinkContext& context = g_pWpcap->Context();
    context.entry_count = 0;
    ComposeRequest(context, SUB_SEARCH, REQUEST_SEARCH_TEXT);
}
