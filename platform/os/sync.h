// Kernel objects of the platform: one handle table for events, operating-system threads and the
// other waitable objects (mutexes and the like add their own kinds), with CloseHandle and
// WaitForSingleObject over all of them.
#pragma once

#include <memory>

#include "platform/core/messages.h"  // WAIT_OBJECT_0, WAIT_TIMEOUT, WAIT_FAILED, INFINITE
#include "platform/core/types.h"

inline constexpr DWORD STILL_ACTIVE = 259;

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

namespace lumiro::platform {

// What a handle stands for. A kind that can be waited on says when it is signalled; the table
// keeps each object alive while a waiter or a running thread still uses it, so closing a handle
// never frees what another thread is using.
// Ownership: shared by the handle table and whoever waits on or runs with the object; the last of
// them deletes it.
// Threading: any thread; a kind's own state is locked by that kind.
class KernelObject {
public:
    virtual ~KernelObject() = default;
    // Waits until the object is signalled or `milliseconds` have passed (INFINITE: no limit).
    // Returns WAIT_OBJECT_0 or WAIT_TIMEOUT; kinds that cannot be waited on return WAIT_FAILED.
    virtual DWORD Wait(DWORD milliseconds);
};

// Puts an object into the table and returns its new handle (never null).
HANDLE RegisterKernelObject(std::shared_ptr<KernelObject> object);
// The object behind a handle, or null when the handle is not open.
std::shared_ptr<KernelObject> FindKernelObject(HANDLE handle);

}  // namespace lumiro::platform

// Events: manual-reset or automatic, with an initial state. Names are not supported (null only).
HANDLE CreateEventW(void* security, BOOL manual_reset, BOOL initial_state, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// Operating-system threads: `routine(parameter)` runs on a new thread; with CREATE_SUSPENDED
// (0x4) it waits for ResumeThread. The handle is signalled when the routine has returned, and
// stays valid until CloseHandle, which never ends the thread (it runs on, detached).
HANDLE CreateThread(void* security, size_t stack_size, LPTHREAD_START_ROUTINE routine, LPVOID parameter,
                    DWORD creation_flags, DWORD* thread_id);
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the routine runs, then its return value.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code);

// WAIT_OBJECT_0 when signalled, WAIT_TIMEOUT, or WAIT_FAILED for a handle that is not open.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
BOOL CloseHandle(HANDLE handle);
