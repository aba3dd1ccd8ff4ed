// The process-wide state that the pages share with the application object.
#include "appkit/process_state.h"

#include "platform/os/sync.h"

int g_bDpiScaled = 0;
std::atomic<HANDLE> g_hInstanceMutex{nullptr};

void CloseInstanceMutex() {
    if (HANDLE mutex = g_hInstanceMutex.exchange(nullptr); mutex != nullptr) CloseHandle(mutex);
}
