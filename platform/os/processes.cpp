// Processes over /proc and tokens that carry a process owner's user and group ids.
#include "platform/os/processes.h"

#include <dirent.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/security.h"
#include "platform/os/sync.h"
#include "platform/os/text.h"

namespace lumiro::platform {
namespace {

constexpr DWORD ERROR_BAD_LENGTH_CODE = 24;

struct ProcessRow {
    DWORD pid = 0;
    DWORD parent = 0;
    DWORD threads = 0;
    std::wstring image;
};

// A fixed list of rows, sorted by process id when the snapshot is made. Process32FirstW sets next
// to zero, and each Process32NextW hands out the row at next and moves it on, so a walk never sees
// a process come or go.
class Snapshot final : public KernelObject {
public:
    explicit Snapshot(std::vector<ProcessRow> rows) : m_rows(std::move(rows)) {}
    const std::vector<ProcessRow>& Rows() const { return m_rows; }
    size_t next = 0;  // the walk's position; one walker per snapshot, as on Windows

private:
    const std::vector<ProcessRow> m_rows;
};

// A process's owner as the kernel reported it when the handle was opened.
class ProcessObject final : public KernelObject {
public:
    ProcessObject(DWORD pid, uid_t uid, gid_t gid) : pid(pid), uid(uid), gid(gid) {}
    // These are the real ids that OpenProcess read. OpenOtherProcessToken copies them into a
    // UserToken, so later changes to the process do not reach that token.
    const DWORD pid;
    const uid_t uid;
    const gid_t gid;
};

// A user and group that ImpersonateLoggedOnUser can give the calling thread. access is the mask
// asked for when the token was made, and DuplicateTokenEx checks it for TOKEN_DUPLICATE.
class UserToken final : public KernelObject {
public:
    UserToken(uid_t uid, gid_t gid, DWORD access) : uid(uid), gid(gid), access(access) {}
    const uid_t uid;
    const gid_t gid;
    const DWORD access;
};

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// "Key:\tvalue ..." lines of /proc/PID/status; the first number after the key.
bool StatusNumber(DWORD pid, const std::string& key, unsigned long* value) {
    // Only the first line that starts with the key is used, and a missing file gives no lines and
    // so false. For "Uid:\t1000\t1001\t1001\t1001", the key "Uid:" yields 1000, the real id.
    // "Pid:" cannot match the "PPid:" line because the comparison starts at column zero.
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::istringstream fields(line.substr(key.size()));
        return static_cast<bool>(fields >> *value);
    }
    return false;
}

// An empty image name means the process has ended or cannot be named, so the row is dropped.
// Status values that cannot be read fall back to parent 0 and one thread instead.
bool ReadRow(DWORD pid, ProcessRow* row) {
    row->pid = pid;
    row->image = ProcessImageName(pid);
    if (row->image.empty()) return false;
    unsigned long value = 0;
    row->parent = StatusNumber(pid, "PPid:", &value) ? static_cast<DWORD>(value) : 0;
    row->threads = StatusNumber(pid, "Threads:", &value) ? static_cast<DWORD>(value) : 1;
    return true;
}

void Fill(const ProcessRow& row, PROCESSENTRY32W* entry) {
    const DWORD size = entry->dwSize;
    *entry = PROCESSENTRY32W{};
    entry->dwSize = size;
    entry->cntUsage = 0;
    entry->th32ProcessID = row.pid;
    entry->cntThreads = row.threads;
    entry->th32ParentProcessID = row.parent;
    // The caller's dwSize is kept and every other field is zeroed, so fields this layer does not
    // know read as zero. At most 259 characters are copied, so a 300-character name is cut to 259
    // with the null at index 259.
    const size_t n = std::min<size_t>(row.image.size(), MAX_PATH_CHARS - 1);
    std::copy_n(row.image.begin(), n, entry->szExeFile);
    entry->szExeFile[n] = L'\0';
}

// The handle is checked before the entry, and only then does first rewind the walk. Once next
// reaches the end it stays there, so each further Process32NextW fails with ERROR_NO_MORE_FILES
// until Process32FirstW starts over.
BOOL Step(HANDLE snapshot, PROCESSENTRY32W* entry, bool first) {
    auto snap = std::dynamic_pointer_cast<Snapshot>(FindKernelObject(snapshot));
    if (snap == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (entry == nullptr || entry->dwSize != sizeof(PROCESSENTRY32W)) return Fail(ERROR_BAD_LENGTH_CODE);
    if (first) snap->next = 0;
    if (snap->next >= snap->Rows().size()) return Fail(ERROR_NO_MORE_FILES);
    Fill(snap->Rows()[snap->next++], entry);
    return TRUE;
}

// The thread's own effective ids before its first impersonation; RevertToSelf goes back to them.
thread_local bool t_impersonating = false;
thread_local uid_t t_own_uid = 0;
thread_local gid_t t_own_gid = 0;

// Raw system calls: glibc's setresuid() changes every thread of the process, impersonation only
// the calling one. -1 leaves an id as it is.
bool SetThreadIds(uid_t uid, gid_t gid) {
    const long keep = -1;
    // Asking for the ids the thread already has needs no right, so it succeeds with no system
    // call.
    if (geteuid() == uid && getegid() == gid) return true;
    // The group goes first, because once the effective user is no longer root the thread may lack
    // the right to change its group. If the user change then fails, the group is put back to the
    // thread's own, so the thread is not left with a mixed pair.
    if (syscall(SYS_setresgid, keep, static_cast<long>(gid), keep) != 0) return false;
    if (syscall(SYS_setresuid, keep, static_cast<long>(uid), keep) != 0) {
        syscall(SYS_setresgid, keep, static_cast<long>(t_own_gid), keep);
        return false;
    }
    return true;
}

}  // namespace

// readlink adds no terminator, so its returned length bounds the text. The kernel's " (deleted)"
// suffix for a removed program file is cut, and then the text after the last slash is kept:
// "/usr/bin/tool (deleted)" gives "tool". With no slash, npos + 1 is 0 and the whole text stays.
// When the link cannot be read, the first line of comm is used; if that is missing too, the result
// is empty.
std::wstring ProcessImageName(DWORD pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    std::vector<char> target(4096);
    const ssize_t n = readlink((base + "/exe").c_str(), target.data(), target.size() - 1);
    std::string name;
    if (n > 0) {
        std::string path(target.data(), static_cast<size_t>(n));
        static constexpr std::string_view DELETED = " (deleted)";
        if (path.ends_with(DELETED)) path.resize(path.size() - DELETED.size());
        name = path.substr(path.rfind('/') + 1);
    } else {
        std::ifstream comm(base + "/comm");
        std::getline(comm, name);
    }
    return Utf8ToWide(name);
}

// The output is nulled before any check, so every failure leaves it null. The token gets the ids
// recorded when OpenProcess made the handle, not the process's ids now.
BOOL OpenOtherProcessToken(HANDLE process, DWORD access, HANDLE* token) {
    if (token == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *token = nullptr;
    auto object = std::dynamic_pointer_cast<ProcessObject>(FindKernelObject(process));
    if (object == nullptr) return Fail(ERROR_INVALID_HANDLE);
    *token = RegisterKernelObject(std::make_shared<UserToken>(object->uid, object->gid, access));
    return TRUE;
}

std::uint32_t DesktopSessionUser() {
    for (const char* variable : {"SUDO_UID", "PKEXEC_UID"}) {
        const char* text = std::getenv(variable);
        if (text == nullptr || *text == '\0') continue;
        char* end = nullptr;
        const unsigned long value = std::strtoul(text, &end, 10);
        // The whole value must be decimal digits below the all-ones id, which the kernel treats as
        // no id. "1000" gives 1000, while "1000x" or an empty value moves on to the next variable.
        if (*end == '\0' && value < static_cast<unsigned long>(static_cast<uid_t>(-1))) return static_cast<std::uint32_t>(value);
    }
    return ::getuid();
}

// The Uid line lists real, effective, saved and filesystem ids, and the first three must all equal
// the session user. A process that has ended has no status file, so it gives false, as does a line
// that does not parse.
bool RunsAsDesktopSessionUser(DWORD process_id) {
    std::ifstream status("/proc/" + std::to_string(process_id) + "/status");
    const std::uint32_t user = DesktopSessionUser();
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 4, "Uid:") != 0) continue;
        std::istringstream ids(line.substr(4));
        std::uint32_t real = 0, effective = 0, saved = 0;
        return static_cast<bool>(ids >> real >> effective >> saved) && real == user && effective == user && saved == user;
    }
    return false;
}

}  // namespace lumiro::platform

using lumiro::platform::FindKernelObject;
using lumiro::platform::RegisterKernelObject;

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
    if ((flags & TH32CS_SNAPPROCESS) == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    DIR* dir = opendir("/proc");
    if (dir == nullptr) {
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<lumiro::platform::ProcessRow> rows;
    // Only all-digit names are processes: "self" fails the end == d_name test and "12ab" fails the
    // *end test, while 0 and values beyond 32 bits are skipped. A process that ends between
    // readdir and ReadRow is left out.
    while (const dirent* e = readdir(dir)) {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(e->d_name, &end, 10);
        if (end == e->d_name || *end != '\0' || pid == 0 || pid > 0xFFFFFFFFul) continue;
        lumiro::platform::ProcessRow row;
        if (lumiro::platform::ReadRow(static_cast<DWORD>(pid), &row)) rows.push_back(std::move(row));
    }
    closedir(dir);
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.pid < b.pid; });
    return RegisterKernelObject(std::make_shared<lumiro::platform::Snapshot>(std::move(rows)));
}

BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry) { return lumiro::platform::Step(snapshot, entry, true); }
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry) { return lumiro::platform::Step(snapshot, entry, false); }

HANDLE OpenProcess(DWORD, BOOL, DWORD process_id) {
    unsigned long uid = 0;
    unsigned long gid = 0;
    // The real ids: the user the process runs for, whatever it has taken on since.
    if (process_id == 0 || !lumiro::platform::StatusNumber(process_id, "Uid:", &uid) ||
        !lumiro::platform::StatusNumber(process_id, "Gid:", &gid)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return RegisterKernelObject(std::make_shared<lumiro::platform::ProcessObject>(
        process_id, static_cast<uid_t>(uid), static_cast<gid_t>(gid)));
}

// Attributes, level and type are ignored. The copy keeps the source's user and group and takes the
// new access mask. UserToken is final, so only tokens made by OpenOtherProcessToken or by this
// function pass the cast; any other token gives ERROR_INVALID_HANDLE.
BOOL DuplicateTokenEx(HANDLE token, DWORD access, void*, SECURITY_IMPERSONATION_LEVEL, TOKEN_TYPE, HANDLE* new_token) {
    if (new_token == nullptr) return lumiro::platform::Fail(ERROR_INVALID_PARAMETER);
    *new_token = nullptr;
    auto source = std::dynamic_pointer_cast<lumiro::platform::UserToken>(FindKernelObject(token));
    if (source == nullptr) return lumiro::platform::Fail(ERROR_INVALID_HANDLE);
    if ((source->access & TOKEN_DUPLICATE) == 0) return lumiro::platform::Fail(ERROR_ACCESS_DENIED);
    *new_token = RegisterKernelObject(std::make_shared<lumiro::platform::UserToken>(source->uid, source->gid, access));
    return TRUE;
}

BOOL ImpersonateLoggedOnUser(HANDLE token) {
    using namespace lumiro::platform;
    auto user = std::dynamic_pointer_cast<UserToken>(FindKernelObject(token));
    if (user == nullptr) return Fail(ERROR_INVALID_HANDLE);
    // The thread's own effective ids are saved only on the first impersonation, so a later one
    // cannot record an impersonated user as the thread's own.
    if (!t_impersonating) {
        t_own_uid = geteuid();
        t_own_gid = getegid();
    } else if (!SetThreadIds(t_own_uid, t_own_gid)) {
        return Fail(ERROR_ACCESS_DENIED);
    }
    if (!SetThreadIds(user->uid, user->gid)) return Fail(ERROR_ACCESS_DENIED);
    // The flag is set only after the switch succeeded, so a failed first impersonation leaves
    // RevertToSelf nothing to undo.
    t_impersonating = true;
    return TRUE;
}

BOOL RevertToSelf() {
    using namespace lumiro::platform;
    if (!t_impersonating) return TRUE;
    if (!SetThreadIds(t_own_uid, t_own_gid)) return Fail(ERROR_ACCESS_DENIED);
    t_impersonating = false;
    return TRUE;
}
