// Windows of one thread used from another: sent messages, sends in both directions, a thread that
// ends while being sent to, and a watcher thread that finds a modal dialog, replaces its procedure,
// moves and hides it, while the owning thread fills and confirms it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/dialog.h"
#include "platform/core/display_bridge.h"
#include "platform/core/input.h"
#include "platform/core/window_pos.h"
#include "tests/platform/fake_controls.h"
#include "tests/platform/message_log.h"
#include "tests/testkit/probe_window.h"

namespace {

using namespace lumiro::test;

std::atomic<DWORD> g_handledOn{0};

LRESULT CALLBACK AnswerProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_USER + 1) {
        g_handledOn = GetCurrentThreadId();
        return static_cast<LRESULT>(wparam * 2);
    }
    if (msg == WM_USER + 2) {
        // Sends back to the window named in lParam, whose thread is waiting for this very call.
        return SendMessageW(reinterpret_cast<HWND>(lparam), WM_USER + 1, wparam + 1, 0) + 1;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

LPCWSTR AnswerClass() {
    testkit::RegisterTestClass(L"CrossThreadAnswer", AnswerProc);
    return L"CrossThreadAnswer";
}

// A thread with one window that pumps until told to stop.
class PumpingThread {
public:
    PumpingThread() {
        m_thread = std::thread([this] {
            m_hwnd = CreateWindowExW(0, AnswerClass(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
            m_id = GetCurrentThreadId();
            MSG msg{};
            while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
            DestroyWindow(m_hwnd);
        });
        while (m_hwnd.load() == nullptr) Sleep(1);
    }
    ~PumpingThread() {
        PostThreadMessageW(m_id, WM_QUIT, 0, 0);
        m_thread.join();
    }
    HWND hwnd() const { return m_hwnd; }
    DWORD id() const { return m_id; }

private:
    std::thread m_thread;
    std::atomic<HWND> m_hwnd{nullptr};
    std::atomic<DWORD> m_id{0};
};

TEST(CrossThreadTest, SendRunsOnTheOwningThreadAndReturnsItsAnswer) {
    PumpingThread other;
    EXPECT_EQ(SendMessageW(other.hwnd(), WM_USER + 1, 21, 0), 42);
    EXPECT_EQ(g_handledOn.load(), other.id());
}

TEST(CrossThreadTest, SendsInBothDirectionsDoNotDeadlock) {
    PumpingThread other;
    HWND mine = CreateWindowExW(0, AnswerClass(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // Ours -> theirs (WM_USER+2) -> ours (WM_USER+1, handled while we wait) -> back.
    EXPECT_EQ(SendMessageW(other.hwnd(), WM_USER + 2, 5, reinterpret_cast<LPARAM>(mine)), 13);
    EXPECT_EQ(g_handledOn.load(), GetCurrentThreadId());
    DestroyWindow(mine);
}

TEST(CrossThreadTest, SendToAThreadThatEndsWithoutPumpingReturnsZero) {
    std::atomic<HWND> hwnd{nullptr};
    std::thread owner([&] {
        hwnd = CreateWindowExW(0, AnswerClass(), L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // Ends as soon as the send has arrived, without ever retrieving it.
        lumiro::test::WaitFor([] { return (GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE) != 0; });
    });
    ASSERT_TRUE(lumiro::test::WaitFor([&] { return hwnd.load() != nullptr; })) << "the owner never made its window";
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 21, 0), 0);
    owner.join();
    // The window went with its thread: posting finds no window, sending returns at once.
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 1, 0), 0);
}

// ---- a foreign dialog found, taken over and confirmed ---------------------------------------------

constexpr UINT WM_DIALOG_FOUND = WM_USER + 100;
constexpr int ID_ADDRESS = 1001;

struct Takeover {
    std::atomic<DWORD> ui_thread{0};
    std::atomic<HWND> main{nullptr};
    std::atomic<HWND> page{nullptr};
    std::atomic<HWND> dialog{nullptr};
    std::atomic<bool> done{false};
    std::atomic<WNDPROC> saved{nullptr};
    std::atomic<DWORD> show_handled_on{0};
    std::vector<UINT> seen;  // by the replacement procedure, on the UI thread
    std::vector<int> descendants;  // control ids in enumeration order
    std::wstring typed;
} g_takeover;

LRESULT CALLBACK ReplacementProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    g_takeover.seen.push_back(msg);
    if (msg == WM_SHOWWINDOW) g_takeover.show_handled_on = GetCurrentThreadId();
    if (msg == WM_GETMINMAXINFO) return 0;  // the saved procedure never sees it
    return CallWindowProcW(g_takeover.saved, hwnd, msg, wparam, lparam);
}

BOOL CALLBACK FindDialog(HWND hwnd, LPARAM main) {
    WCHAR cls[512];
    GetClassNameW(hwnd, cls, 512);
    if (!IsWindowVisible(hwnd) || !(GetWindowLongW(hwnd, GWL_STYLE) & WS_POPUP) ||
        GetParent(hwnd) != reinterpret_cast<HWND>(main) || std::wstring(cls) != L"#32770") {
        return TRUE;
    }
    g_takeover.dialog = hwnd;
    g_takeover.saved = reinterpret_cast<WNDPROC>(SetWindowLongW(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(ReplacementProc)));
    RECT r{};
    GetWindowRect(reinterpret_cast<HWND>(main), &r);
    MoveWindow(hwnd, r.left, r.top + 156000, 0, 0, TRUE);
    ShowWindow(hwnd, SW_HIDE);
    return FALSE;
}

BOOL CALLBACK FillDialog(HWND child, LPARAM) {
    g_takeover.descendants.push_back(GetDlgCtrlID(child));
    WCHAR cls[512];
    GetClassNameW(child, cls, 512);
    if (std::wstring(cls) == L"Edit") SetWindowTextW(child, L"http://10.0.0.7:631/printers/Office Laser");
    if (std::wstring(cls) != L"Button") return TRUE;
    PostMessageW(child, WM_LBUTTONDOWN, 0, 0);
    PostMessageW(child, WM_LBUTTONUP, 0, 0);
    return FALSE;
}

LRESULT CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_DIALOG_FOUND) {
        EnumChildWindows(g_takeover.dialog, FillDialog, reinterpret_cast<LPARAM>(hwnd));
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

INT_PTR CALLBACK ConnectDialogProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM) {
    if (msg == WM_INITDIALOG) {
        // A grandchild: enumeration goes depth first.
        HWND label = GetDlgItem(hwnd, 1000);
        CreateWindowExW(0, L"Static", L"inner", WS_CHILD | WS_VISIBLE, 0, 0, 5, 5, label,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(1500)), nullptr, nullptr);
        return TRUE;
    }
    if (msg == WM_COMMAND && LOWORD(wparam) == IDOK) {
        WCHAR text[256];
        GetDlgItemTextW(hwnd, ID_ADDRESS, text, 256);
        g_takeover.typed = text;
        EXPECT_FALSE(IsWindowEnabled(g_takeover.main)) << "the owner stays disabled while the dialog runs";
        EndDialog(hwnd, IDOK);
        return TRUE;
    }
    return FALSE;
}

TEST(CrossThreadTest, WatcherFindsTheDialogReplacesItsProcedureAndTheOwnerConfirmsIt) {
    RegisterFakeControls();
    DrainQueue();
    testkit::RegisterTestClass(L"TakeoverPage", PageProc);
    // A fresh start, also when the test is repeated in one process.
    g_takeover.dialog = nullptr;
    g_takeover.done = false;
    g_takeover.saved = nullptr;
    g_takeover.show_handled_on = 0;
    g_takeover.seen.clear();
    g_takeover.descendants.clear();
    g_takeover.typed.clear();
    g_takeover.ui_thread = GetCurrentThreadId();
    g_takeover.main = CreateWindowExW(WS_EX_LAYERED, lumiro::test::RecordingClass(), L"main", WS_POPUP | WS_VISIBLE, 100,
                                      100, 527, 347, nullptr, nullptr, nullptr, nullptr);
    g_takeover.page = CreateWindowExW(0, L"TakeoverPage", L"", WS_CHILD | WS_VISIBLE, 0, 0, 527, 347, g_takeover.main,
                                      nullptr, nullptr, nullptr);

    bool found = false;
    std::thread watcher([&found] {
        found = lumiro::test::WaitFor([] {
            EnumThreadWindows(g_takeover.ui_thread, FindDialog, reinterpret_cast<LPARAM>(g_takeover.main.load()));
            return g_takeover.done || g_takeover.dialog != nullptr;
        }) && g_takeover.dialog != nullptr;
        if (found) {
            SetLayeredWindowAttributes(g_takeover.main, 0, 0, LWA_ALPHA);
            PostMessageW(g_takeover.page, WM_DIALOG_FOUND, 0, 0);
        } else {
            PostThreadMessageW(g_takeover.ui_thread, WM_QUIT, 0, 0);  // never leave the modal loop running
        }
    });

    lumiro::platform::DialogTemplate tmpl;
    tmpl.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | DS_MODALFRAME;
    tmpl.cx = 200;
    tmpl.cy = 100;
    tmpl.items = {
        {1000, L"Static", L"Address:", WS_VISIBLE, 0, 5, 5, 40, 10},
        {ID_ADDRESS, L"Edit", L"", WS_VISIBLE | WS_TABSTOP | WS_BORDER, 0, 50, 5, 140, 12},
        {IDOK, L"Button", L"OK", WS_VISIBLE | WS_TABSTOP | WS_GROUP | 1, 0, 50, 80, 50, 14},
        {IDCANCEL, L"Button", L"Cancel", WS_VISIBLE | WS_TABSTOP, 0, 110, 80, 50, 14},
    };
    const INT_PTR result = DialogBoxIndirectParamW(nullptr, &tmpl, g_takeover.page, ConnectDialogProc, 0);
    g_takeover.done = true;
    watcher.join();
    ASSERT_TRUE(found) << "the watcher never found the dialog";

    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(g_takeover.typed, L"http://10.0.0.7:631/printers/Office Laser");
    EXPECT_TRUE(IsWindowEnabled(g_takeover.main));
    EXPECT_FALSE(IsWindow(g_takeover.dialog));
    // The dialog's descendants, depth first in creation order; the first button stopped the walk.
    EXPECT_EQ(g_takeover.descendants, (std::vector<int>{1000, 1500, ID_ADDRESS, IDOK}));
    // Calls made by the watcher ran on the UI thread; the replacement saw the dialog to its end.
    EXPECT_EQ(g_takeover.show_handled_on.load(), GetCurrentThreadId());
    const auto& seen = g_takeover.seen;
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_COMMAND), seen.end());
    EXPECT_NE(std::find(seen.begin(), seen.end(), WM_DESTROY), seen.end());
    BYTE alpha = 255;
    EXPECT_TRUE(GetLayeredWindowAttributes(g_takeover.main, nullptr, &alpha, nullptr));
    EXPECT_EQ(alpha, 0);
    DestroyWindow(g_takeover.main);
    DrainQueue();
}

}  // namespace
