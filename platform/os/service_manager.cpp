// The service control manager: service records under the state root, handles, and the service calls.
#include "platform/os/service_manager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/os/paths.h"
#include "platform/os/service_record.h"
#include "platform/os/text.h"

namespace {

using lumiro::platform::LoadServiceRecord;
using lumiro::platform::ProcessIdentity;
using lumiro::platform::SaveServiceRecord;
using lumiro::platform::ServiceRecordName;
using Record = lumiro::platform::ServiceRecord;

constexpr std::size_t SERVICE_NAME_LIMIT = 256;  // characters, as on Windows
constexpr std::uint64_t NEVER = lumiro::platform::SERVICE_PENDING_FOREVER;

struct OpenHandle {
    bool is_manager = false;
    std::string folder;  // the database folder at the time the handle was opened
    std::string key;     // service handles: the record's file name
    DWORD access = 0;
};

// The handle table and the count of open service handles per record file. The lock also
// serialises this process's changes to the database; the folder's lock file does so between
// processes.
std::mutex g_lock;
std::map<ULONG_PTR, OpenHandle> g_handles;       // guarded by g_lock
std::map<std::string, int> g_openServices;       // guarded by g_lock: record path -> open handles
ULONG_PTR g_nextHandle = 0x5C0001;               // guarded by g_lock
DWORD g_startDelay = lumiro::platform::SERVICE_DRIVER_START_HINT_MS;  // guarded by g_lock

std::string RecordPath(const std::string& folder, const std::string& key) { return folder + "/" + key; }

std::uint64_t NowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

// The state a query reports: a pending start is done once its time has come.
DWORD CurrentState(const Record& r) {
    if (r.state == SERVICE_START_PENDING && r.running_at != NEVER && NowMs() >= r.running_at) return SERVICE_RUNNING;
    return r.state;
}

void FillStatus(const Record& r, LPSERVICE_STATUS status) {
    if (status == nullptr) return;
    const DWORD state = CurrentState(r);
    *status = SERVICE_STATUS{};
    status->dwServiceType = r.type;
    status->dwCurrentState = state;
    status->dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status->dwWin32ExitCode = NO_ERROR;
    status->dwCheckPoint = state == SERVICE_START_PENDING ? 1 : 0;
    status->dwWaitHint = state == SERVICE_START_PENDING ? lumiro::platform::SERVICE_DRIVER_START_HINT_MS : 0;
}

constexpr char DATABASE_FOLDER[] = "services";

// The exclusive lock on the database folder between processes, for one call.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : m_fd(::open((folder + "/.lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600)) {
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The database folder, made owner-only when new, and refused unless it is a real folder of this
// user's that this process may write.
// It is reached through the state root's link-safe walk, which makes or tightens the state root to
// 0700 and refuses one of someone else's, so that the records' paths below it cannot be swapped by
// another user.
std::optional<std::string> DatabaseFolder() {
    const int parent = lumiro::platform::OpenStateParent(std::string(DATABASE_FOLDER) + "/.lock",
                                                         lumiro::platform::StateFolders::Create, nullptr);
    if (parent < 0) return std::nullopt;
    struct stat st {};
    const bool ours = ::fstat(parent, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
                      (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
    ::close(parent);
    const std::string folder = lumiro::platform::StateRoot() + "/" + DATABASE_FOLDER;
    if (!ours || ::access(folder.c_str(), W_OK | X_OK) != 0) return std::nullopt;
    return folder;
}

// Raw capture can be opened: a packet socket that is closed again at once and never bound, so it
// neither receives nor sends anything.
bool CaptureAvailable() {
    const int fd = ::socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// A driver's binary path as a mapped file name: relative paths are relative to the system root.
std::string DriverFile(const std::string& binary) {
    std::string path = binary;
    auto starts_with = [&path](const char* prefix) {
        const std::size_t n = std::strlen(prefix);
        if (path.size() < n) return false;
        for (std::size_t i = 0; i < n; ++i) {
            if (std::tolower(static_cast<unsigned char>(path[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
        }
        return true;
    };
    if (starts_with("\\??\\")) path.erase(0, 4);
    const bool has_drive = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    if (starts_with("\\SystemRoot\\")) {
        path = "C:\\Windows\\" + path.substr(12);
    } else if (!has_drive) {
        path = (!path.empty() && path[0] == '\\') ? "C:" + path : "C:\\Windows\\" + path;
    }
    return lumiro::platform::MapPath(path);
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

template <typename T>
T Fail(DWORD code, T value) {
    SetLastError(code);
    return value;
}

SC_HANDLE AddHandleLocked(OpenHandle handle) {
    const ULONG_PTR value = g_nextHandle;
    g_nextHandle += 2;
    if (!handle.is_manager) ++g_openServices[RecordPath(handle.folder, handle.key)];
    g_handles.emplace(value, std::move(handle));
    return reinterpret_cast<SC_HANDLE>(value);
}

const OpenHandle* FindLocked(SC_HANDLE handle, bool manager) {
    const auto it = g_handles.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == g_handles.end() || it->second.is_manager != manager) return nullptr;
    return &it->second;
}

bool ValidName(const std::wstring& name) {
    return !name.empty() && name.size() <= SERVICE_NAME_LIMIT && name.find_first_of(L"/\\") == std::wstring::npos;
}

bool ValidType(DWORD type) {
    const DWORD base = type & ~0x100u;  // SERVICE_INTERACTIVE_PROCESS may be added to a process service
    return base == SERVICE_KERNEL_DRIVER || base == SERVICE_FILE_SYSTEM_DRIVER || base == SERVICE_WIN32_OWN_PROCESS ||
           base == SERVICE_WIN32_SHARE_PROCESS;
}

// The work of the calls on one service, with the handle checked and both locks held.
// Returns the error code, or ERROR_SUCCESS.
using ServiceStep = DWORD (*)(const std::string& path, Record& record, void* argument);

BOOL WithService(SC_HANDLE service, DWORD needed_access, ServiceStep step, void* argument) {
    std::lock_guard lock(g_lock);
    const OpenHandle* handle = FindLocked(service, false);
    if (handle == nullptr) return Fail(ERROR_INVALID_HANDLE, FALSE);
    if ((handle->access & needed_access) != needed_access) return Fail(ERROR_ACCESS_DENIED, FALSE);
    FolderLock folder_lock(handle->folder);
    if (!folder_lock.Held()) return Fail(ERROR_ACCESS_DENIED, FALSE);
    const std::string path = RecordPath(handle->folder, handle->key);
    std::optional<Record> record = LoadServiceRecord(path);
    if (!record) return Fail(ERROR_SERVICE_DOES_NOT_EXIST, FALSE);
    const DWORD error = step(path, *record, argument);
    if (error != ERROR_SUCCESS) return Fail(error, FALSE);
    return TRUE;
}

DWORD StartStep(const std::string& path, Record& r, void*) {
    if (!r.marked_by.empty()) return ERROR_SERVICE_MARKED_FOR_DELETE;
    if (r.start_type == SERVICE_DISABLED) return ERROR_SERVICE_DISABLED;
    if (CurrentState(r) != SERVICE_STOPPED) return ERROR_SERVICE_ALREADY_RUNNING;
    // Only drivers can run here: there is no process to start for a Windows service program.
    if (r.type != SERVICE_KERNEL_DRIVER && r.type != SERVICE_FILE_SYSTEM_DRIVER) return ERROR_NOT_SUPPORTED;
    if (!IsRegularFile(DriverFile(r.binary_path))) return ERROR_FILE_NOT_FOUND;
    if (!CaptureAvailable()) return ERROR_ACCESS_DENIED;
    r.state = SERVICE_START_PENDING;
    r.running_at = g_startDelay == INFINITE ? NEVER : NowMs() + g_startDelay;
    return SaveServiceRecord(path, r) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

DWORD StopStep(const std::string& path, Record& r, void* status) {
    if (CurrentState(r) == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
    r.state = SERVICE_STOPPED;
    r.running_at = 0;
    if (!SaveServiceRecord(path, r)) return ERROR_ACCESS_DENIED;
    FillStatus(r, static_cast<LPSERVICE_STATUS>(status));
    return ERROR_SUCCESS;
}

DWORD InterrogateStep(const std::string&, Record& r, void* status) {
    if (CurrentState(r) == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
    FillStatus(r, static_cast<LPSERVICE_STATUS>(status));
    return ERROR_SUCCESS;
}

DWORD DeleteStep(const std::string& path, Record& r, void*) {
    if (!r.marked_by.empty()) return ERROR_SERVICE_MARKED_FOR_DELETE;
    r.marked_by = ProcessIdentity();
    if (r.marked_by.empty()) return ERROR_ACCESS_DENIED;
    return SaveServiceRecord(path, r) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

DWORD QueryStep(const std::string&, Record& r, void* status) {
    FillStatus(r, static_cast<LPSERVICE_STATUS>(status));
    return ERROR_SUCCESS;
}

// After the last handle of this process to a service closes: a service this process marked for
// deletion goes once it is stopped.
void FinishDeletionLocked(const std::string& folder, const std::string& key) {
    FolderLock folder_lock(folder);
    if (!folder_lock.Held()) return;
    const std::string path = RecordPath(folder, key);
    const std::optional<Record> record = LoadServiceRecord(path);
    if (record && !record->marked_by.empty() && record->marked_by == ProcessIdentity() &&
        CurrentState(*record) == SERVICE_STOPPED)
        ::unlink(path.c_str());
}

}  // namespace

namespace lumiro::platform {

DWORD SetDriverStartDelayForTesting(DWORD milliseconds) {
    std::lock_guard lock(g_lock);
    const DWORD former = g_startDelay;
    g_startDelay = milliseconds;
    return former;
}

}  // namespace lumiro::platform

SC_HANDLE OpenSCManagerW(LPCWSTR machine, LPCWSTR database, DWORD desired_access) {
    if (machine != nullptr && *machine != L'\0') return Fail(ERROR_NOT_SUPPORTED, SC_HANDLE{});
    if (database != nullptr && std::wstring(database) != L"ServicesActive")
        return Fail(ERROR_DATABASE_DOES_NOT_EXIST, SC_HANDLE{});
    const std::optional<std::string> folder = DatabaseFolder();
    if (!folder) return Fail(ERROR_ACCESS_DENIED, SC_HANDLE{});
    std::lock_guard lock(g_lock);
    return AddHandleLocked(OpenHandle{true, *folder, {}, desired_access});
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD desired_access) {
    if (name == nullptr) return Fail(ERROR_INVALID_PARAMETER, SC_HANDLE{});
    if (!ValidName(name)) return Fail(ERROR_INVALID_NAME, SC_HANDLE{});
    std::lock_guard lock(g_lock);
    const OpenHandle* m = FindLocked(manager, true);
    if (m == nullptr) return Fail(ERROR_INVALID_HANDLE, SC_HANDLE{});
    const std::string folder = m->folder;
    const std::string key = ServiceRecordName(lumiro::platform::WideToUtf8(name));
    FolderLock folder_lock(folder);
    if (!folder_lock.Held()) return Fail(ERROR_ACCESS_DENIED, SC_HANDLE{});
    if (!LoadServiceRecord(RecordPath(folder, key))) return Fail(ERROR_SERVICE_DOES_NOT_EXIST, SC_HANDLE{});
    return AddHandleLocked(OpenHandle{false, folder, key, desired_access});
}

SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR name, LPCWSTR display_name, DWORD desired_access,
                         DWORD service_type, DWORD start_type, DWORD error_control, LPCWSTR binary_path, LPCWSTR,
                         LPDWORD tag_id, LPCWSTR, LPCWSTR, LPCWSTR) {
    if (name == nullptr || binary_path == nullptr || *binary_path == L'\0') return Fail(ERROR_INVALID_PARAMETER, SC_HANDLE{});
    if (!ValidName(name)) return Fail(ERROR_INVALID_NAME, SC_HANDLE{});
    if (!ValidType(service_type) || start_type > SERVICE_DISABLED || error_control > SERVICE_ERROR_CRITICAL)
        return Fail(ERROR_INVALID_PARAMETER, SC_HANDLE{});
    Record record;
    record.name = lumiro::platform::WideToUtf8(name);
    record.display_name = lumiro::platform::WideToUtf8(display_name != nullptr ? display_name : name);
    record.binary_path = lumiro::platform::WideToUtf8(binary_path);
    if (record.display_name.size() > lumiro::platform::SERVICE_RECORD_TEXT_LIMIT || record.binary_path.size() > lumiro::platform::SERVICE_RECORD_TEXT_LIMIT)
        return Fail(ERROR_INVALID_PARAMETER, SC_HANDLE{});
    record.type = service_type;
    record.start_type = start_type;
    record.error_control = error_control;

    std::lock_guard lock(g_lock);
    const OpenHandle* m = FindLocked(manager, true);
    if (m == nullptr) return Fail(ERROR_INVALID_HANDLE, SC_HANDLE{});
    if ((m->access & SC_MANAGER_CREATE_SERVICE) == 0) return Fail(ERROR_ACCESS_DENIED, SC_HANDLE{});
    const std::string folder = m->folder;
    const std::string key = ServiceRecordName(record.name);
    FolderLock folder_lock(folder);
    if (!folder_lock.Held()) return Fail(ERROR_ACCESS_DENIED, SC_HANDLE{});
    if (const std::optional<Record> existing = LoadServiceRecord(RecordPath(folder, key))) {
        return Fail(existing->marked_by.empty() ? ERROR_SERVICE_EXISTS : ERROR_SERVICE_MARKED_FOR_DELETE, SC_HANDLE{});
    }
    if (!SaveServiceRecord(RecordPath(folder, key), record)) return Fail(ERROR_ACCESS_DENIED, SC_HANDLE{});
    if (tag_id != nullptr) *tag_id = 0;
    return AddHandleLocked(OpenHandle{false, folder, key, desired_access});
}

BOOL StartServiceW(SC_HANDLE service, DWORD, LPCWSTR*) { return WithService(service, SERVICE_START, StartStep, nullptr); }

BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status) {
    if (status == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    switch (control) {
    case SERVICE_CONTROL_STOP: return WithService(service, SERVICE_STOP, StopStep, status);
    case SERVICE_CONTROL_INTERROGATE: return WithService(service, SERVICE_INTERROGATE, InterrogateStep, status);
    default: return Fail(ERROR_INVALID_SERVICE_CONTROL, FALSE);
    }
}

BOOL DeleteService(SC_HANDLE service) { return WithService(service, DELETE, DeleteStep, nullptr); }

BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status) {
    if (status == nullptr) return Fail(ERROR_INVALID_PARAMETER, FALSE);
    return WithService(service, SERVICE_QUERY_STATUS, QueryStep, status);
}

BOOL CloseServiceHandle(SC_HANDLE handle) {
    std::lock_guard lock(g_lock);
    const auto it = g_handles.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == g_handles.end()) return Fail(ERROR_INVALID_HANDLE, FALSE);
    const OpenHandle closed = std::move(it->second);
    g_handles.erase(it);
    if (!closed.is_manager) {
        const std::string path = RecordPath(closed.folder, closed.key);
        if (--g_openServices[path] <= 0) {
            g_openServices.erase(path);
            FinishDeletionLocked(closed.folder, closed.key);
        }
    }
    return TRUE;
}
