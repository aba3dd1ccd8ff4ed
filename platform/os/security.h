// Process tokens and privileges: GetCurrentProcess, OpenProcessToken, LookupPrivilegeValueW and
// AdjustTokenPrivileges, judged by what this process may really do on Linux.
//
// Which privileges the process holds follows its effective capabilities:
//   - "SeLoadDriverPrivilege" while it has CAP_NET_RAW: loading the packet driver here means opening
//     raw packet capture (service_manager.h), which needs exactly that;
//   - "SeChangeNotifyPrivilege" always, as every Windows process has it;
//   - every other privilege while it runs as root or has CAP_SYS_ADMIN.
// Enabling a privilege the process does not hold fails (see AdjustTokenPrivileges). The enabled
// set belongs to the process, as a primary token does, whichever token handle changed it.
// Tokens are kernel objects (sync.h): CloseHandle closes them. All calls may be used from any thread.
#pragma once

#include "platform/core/types.h"
#include "platform/os/sync.h"

struct LUID {
    DWORD LowPart;
    LONG HighPart;
};
using PLUID = LUID*;

struct LUID_AND_ATTRIBUTES {
    LUID Luid;
    DWORD Attributes;
};

inline constexpr DWORD ANYSIZE_ARRAY = 1;

// PrivilegeCount entries follow in memory; the declared array holds the first.
struct TOKEN_PRIVILEGES {
    DWORD PrivilegeCount;
    LUID_AND_ATTRIBUTES Privileges[ANYSIZE_ARRAY];
};
using PTOKEN_PRIVILEGES = TOKEN_PRIVILEGES*;

inline constexpr DWORD TOKEN_ASSIGN_PRIMARY = 0x0001;
inline constexpr DWORD TOKEN_DUPLICATE = 0x0002;
inline constexpr DWORD TOKEN_IMPERSONATE = 0x0004;
inline constexpr DWORD TOKEN_QUERY = 0x0008;
inline constexpr DWORD TOKEN_ADJUST_PRIVILEGES = 0x0020;
inline constexpr DWORD TOKEN_ALL_ACCESS = 0xF01FF;

inline constexpr DWORD SE_PRIVILEGE_ENABLED_BY_DEFAULT = 0x00000001;
inline constexpr DWORD SE_PRIVILEGE_ENABLED = 0x00000002;
inline constexpr DWORD SE_PRIVILEGE_REMOVED = 0x00000004;

#define SE_LOAD_DRIVER_NAME L"SeLoadDriverPrivilege"

inline constexpr DWORD ERROR_NOT_ALL_ASSIGNED = 1300;
inline constexpr DWORD ERROR_NO_SUCH_PRIVILEGE = 1313;

namespace lumiro::platform {

// Linux capability numbers the privilege model looks at (linux/capability.h).
inline constexpr int CAPABILITY_NET_RAW = 13;
inline constexpr int CAPABILITY_SYS_ADMIN = 21;

// Whether the calling thread's effective capability set holds `capability`.
bool HasEffectiveCapability(int capability);

// Whether the process has enabled the privilege with this value (LookupPrivilegeValueW).
bool IsPrivilegeEnabled(LUID luid);

// An open process token: the access it was opened with.
// Ownership: the handle table owns it (OpenProcessToken hands out a handle; CloseHandle ends it).
// Threading: any thread; it never changes after it is made.
class AccessToken final : public KernelObject {
public:
    explicit AccessToken(DWORD access) : m_dwAccess(access) {}
    DWORD Access() const { return m_dwAccess; }

private:
    const DWORD m_dwAccess;
};

}  // namespace lumiro::platform

// The pseudo handle (HANDLE)-1 that stands for the calling process; it needs no closing.
HANDLE GetCurrentProcess();

// Opens the token of the calling process, or of a process from OpenProcess (processes.h).
BOOL OpenProcessToken(HANDLE process, DWORD desired_access, HANDLE* token);

// The value of a privilege by its name ("SeLoadDriverPrivilege"; names compare without regard to
// case). Only the local system (null or empty `system_name`); an unknown name is
// ERROR_NO_SUCH_PRIVILEGE.
BOOL LookupPrivilegeValueW(LPCWSTR system_name, LPCWSTR name, PLUID luid);

// Enables (SE_PRIVILEGE_ENABLED) or disables (attribute 0 or SE_PRIVILEGE_REMOVED) each listed
// privilege, or disables all with `disable_all`. Needs TOKEN_ADJUST_PRIVILEGES, and TOKEN_QUERY
// when `previous_state` is asked for: it then receives the former state of each privilege that
// changed (ERROR_INSUFFICIENT_BUFFER, nothing changed and *return_length the size needed, when
// `buffer_length` bytes cannot hold it). At most 64 entries.
// Windows returns TRUE with ERROR_NOT_ALL_ASSIGNED when a privilege is not held; here the call
// returns FALSE with that code (after changing the ones that are held), so that a caller that only
// looks at the result learns that the privilege is not there.
BOOL AdjustTokenPrivileges(HANDLE token, BOOL disable_all, const TOKEN_PRIVILEGES* new_state, DWORD buffer_length,
                           TOKEN_PRIVILEGES* previous_state, DWORD* return_length);
