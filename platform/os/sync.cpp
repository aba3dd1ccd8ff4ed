// Kernel objects: the handle table, events and operating-system threads.
#include "platform/os/sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace lumiro::platform {

// Keeps one process-wide table from handle numbers to shared kernel objects, and builds events and
// threads on it. Lookups copy the table's shared reference under the table's lock, then work on
// the object under that object's own mutex, so CloseHandle can drop the table's reference while a
// waiter or a running thread still holds the object. Events and threads signal alike, through a
// mutex, a condition variable and a flag. This base Wait returns WAIT_FAILED for kinds that do not
// override it.
DWORD KernelObject::Wait(DWORD) { return WAIT_FAILED; }

namespace {

// Handles are small odd numbers counted upwards, so they never collide with pointers and a
// closed handle is not reused while the process lives.
struct HandleTable {
    std::mutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> objects;
    // First handle value; each registration adds 2, so handles go 0x1001, 0x1003, 0x1005 and stay
    // odd.
    std::uintptr_t next = 0x1001;
};

HandleTable& Table() {
    static HandleTable* table = new HandleTable;  // never destroyed: threads may outlive main()
    return *table;
}

// Waits on `signalled` under `lock`; INFINITE waits for ever.
template <typename Predicate>
bool WaitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, DWORD milliseconds,
             Predicate signalled) {
    // With a limit, wait_for with a predicate returns the predicate's result when time runs out,
    // so a flag set at the last moment still counts as signalled.
    if (milliseconds == INFINITE) {
        cv.wait(lock, signalled);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled);
}

class Event final : public KernelObject {
public:
    Event(bool manual_reset, bool initial) : m_bManualReset(manual_reset), m_bSignalled(initial) {}

    DWORD Wait(DWORD milliseconds) override {
        std::unique_lock lock(m_mutex);
        // For an automatic event the waiter that wakes clears the flag under the same lock it saw
        // it set with, so only one waiter gets through per Set.
        if (!WaitFor(m_cv, lock, milliseconds, [this] { return m_bSignalled; })) return WAIT_TIMEOUT;
        if (!m_bManualReset) m_bSignalled = false;
        return WAIT_OBJECT_0;
    }
    void Set() {
        {
            std::lock_guard lock(m_mutex);
            m_bSignalled = true;
        }
        // The notify comes after the block has released the lock; a manual event wakes every
        // waiter because the flag stays set, an automatic one wakes one because only one can
        // consume it.
        if (m_bManualReset) {
            m_cv.notify_all();
        } else {
            m_cv.notify_one();
        }
    }
    void Reset() {
        std::lock_guard lock(m_mutex);
        m_bSignalled = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    const bool m_bManualReset;
    bool m_bSignalled;
};

// The thread's state outlives both the handle and the thread: whichever lets go last frees it.
class Thread final : public KernelObject {
public:
    DWORD Wait(DWORD milliseconds) override {
        std::unique_lock lock(m_mutex);
        return WaitFor(m_cv, lock, milliseconds, [this] { return m_bFinished; }) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
    }
    DWORD Resume() {
        std::lock_guard lock(m_mutex);
        if (!m_bSuspended) return 0;
        m_bSuspended = false;
        m_cv.notify_all();
        return 1;
    }
    DWORD ExitCode() {
        std::lock_guard lock(m_mutex);
        return m_bFinished ? m_dwExitCode : STILL_ACTIVE;
    }
    // Runs on the new thread; `self` is held by value, so the state stays alive until the routine
    // has returned and its result is stored, even after CloseHandle.
    static void Main(std::shared_ptr<Thread> self, LPTHREAD_START_ROUTINE routine, LPVOID parameter) {
        {
            std::unique_lock lock(self->m_mutex);
            self->m_cv.wait(lock, [&] { return !self->m_bSuspended; });
        }
        const DWORD code = routine(parameter);
        std::lock_guard lock(self->m_mutex);
        self->m_dwExitCode = code;
        self->m_bFinished = true;
        self->m_cv.notify_all();
    }

    // Public and unlocked because CreateThread sets it before the std::thread exists, and starting
    // the thread orders that write before Main reads it.
    bool m_bSuspended = false;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_bFinished = false;
    DWORD m_dwExitCode = 0;
};

template <typename Kind>
std::shared_ptr<Kind> Find(HANDLE handle) {
    // Yields null both for a handle that is not open and for one of another kind, so SetEvent on a
    // thread handle returns FALSE.
    return std::dynamic_pointer_cast<Kind>(FindKernelObject(handle));
}

}  // namespace

HANDLE RegisterKernelObject(std::shared_ptr<KernelObject> object) {
    HandleTable& table = Table();
    std::lock_guard lock(table.lock);
    const std::uintptr_t value = table.next;
    table.next += 2;
    table.objects.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> FindKernelObject(HANDLE handle) {
    HandleTable& table = Table();
    std::lock_guard lock(table.lock);
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == table.objects.end() ? nullptr : it->second;
}

}  // namespace lumiro::platform

using lumiro::platform::Event;
using lumiro::platform::Find;
using lumiro::platform::Thread;

HANDLE CreateEventW(void*, BOOL manual_reset, BOOL initial_state, LPCWSTR name) {
    if (name != nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return lumiro::platform::RegisterKernelObject(std::make_shared<Event>(manual_reset != FALSE, initial_state != FALSE));
}

BOOL SetEvent(HANDLE event) {
    auto e = Find<Event>(event);
    if (!e) return FALSE;
    e->Set();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    auto e = Find<Event>(event);
    if (!e) return FALSE;
    e->Reset();
    return TRUE;
}

HANDLE CreateThread(void*, size_t, LPTHREAD_START_ROUTINE routine, LPVOID parameter, DWORD creation_flags,
                    DWORD* thread_id) {
    if (routine == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto state = std::make_shared<Thread>();
    state->m_bSuspended = (creation_flags & CREATE_SUSPENDED) != 0;
    try {
        // The thread starts before its handle is registered, so the routine may finish before
        // CreateThread returns; m_bFinished then stays set for any later wait.
        std::thread(&Thread::Main, state, routine, parameter).detach();
    } catch (const std::system_error&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    static std::atomic<DWORD> next_id{0x10000};
    if (thread_id != nullptr) *thread_id = next_id++;
    return lumiro::platform::RegisterKernelObject(std::move(state));
}

DWORD ResumeThread(HANDLE thread) {
    auto t = Find<Thread>(thread);
    return t ? t->Resume() : static_cast<DWORD>(-1);
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code) {
    auto t = Find<Thread>(thread);
    if (!t || exit_code == nullptr) return FALSE;
    *exit_code = t->ExitCode();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    auto object = lumiro::platform::FindKernelObject(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // The local shared_ptr keeps the object alive through the whole wait even if another thread
    // closes the handle meanwhile.
    return object->Wait(milliseconds);
}

BOOL CloseHandle(HANDLE handle) {
    auto& table = lumiro::platform::Table();
    std::shared_ptr<lumiro::platform::KernelObject> dropped;  // freed outside the table's lock
    std::lock_guard lock(table.lock);
    auto it = table.objects.find(reinterpret_cast<std::uintptr_t>(handle));
    if (it == table.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Declared before the lock guard, `dropped` is destroyed after the guard unlocks, so the
    // object's destructor never runs while the table is locked.
    dropped = std::move(it->second);
    table.objects.erase(it);
    return TRUE;
}
