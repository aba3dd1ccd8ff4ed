// CWinThread on std::thread: start-up hand-shake, suspended start, run routine, joining, auto-deletion.
#include "platform/mfc/win_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/core/message_queue.h"
#include "platform/mfc/wnd.h"

namespace lumiro::platform {

// Shared by the object and its thread, so that either may go first. Guarded by mutex.
struct ThreadState {
    std::mutex mutex;
    std::condition_variable changed;
    std::thread thread;
    bool started = false;    // the thread has its id and its message queue
    bool resumed = false;    // a suspended start was released
    bool finished = false;   // the routine has returned; the thread touches no object any more
    DWORD exitCode = 0;
};

namespace {
std::atomic<HWND> g_appMainWindow{nullptr};
thread_local CWinThread* t_currentThread = nullptr;
}

void SetCurrentWinThread(CWinThread* thread) { t_currentThread = thread; }

void SetAppMainWindow(HWND hwnd) { g_appMainWindow.store(hwnd); }
HWND AppMainWindow() { return g_appMainWindow.load(); }

}  // namespace lumiro::platform

using lumiro::platform::ThreadState;

CWinThread* AfxGetThread() { return lumiro::platform::t_currentThread; }

CWinThread::CWinThread() : m_bAutoDelete(TRUE), m_hThread(nullptr), m_nThreadID(0) {}

CWinThread::~CWinThread() {
    if (!m_pState) return;
    std::thread thread;
    {
        std::lock_guard lock(m_pState->mutex);
        thread = std::move(m_pState->thread);
        // A suspended thread that was never resumed is released so that it can end.
        m_pState->resumed = true;
    }
    m_pState->changed.notify_all();
    if (thread.joinable()) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();  // auto-deletion: the thread deletes its own object
        } else {
            thread.join();
        }
    }
}

BOOL CWinThread::CreateThread(DWORD dwCreateFlags, UINT, LPVOID) {
    if (m_pState) return FALSE;  // one thread per object
    auto state = std::make_shared<ThreadState>();
    state->resumed = (dwCreateFlags & CREATE_SUSPENDED) == 0;
    m_pState = state;
    m_hThread = static_cast<HANDLE>(state.get());
    try {
        // The new thread blocks on the mutex until the wait below releases it; once it has started
        // it may run, end and (auto-deletion) delete this object, so nothing here touches the
        // object after the wait.
        std::unique_lock lock(state->mutex);
        state->thread = std::thread(&CWinThread::ThreadMain, this, state);
        state->changed.wait(lock, [&] { return state->started; });
    } catch (...) {
        m_pState.reset();
        m_hThread = nullptr;
        return FALSE;
    }
    return TRUE;
}

DWORD CWinThread::ResumeThread() {
    if (!m_pState) return 0;
    {
        std::lock_guard lock(m_pState->mutex);
        if (m_pState->resumed) return 0;
        m_pState->resumed = true;
    }
    m_pState->changed.notify_all();
    return 1;
}

void CWinThread::ThreadMain(CWinThread* self, std::shared_ptr<ThreadState> state) {
    MSG msg{};
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes this thread's queue before anyone posts
    {
        std::unique_lock lock(state->mutex);
        self->m_nThreadID = GetCurrentThreadId();
        state->started = true;
        state->changed.notify_all();
        state->changed.wait(lock, [&] { return state->resumed; });
    }
    int result = -1;
    bool autoDelete = false;
    lumiro::platform::SetCurrentWinThread(self);
    try {
        result = self->InitInstance() ? self->Run() : self->ExitInstance();
        autoDelete = self->m_bAutoDelete != FALSE;
        if (autoDelete) self->Delete();
    } catch (...) {
        // Exceptions never cross a thread entry; the thread ends with -1 as its code.
    }
    std::thread detached;
    {
        std::lock_guard lock(state->mutex);
        state->exitCode = static_cast<DWORD>(result);
        state->finished = true;
        // Nobody joins an auto-deleted thread; when its object is gone already it lets itself go.
        if (autoDelete && state->thread.joinable()) detached = std::move(state->thread);
    }
    state->changed.notify_all();
    if (detached.joinable()) detached.detach();
}

BOOL CWinThread::InitInstance() { return TRUE; }

int CWinThread::Run() {
    MSG msg{};
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (PreTranslateMessage(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    if (msg.message == WM_QUIT) m_nQuitCode = static_cast<int>(msg.wParam);
    return ExitInstance();
}

int CWinThread::ExitInstance() { return m_nQuitCode; }

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
    CWnd* main = GetMainWnd();
    return AfxWalkPreTranslateTree(main != nullptr ? main->GetSafeHwnd() : nullptr, msg);
}

CWnd* CWinThread::GetMainWnd() { return m_pMainWnd; }

void CWinThread::Delete() {
    if (m_bAutoDelete) delete this;
}

BOOL CWinThread::Join(DWORD milliseconds) {
    if (!m_pState) return TRUE;
    std::unique_lock lock(m_pState->mutex);
    auto done = [&] { return m_pState->finished; };
    if (milliseconds == 0xFFFFFFFF) {
        m_pState->changed.wait(lock, done);
    } else if (!m_pState->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), done)) {
        return FALSE;
    }
    std::thread thread = std::move(m_pState->thread);
    lock.unlock();
    if (thread.joinable()) thread.join();
    return TRUE;
}

DWORD CWinThread::GetExitCode() const {
    if (!m_pState) return 0;
    std::lock_guard lock(m_pState->mutex);
    return m_pState->exitCode;
}
