// The recording window procedures, the test pump and the sequence check.
#include "tests/platform/message_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "platform/core/paint.h"
#include "platform/core/timers.h"
#include "tests/testkit/probe_window.h"

namespace lumiro::test {
namespace {

// Messages that Filtered drops when the caller names no messages. A test that needs one of these
// lists it in `only`, which replaces this set rather than adding to it.
bool Noisy(UINT message) {
    switch (message) {
        case WM_NCHITTEST:
        case WM_SETCURSOR:
        case WM_GETDLGCODE:
        case WM_MOUSEACTIVATE:
        case WM_GETTEXT:
        case WM_GETTEXTLENGTH:
        case WM_GETFONT:
            return true;
        default:
            return false;
    }
}

// The message is logged before DefWindowProcW runs. Anything the default procedure sends to the
// window in turn reaches this procedure recursively, so it is logged after the message that caused
// it.
LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    MessageLog::Get().Add(hwnd, message, wparam, lparam);
    return DefWindowProcW(hwnd, message, wparam, lparam);
}

// Returns the name it was given so that RecordingClass and RecordingDblClkClass can use the call
// to initialise a function-local static, which makes registration happen once.
LPCWSTR Register(LPCWSTR name, UINT style) {
    testkit::RegisterTestClass(name, RecordingProc, style);
    return name;
}

}  // namespace

// The log is thread_local, so each thread that runs a test has its own log. A window's procedure
// runs on the thread that owns the window, so that thread's log receives its messages.
MessageLog& MessageLog::Get() {
    static thread_local MessageLog log;
    return log;
}

void MessageLog::Add(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // With a watch list set, messages for other windows are dropped here, before the posted check.
    // Such a message never clears `dispatching`; Pump resets it after the dispatch anyway.
    if (!m_watch.empty() && std::find(m_watch.begin(), m_watch.end(), hwnd) == m_watch.end()) return;
    unsigned flags = sent;
    // A message counts as posted only when every field equals the MSG that Pump is dispatching
    // right now. Example: Pump dispatches a WM_TIMER to window A, and A logs it as posted and
    // clears the pointer. If A's default processing then sends A the same message with the same
    // parameters, that nested call is logged as sent.
    if (dispatching != nullptr && dispatching->hwnd == hwnd && dispatching->message == message &&
        dispatching->wParam == wparam && dispatching->lParam == lparam) {
        flags = posted;
        dispatching = nullptr;  // only the outermost call is the dispatched one
    }
    m_entries.push_back(LoggedMsg{hwnd, message, flags, wparam, lparam});
}

std::vector<LoggedMsg> MessageLog::Filtered(const std::vector<UINT>& only) const {
    std::vector<LoggedMsg> out;
    for (const LoggedMsg& m : m_entries) {
        // With an empty `only`, every entry except the noisy ones is kept. With a list, only the
        // listed messages are kept, noisy ones included. The order of the log is kept either way.
        const bool keep = only.empty() ? !Noisy(m.message) : std::find(only.begin(), only.end(), m.message) != only.end();
        if (keep) out.push_back(m);
    }
    return out;
}

// Unknown ids print as an offset from WM_USER when they are at or above it, such as "WM_USER+5".
// Ids below WM_USER print as four hex digits, such as "0x00AB". The map is built once, on the
// first call.
std::string MessageName(UINT message) {
    static const std::map<UINT, const char*> names = {
        {WM_NULL, "WM_NULL"}, {WM_CREATE, "WM_CREATE"}, {WM_DESTROY, "WM_DESTROY"}, {WM_MOVE, "WM_MOVE"},
        {WM_SIZE, "WM_SIZE"}, {WM_ACTIVATE, "WM_ACTIVATE"}, {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"}, {WM_ENABLE, "WM_ENABLE"}, {WM_SETTEXT, "WM_SETTEXT"},
        {WM_PAINT, "WM_PAINT"}, {WM_CLOSE, "WM_CLOSE"}, {WM_ERASEBKGND, "WM_ERASEBKGND"},
        {WM_SHOWWINDOW, "WM_SHOWWINDOW"}, {WM_GETMINMAXINFO, "WM_GETMINMAXINFO"}, {WM_SETFONT, "WM_SETFONT"},
        {WM_NCCREATE, "WM_NCCREATE"}, {WM_NCDESTROY, "WM_NCDESTROY"}, {WM_NCLBUTTONDOWN, "WM_NCLBUTTONDOWN"},
        {WM_KEYDOWN, "WM_KEYDOWN"}, {WM_KEYUP, "WM_KEYUP"}, {WM_CHAR, "WM_CHAR"}, {WM_SYSKEYDOWN, "WM_SYSKEYDOWN"},
        {WM_INITDIALOG, "WM_INITDIALOG"}, {WM_COMMAND, "WM_COMMAND"}, {WM_SYSCOMMAND, "WM_SYSCOMMAND"},
        {WM_TIMER, "WM_TIMER"}, {WM_MOUSEMOVE, "WM_MOUSEMOVE"}, {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
        {WM_LBUTTONUP, "WM_LBUTTONUP"}, {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"}, {WM_RBUTTONDOWN, "WM_RBUTTONDOWN"},
        {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"}, {WM_NCMOUSEMOVE, "WM_NCMOUSEMOVE"},
        {WM_CTLCOLORSTATIC, "WM_CTLCOLORSTATIC"}, {DM_GETDEFID, "DM_GETDEFID"},
    };
    auto it = names.find(message);
    if (it != names.end()) return it->second;
    char buf[32];
    if (message >= WM_USER) std::snprintf(buf, sizeof buf, "WM_USER+%u", message - WM_USER);
    else std::snprintf(buf, sizeof buf, "0x%04X", message);
    return buf;
}

void CheckSequence(const std::vector<ExpectedMsg>& expected, const char* context, const char* file, int line,
                   const std::vector<UINT>& only) {
    const std::vector<LoggedMsg> got = MessageLog::Get().Filtered(only);
    // The log is taken and cleared before the comparison. Every check therefore leaves an empty
    // log, pass or fail, and the next sequence starts fresh.
    MessageLog::Get().Clear();
    auto show = [](const LoggedMsg& m) {
        char buf[160];
        // The casts give %#lx an unsigned long on every platform. A zero value prints as "0",
        // without the 0x prefix.
        std::snprintf(buf, sizeof buf, "%s %s wp=%#lx lp=%#lx", MessageName(m.message).c_str(),
                      (m.flags & posted) ? "posted" : "sent", static_cast<unsigned long>(m.wparam),
                      static_cast<unsigned long>(m.lparam));
        return std::string(buf);
    };
    // `g` walks the log and `e` walks the table. A match consumes exactly one logged entry, and
    // logged entries are never skipped, so every logged message must be accounted for in order.
    size_t g = 0;
    for (size_t e = 0; e < expected.size(); ++e) {
        const ExpectedMsg& want = expected[e];
        // Sent or posted is compared only when the expectation names one; naming both accepts
        // either. Parameters are compared only under the wparam and lparam flags. Example:
        // {WM_SIZE, sent} matches any sent WM_SIZE whatever its parameters, but not one that Pump
        // dispatched.
        const bool match = g < got.size() && got[g].message == want.message &&
                           (!(want.flags & (sent | posted)) || (got[g].flags & want.flags & (sent | posted))) &&
                           (!(want.flags & wparam) || got[g].wparam == want.wparam) &&
                           (!(want.flags & lparam) || got[g].lparam == want.lparam);
        if (match) {
            ++g;
            continue;
        }
        // A missed optional step leaves `g` where it is, so the same logged entry is tried against
        // the next expectation.
        if (want.flags & optional) continue;
        ADD_FAILURE_AT(file, line) << context << ": step " << e << " expected " << MessageName(want.message)
                                   << ((want.flags & posted) ? " posted" : " sent")
                                   << (g < got.size() ? ", got " + show(got[g]) : std::string(", got nothing"));
        // The check stops at the first required mismatch, so leftover entries are reported only
        // when every step matched.
        return;
    }
    // Each entry left over after the whole table matched is reported separately as unexpected.
    for (; g < got.size(); ++g) ADD_FAILURE_AT(file, line) << context << ": unexpected " << show(got[g]);
}

LPCWSTR RecordingClass() {
    static LPCWSTR name = Register(L"LumiroTestRecording", 0);
    return name;
}

LPCWSTR RecordingDblClkClass() {
    static LPCWSTR name = Register(L"LumiroTestRecordingDbl", CS_DBLCLKS);
    return name;
}

// Returning FALSE lets the dialog manager do its default handling for every message. TRUE for
// WM_INITDIALOG asks it to set the default focus.
INT_PTR CALLBACK RecordingDialogProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    MessageLog::Get().Add(hwnd, message, wparam, lparam);
    return message == WM_INITDIALOG ? TRUE : FALSE;
}

int Pump() {
    int count = 0;
    MSG msg{};
    // The loop runs until the queue is empty, so messages posted during a dispatch are handled in
    // the same call.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            // WM_QUIT is posted again so that an outer loop still sees it. It ends this pump and
            // is not counted.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Translating before dispatch means the character messages made from key messages are
        // queued and handled within this same loop.
        TranslateMessage(&msg);
        // The pointer is set only around the dispatch because `msg` is reused on the next pass.
        // Without the reset, later sent messages would be compared with a stale MSG.
        MessageLog::Get().dispatching = &msg;
        DispatchMessageW(&msg);
        MessageLog::Get().dispatching = nullptr;
        ++count;
    }
    return count;
}

// The elapsed time uses unsigned subtraction, so the tick counter wrapping still gives the right
// difference. Between pumps the thread sleeps until input arrives or 10 ms pass, rather than
// spinning.
bool PumpUntil(const std::function<bool()>& done, DWORD timeout_ms) {
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start >= timeout_ms) return false;
        Pump();
        // `done` is checked right after pumping, so a condition met by a pumped message returns
        // true even if the time then runs out.
        if (done()) return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return true;
}

void DrainQueue() {
    MSG msg{};
    // WM_QUIT is discarded here too, unlike in Pump.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // WM_PAINT stays until validated.
        if (msg.message == WM_PAINT) ValidateRect(msg.hwnd, nullptr);
    }
}

void WindowTest::SetUp() {
    // The drain throws away messages left from earlier work, so they never reach this test's
    // windows. Draining logs nothing, so clearing afterwards leaves the log empty.
    DrainQueue();
    MessageLog::Get().Clear();
}

void WindowTest::TearDown() {
    // Windows are destroyed newest first. Handles that are no longer windows are skipped.
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        if (IsWindow(*it)) DestroyWindow(*it);
    }
    m_windows.clear();
    // The drain and clear after destruction keep messages caused by the teardown out of the next
    // test.
    DrainQueue();
    MessageLog::Get().Clear();
}

}  // namespace lumiro::test
