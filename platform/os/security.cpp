// Process tokens and privileges over the process's Linux capabilities.
#include "platform/os/security.h"

#include "platform/os/processes.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// The largest PrivilegeCount that AdjustTokenPrivileges accepts; more gives
// ERROR_INVALID_PARAMETER.
constexpr DWORD PRIVILEGE_ENTRY_LIMIT = 64;

// The privileges the layer knows, with their Windows values.
struct PrivilegeName {
    const wchar_t* name;
    DWORD value;
};
// Each privilege's LUID is {value, 0}; LookupPrivilegeValueW and IsKnown search this table.
constexpr PrivilegeName PRIVILEGES[] = {
    {L"SeTcbPrivilege", 7},           {L"SeSecurityPrivilege", 8},     {L"SeTakeOwnershipPrivilege", 9},
    {L"SeLoadDriverPrivilege", 10},   {L"SeSystemtimePrivilege", 12},  {L"SeBackupPrivilege", 17},
    {L"SeRestorePrivilege", 18},      {L"SeShutdownPrivilege", 19},    {L"SeDebugPrivilege", 20},
    {L"SeChangeNotifyPrivilege", 23}, {L"SeImpersonatePrivilege", 29},
};
// These two must match table values, because IsHeld treats them apart from the rest.
constexpr DWORD LOAD_DRIVER = 10;
constexpr DWORD CHANGE_NOTIFY = 23;

HANDLE const CURRENT_PROCESS = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));

// The process's enabled privileges (values). Shared by every token handle, hence the lock.
std::mutex g_enabledLock;
// There is one set for the whole process, not one per token, so a privilege enabled through one
// handle reads as enabled through every other.
std::set<DWORD> g_enabled = {CHANGE_NOTIFY};  // guarded by g_enabledLock; enabled by default on Windows

bool IsKnown(LUID luid) {
    // Every known value fits the low part, so any LUID with a high part is unknown.
    if (luid.HighPart != 0) return false;
    for (const PrivilegeName& p : PRIVILEGES) {
        if (p.value == luid.LowPart) return true;
    }
    return false;
}

bool IsHeld(DWORD value) {
    using lumiro::platform::HasEffectiveCapability;
    // ChangeNotify is always held, and LoadDriver maps to CAPABILITY_NET_RAW. Every other known
    // privilege needs an effective user id of 0 or CAPABILITY_SYS_ADMIN.
    if (value == CHANGE_NOTIFY) return true;
    if (value == LOAD_DRIVER) return HasEffectiveCapability(lumiro::platform::CAPABILITY_NET_RAW);
    return ::geteuid() == 0 || HasEffectiveCapability(lumiro::platform::CAPABILITY_SYS_ADMIN);
}

bool SameNameIgnoringCase(const wchar_t* a, const wchar_t* b) {
    for (; *a != L'\0' && *b != L'\0'; ++a, ++b) {
        if (std::towlower(static_cast<wint_t>(*a)) != std::towlower(static_cast<wint_t>(*b))) return false;
    }
    // The strings are equal only when both end together, so a prefix such as "SeDebug" does not
    // match.
    return *a == *b;
}

// Entries beyond the first lie past the declared array; they are read and written as bytes.
LUID_AND_ATTRIBUTES ReadEntry(const TOKEN_PRIVILEGES* list, DWORD index) {
    LUID_AND_ATTRIBUTES entry{};
    const auto* base = reinterpret_cast<const BYTE*>(list) + offsetof(TOKEN_PRIVILEGES, Privileges);
    // Entry i starts at the offset of Privileges plus i entry sizes, and memcpy moves it whole
    // whatever the buffer's alignment.
    std::memcpy(&entry, base + index * sizeof(LUID_AND_ATTRIBUTES), sizeof entry);
    return entry;
}

void WriteEntry(TOKEN_PRIVILEGES* list, DWORD index, const LUID_AND_ATTRIBUTES& entry) {
    auto* base = reinterpret_cast<BYTE*>(list) + offsetof(TOKEN_PRIVILEGES, Privileges);
    std::memcpy(base + index * sizeof(LUID_AND_ATTRIBUTES), &entry, sizeof entry);
}

DWORD ListSize(std::size_t count) {
    const std::size_t size = offsetof(TOKEN_PRIVILEGES, Privileges) + count * sizeof(LUID_AND_ATTRIBUTES);
    // The size is never less than sizeof(TOKEN_PRIVILEGES), so zero changes still need the full
    // structure. Three changes need the offset of Privileges plus three entries.
    return static_cast<DWORD>(size < sizeof(TOKEN_PRIVILEGES) ? sizeof(TOKEN_PRIVILEGES) : size);
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

struct Change {
    DWORD value;
    bool enable;
};

}  // namespace

namespace lumiro::platform {

bool HasEffectiveCapability(int capability) {
    // Version 3 reports two 32-bit words, so capability 35, for example, is bit 3 of data[1]. A
    // pid of 0 in the header asks about the calling thread, and a failed capget reads as not held.
    if (capability < 0 || capability >= 64) return false;
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0) return false;
    return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

bool IsPrivilegeEnabled(LUID luid) {
    std::lock_guard lock(g_enabledLock);
    return luid.HighPart == 0 && g_enabled.count(luid.LowPart) != 0;
}

}  // namespace lumiro::platform

HANDLE GetCurrentProcess() { return CURRENT_PROCESS; }

BOOL OpenProcessToken(HANDLE process, DWORD desired_access, HANDLE* token) {
    if (token == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *token = nullptr;
    // Only the GetCurrentProcess pseudo-handle makes an AccessToken here; any other handle goes to
    // OpenOtherProcessToken.
    if (process != CURRENT_PROCESS) return lumiro::platform::OpenOtherProcessToken(process, desired_access, token);
    *token = lumiro::platform::RegisterKernelObject(std::make_shared<lumiro::platform::AccessToken>(desired_access));
    return TRUE;
}

BOOL LookupPrivilegeValueW(LPCWSTR system_name, LPCWSTR name, PLUID luid) {
    if (name == nullptr || luid == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // Only the local system is supported, meaning a null or empty system name.
    if (system_name != nullptr && *system_name != L'\0') return Fail(ERROR_NOT_SUPPORTED);
    for (const PrivilegeName& p : PRIVILEGES) {
        if (SameNameIgnoringCase(p.name, name)) {
            *luid = LUID{p.value, 0};
            return TRUE;
        }
    }
    return Fail(ERROR_NO_SUCH_PRIVILEGE);
}

BOOL AdjustTokenPrivileges(HANDLE token, BOOL disable_all, const TOKEN_PRIVILEGES* new_state, DWORD buffer_length,
                           TOKEN_PRIVILEGES* previous_state, DWORD* return_length) {
    const auto object = std::dynamic_pointer_cast<lumiro::platform::AccessToken>(lumiro::platform::FindKernelObject(token));
    if (!object) return Fail(ERROR_INVALID_HANDLE);
    if ((object->Access() & TOKEN_ADJUST_PRIVILEGES) == 0) return Fail(ERROR_ACCESS_DENIED);
    if (previous_state != nullptr && (object->Access() & TOKEN_QUERY) == 0) return Fail(ERROR_ACCESS_DENIED);
    if (!disable_all && (new_state == nullptr || new_state->PrivilegeCount > PRIVILEGE_ENTRY_LIMIT))
        return Fail(ERROR_INVALID_PARAMETER);

    // The rest runs under the lock, so the changes, the previous state and their application form
    // one step against other threads.
    std::lock_guard lock(g_enabledLock);
    // What would change, and whether something asked for is not held.
    std::vector<Change> changes;
    bool all_assigned = true;
    if (disable_all) {
        // Disabling all covers every enabled privilege, ChangeNotify included, and ignores
        // new_state.
        for (const DWORD value : g_enabled) changes.push_back({value, false});
    } else {
        for (DWORD i = 0; i < new_state->PrivilegeCount; ++i) {
            const LUID_AND_ATTRIBUTES entry = ReadEntry(new_state, i);
            // An unknown privilege fails the whole call before any change is made.
            if (!IsKnown(entry.Luid)) return Fail(ERROR_NO_SUCH_PRIVILEGE);
            const DWORD value = entry.Luid.LowPart;
            const bool enable = (entry.Attributes & SE_PRIVILEGE_ENABLED) != 0 && (entry.Attributes & SE_PRIVILEGE_REMOVED) == 0;
            // A privilege the process does not hold is skipped while the others still apply, and
            // the call then ends with ERROR_NOT_ALL_ASSIGNED.
            if (!IsHeld(value)) {
                all_assigned = false;
                continue;
            }
            // Only real changes are kept, so asking to enable an already enabled privilege changes
            // and reports nothing.
            if (enable != (g_enabled.count(value) != 0)) changes.push_back({value, enable});
        }
    }

    if (previous_state != nullptr) {
        const DWORD needed = ListSize(changes.size());
        // The size needed is reported before the check, so a caller can retry. A buffer that is
        // too small leaves every privilege unchanged.
        if (return_length != nullptr) *return_length = needed;
        if (buffer_length < needed) return Fail(ERROR_INSUFFICIENT_BUFFER);
        previous_state->PrivilegeCount = static_cast<DWORD>(changes.size());
        for (DWORD i = 0; i < changes.size(); ++i) {
            // Each entry records the state before the call: a privilege being enabled is saved
            // with attributes 0, and one being disabled with SE_PRIVILEGE_ENABLED, so passing this
            // back undoes the call.
            WriteEntry(previous_state, i, {{changes[i].value, 0}, changes[i].enable ? 0u : SE_PRIVILEGE_ENABLED});
        }
    }
    for (const Change& change : changes) {
        if (change.enable) {
            g_enabled.insert(change.value);
        } else {
            g_enabled.erase(change.value);
        }
    }
    if (!all_assigned) return Fail(ERROR_NOT_ALL_ASSIGNED);
    // The last error is set on success as well, so a caller reading it sees no stale code.
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}
