// The quit sequence: a moment of messages, the packet driver registered afresh, the main window destroyed.
#include "discovery/quit_sequence.h"

#include "link/link_context.h"
#include "adapters/packet_driver.h"
#include "platform/core/window.h"
#include "platform/mfc/win_thread.h"
#include "platform/os/debug_trace.h"

LUMIRO_TRACE_CHANNEL(app);

// The directed "mode=wizard&" request is not sent on the way out: the quit sequence never let it
// reach a device, and a box gains nothing from hearing that a wizard it never answered has ended.
void RunQuitSequence() {
    TRACE("quit: the packet driver is registered afresh and the main window destroyed");
    PumpMessagesFor(QUIT_PUMP_MS);
    const HWND main = lumiro::platform::AppMainWindow();
    // Without the service manager this minimises the main window first, as the quit form says.
    ReinstallPacketDriver(PacketDriverForm::Quit, main);
    if (main != nullptr) DestroyWindow(main);
}
