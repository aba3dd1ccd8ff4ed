// WizardCommand: composing the discovery search and the quit sequence.
#include "discovery/wizard_command.h"

#include "link/frame.h"
#include "link/link_context.h"
#include "link/request_composer.h"
#include "adapters/packet_driver.h"
#include "platform/core/window.h"
#include "platform/mfc/win_thread.h"

namespace {

constexpr DWORD QUIT_PUMP_MS = 100;

// The directed "mode=wizard&" request is not sent on the way out: the quit sequence never let it
// reach a device, and a box gains nothing from hearing that a wizard it never answered has ended.
void Quit() {
    PumpMessagesFor(QUIT_PUMP_MS);
    if (g_pWpcap != nullptr) g_pWpcap->Context().entry_count = 0;
    const HWND main = lumiro::platform::AppMainWindow();
    // Without the service manager this minimises the main window first, as the quit form says.
    ReinstallPacketDriver(PacketDriverForm::Quit, main);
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
