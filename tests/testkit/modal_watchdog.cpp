// The modal-loop watchdog: finds the thread's dialogs at the deadline and ends them.
#include "tests/testkit/modal_watchdog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/controls/control_types.h"
#include "platform/controls/message_box.h"
#include "platform/core/dialog.h"
#include "platform/core/message_queue.h"
#include "platform/core/messages.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/core/window_styles.h"
#include "platform/os/text.h"

namespace testkit {
namespace {

constexpr auto CLOSE_AGAIN = std::chrono::milliseconds(200);  // a closed box may make way for another
constexpr int TICKS_BEFORE_QUIT = 5;                          // a second of closing before WM_QUIT

std::string Narrow(const std::wstring& text) { return lumiro::platform::WideToUtf8(text); }


std::wstring TextOf(HWND hwnd) {
    WCHAR text[512] = {};
    GetWindowTextW(hwnd, text, 512);
    return text;
}

BOOL CALLBACK CollectOwnedDialogs(HWND hwnd, LPARAM found) {
    WCHAR cls[32] = {};
    GetClassNameW(hwnd, cls, 32);
    if (std::wstring(cls) == L"#32770" && IsWindowVisible(hwnd) && GetParent(hwnd) != nullptr) {
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(hwnd);
    }
    return TRUE;
}

// Ends one dialog as a person would and says what it was.
std::string Close(HWND dialog) {
    // Read before the answer: the answered box goes at once.
    HWND text = GetDlgItem(dialog, lumiro::controls::MESSAGE_BOX_TEXT_ID);
    if (text != nullptr) {
        for (int id : {IDNO, IDCANCEL, IDOK}) {
            HWND button = GetDlgItem(dialog, id);
            if (button == nullptr) continue;
            const std::string said = "message box \"" + Narrow(TextOf(text)) + "\" (answered " + Narrow(TextOf(button)) + ")";
            PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
            return said;
        }
    }
    const std::string said = "dialog \"" + Narrow(TextOf(dialog)) + "\" (closed)";
    PostMessageW(dialog, WM_CLOSE, 0, 0);
    return said;
}

}  // namespace

ModalWatchdog::ModalWatchdog(std::string what, std::chrono::milliseconds deadline)
    : m_what(std::move(what)), m_thread(GetCurrentThreadId()), m_deadline(deadline), m_watcher([this] { Watch(); }) {}

ModalWatchdog::~ModalWatchdog() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    m_wake.notify_all();
    // The watcher may be reading a window's text, which this thread answers: answer sent messages
    // until it is done.
    while (!m_done) {
        MSG none{};
        PeekMessageW(&none, nullptr, WM_APP + 0x3FFF, WM_APP + 0x3FFF, PM_NOREMOVE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_watcher.join();
    if (m_quitPosted) {
        MSG quit{};
        while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }
    if (m_fired) {
        ADD_FAILURE() << "still waiting for " << m_what << " after " << m_deadline.count()
                      << " ms; the watchdog ended the wait" << (m_closed.empty() ? "" : ", closing: ") << m_closed;
    }
}

void ModalWatchdog::Watch() {
    struct Done {
        std::atomic<bool>& done;
        ~Done() { done = true; }
    } done{m_done};
    std::unique_lock<std::mutex> hold(m_lock);
    if (m_wake.wait_for(hold, m_deadline, [this] { return m_stop; })) return;
    m_fired = true;
    std::fprintf(stderr, "watchdog: still waiting for %s after %lld ms; ending the wait\n", m_what.c_str(),
                 static_cast<long long>(m_deadline.count()));
    std::vector<HWND> seen;
    for (int tick = 0; !m_stop; ++tick) {
        // Unlocked meanwhile: reading a window's text waits for the guarded thread, whose
        // destructor of this object must be able to say stop.
        hold.unlock();
        std::vector<HWND> dialogs;
        EnumThreadWindows(m_thread, CollectOwnedDialogs, reinterpret_cast<LPARAM>(&dialogs));
        for (HWND dialog : dialogs) {
            const std::string closed = Close(dialog);
            if (std::find(seen.begin(), seen.end(), dialog) != seen.end()) continue;  // told once
            seen.push_back(dialog);
            std::fprintf(stderr, "watchdog: %s\n", closed.c_str());
            m_closed += (m_closed.empty() ? "" : "; ") + closed;
        }
        if (tick == TICKS_BEFORE_QUIT && !m_quitPosted) {
            m_quitPosted = true;
            std::fprintf(stderr, "watchdog: posting WM_QUIT to end the thread's modal loops\n");
            PostThreadMessageW(m_thread, WM_QUIT, 0, 0);
        }
        hold.lock();
        m_wake.wait_for(hold, CLOSE_AGAIN, [this] { return m_stop; });
    }
}

}  // namespace testkit
