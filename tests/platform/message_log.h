// Recording window messages and checking them against expected sequences (static tables of
// { message, flags, wParam, lParam }), with the file and line of the check on a mismatch.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/core/dialog.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"

namespace lumiro::test {

// Flags of an expected message.
enum MsgFlag : unsigned {
    sent = 0x01,      // reached the procedure directly (SendMessageW or the system)
    posted = 0x02,    // came out of the queue and was dispatched by Pump()
    wparam = 0x04,    // wParam must match
    lparam = 0x08,    // lParam must match
    optional = 0x10,  // may be missing
    parent = 0x20,    // recorded by the parent's procedure (see LogName)
};

struct ExpectedMsg {
    UINT message;
    unsigned flags;
    WPARAM wparam = 0;
    LPARAM lparam = 0;
};

struct LoggedMsg {
    HWND hwnd;
    UINT message;
    unsigned flags;  // sent or posted
    WPARAM wparam;
    LPARAM lparam;
};

// One log per test thread; windows made with the recording classes add to it.
class MessageLog {
public:
    static MessageLog& Get();
    void Add(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
    void Clear() { m_entries.clear(); }
    const std::vector<LoggedMsg>& Entries() const { return m_entries; }
    // Only messages of these windows are kept (none given: all windows).
    void Watch(std::vector<HWND> windows) { m_watch = std::move(windows); }
    // Only these messages are compared (empty: all but the noisy ones, see message_log.cpp).
    std::vector<LoggedMsg> Filtered(const std::vector<UINT>& only) const;

    // The message the test pump is dispatching, so that the procedure can mark it posted.
    const MSG* dispatching = nullptr;

private:
    std::vector<LoggedMsg> m_entries;
    std::vector<HWND> m_watch;
};

// Compares the log with the expected table, reports every difference with the caller's place,
// and clears the log.
void CheckSequence(const std::vector<ExpectedMsg>& expected, const char* context, const char* file, int line,
                   const std::vector<UINT>& only = {});
#define CHECK_SEQUENCE(expected, context) ::lumiro::test::CheckSequence(expected, context, __FILE__, __LINE__)
#define CHECK_SEQUENCE_OF(expected, context, only) \
    ::lumiro::test::CheckSequence(expected, context, __FILE__, __LINE__, only)

std::string MessageName(UINT message);

// A window class whose procedure logs every message and then runs DefWindowProcW (or
// DefDlgProcW for the dialog variant). Registered once per process.
LPCWSTR RecordingClass();
// Like RecordingClass, with CS_DBLCLKS.
LPCWSTR RecordingDblClkClass();
// A dialog procedure that logs and returns FALSE (TRUE for WM_INITDIALOG).
INT_PTR CALLBACK RecordingDialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);

// Retrieves and dispatches (logging them as posted) every message waiting now, paints and due
// timers included; returns how many were dispatched.
int Pump();
// Pumps until `done` is true or the time is up; false on time-out.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms = 5000);
// Throws away every waiting message of the calling thread without dispatching it.
void DrainQueue();

// A fixture whose tests start and end with an empty queue and log. Windows handed to Keep() are
// destroyed at the end, newest first (those already gone are skipped).
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    HWND Keep(HWND hwnd) {
        m_windows.push_back(hwnd);
        return hwnd;
    }

    std::vector<HWND> m_windows;
};

// Polls `done` (every millisecond) until it holds or the deadline passes: true when it held. A
// test that waits for another thread uses this with a generous deadline and fails clearly on
// false, instead of sleeping a fixed time and hanging (or failing) when the machine is slow.
inline bool WaitFor(const std::function<bool()>& done, DWORD deadline_ms = 10000) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start >= deadline_ms) return false;
        Sleep(1);
    }
    return true;
}

// The first visible window of the thread whose GetParent is `owner`, waited for up to the
// deadline; null when none appeared.
inline HWND WaitForOwnedWindow(DWORD thread, HWND owner, DWORD deadline_ms = 10000) {
    struct Search {
        HWND owner;
        HWND found;
    } search{owner, nullptr};
    WaitFor([&] {
        EnumThreadWindows(thread, [](HWND h, LPARAM lp) {
            auto* s = reinterpret_cast<Search*>(lp);
            if (GetParent(h) == s->owner && IsWindowVisible(h)) s->found = h;
            return s->found == nullptr ? TRUE : FALSE;
        }, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    }, deadline_ms);
    return search.found;
}

}  // namespace lumiro::test
