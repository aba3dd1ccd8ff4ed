// The one sink of accessibility events.
#include "platform/core/win_event.h"

#include <atomic>

namespace {
std::atomic<lumiro::platform::WinEventSink> g_sink{nullptr};
}

void NotifyWinEvent(DWORD event, HWND hwnd, LONG object, LONG child) {
    // The sink is loaded once into a local, so a concurrent SetWinEventSink cannot leave it null
    // between the check and the call.
    if (auto sink = g_sink.load(std::memory_order_acquire); sink != nullptr) sink(event, hwnd, object, child);
}

namespace lumiro::platform {
void SetWinEventSink(WinEventSink sink) { g_sink.store(sink, std::memory_order_release); }
}  // namespace lumiro::platform
