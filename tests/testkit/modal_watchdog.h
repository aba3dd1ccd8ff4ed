// A watchdog for a test that waits inside a modal loop: a dialog's, a message box's, the searching
// popup's or a wait that dispatches messages. Such a loop never returns to the test's own deadline
// check, so a fault that keeps it up would hang the test until CTest kills the program, with no
// word of what hung. At the deadline the watchdog says what was awaited and which dialogs of the
// thread were still up, and closes them as a person would: a message box with No (else Cancel,
// else OK), any other dialog with WM_CLOSE; while the wait still goes on a second later it posts
// WM_QUIT to the thread, which ends every modal loop on it. The failure is recorded on the guarded
// thread when the watchdog goes.
//
// Made and destroyed on the thread it guards, around the wait. Its own thread only reads window
// facts and posts messages to the guarded thread's windows. The owner-less windows of the thread
// (the test's main window, a page test's shell) are never closed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/core/types.h"

namespace testkit {

class ModalWatchdog {
public:
    ModalWatchdog(std::string what, std::chrono::milliseconds deadline);
    // Stops watching, takes a WM_QUIT it posted out of the thread's queue, and records the failure
    // when it fired.
    ~ModalWatchdog();
    ModalWatchdog(const ModalWatchdog&) = delete;
    ModalWatchdog& operator=(const ModalWatchdog&) = delete;

    // Whether the deadline has passed (the wait is then being ended by force).
    bool Fired() const { return m_fired.load(); }

private:
    void Watch();

    const std::string m_what;
    const DWORD m_thread;
    const std::chrono::milliseconds m_deadline;
    std::mutex m_lock;  // guards m_stop; m_closed is the watcher's until it has returned
    std::condition_variable m_wake;
    bool m_stop = false;
    std::string m_closed;  // what the watchdog closed, for the failure message
    std::atomic<bool> m_fired{false};
    std::atomic<bool> m_quitPosted{false};
    std::atomic<bool> m_done{false};  // the watcher has returned
    std::thread m_watcher;
};

}  // namespace testkit
