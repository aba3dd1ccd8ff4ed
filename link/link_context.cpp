// CWpcap with its zeroed LinkContext, and the message-pumping wait.
#include "link/link_context.h"

#include <cstring>

#include "platform/core/message_queue.h"

CWpcap::CWpcap() : m_pContext(std::make_unique<LinkContext>()) { std::memset(m_pContext.get(), 0, sizeof(LinkContext)); }

CWpcap::~CWpcap() = default;

void PumpMessagesFor(DWORD milliseconds) {
    const DWORD start = GetTickCount();
    // A quit request is not the wait's to consume: it is held and posted again when the wait ends,
    // so the thread's own message loop still sees it.
    bool quit_seen = false;
    int quit_code = 0;
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) break;
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                quit_seen = true;
                quit_code = static_cast<int>(msg.wParam);
                continue;
            }
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        elapsed = GetTickCount() - start;
        if (elapsed >= milliseconds) break;
        // Sleep on the queue instead of spinning: a post wakes us at once, so dispatch stays prompt.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
    }
    if (quit_seen) PostQuitMessage(quit_code);
}
