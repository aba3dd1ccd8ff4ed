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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace {

constexpr std::size_t SERVICE_NAME_LIMIT = 256;     // characters, as on Windows
constexpr std::size_t RECORD_TEXT_LIMIT = 4096;     // bytes of one text field in a record
constexpr std::size_t RECORD_FILE_LIMIT = 5 * RECORD_TEXT_LIMIT;
constexpr std::uint64_t NEVER = UINT64_MAX;         // a pending start that never finishes

// One registered service as its record file holds it.
struct Record {
    std::string name;          // UTF-8, as created
    std::string display_name;  // UTF-8
    DWORD type = 0;
    DWORD start_type = 0;
    DWORD error_control = 0;
    std::string binary_path;   // UTF-8, as registered
    DWORD state = SERVICE_STOPPED;
    std::uint64_t running_at = 0;  // boot-clock milliseconds at which a START_PENDING start is done
    std::string marked_by;         // identity of the process that deleted it; empty when not marked
};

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

std::uint64_t NowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_BOOTTIME, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

// A process is named by its pid and its start time, so that a reused pid is not taken for it.
std::string ProcessIdentity(const std::string& pid) {
    FILE* file = std::fopen(("/proc/" + pid + "/stat").c_str(), "re");
    if (file == nullptr) return {};
    char buffer[1024];
    const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    buffer[got] = '\0';
    const char* p = std::strrchr(buffer, ')');  // the command name may hold spaces and parentheses
    if (p == nullptr) return {};
    // Fields after the name: state is field 3, the start time field 22.
    for (int field = 2; field < 22 && p != nullptr; ++field) p = std::strchr(p + 1, ' ');
    if (p == nullptr) return {};
    return pid + ":" + std::string(p + 1, std::strcspn(p + 1, " "));
}

std::string SelfIdentity() { return ProcessIdentity(std::to_string(::getpid())); }

bool MarkerAlive(const std::string& marker) {
    const std::string::size_type colon = marker.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string pid = marker.substr(0, colon);
    if (pid.find_first_not_of("0123456789") != std::string::npos) return false;
    return ProcessIdentity(pid) == marker;
}

// The record file's name: the service name folded to lower case, other bytes escaped.
std::string DiskName(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_' || b == '-') {
            out += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", b);
            out += escaped;
        }
    }
    return out;
}

// ---- record files ---------------------------------------------------------------------------
// One "key=value" line per field; in values, control bytes and "%" are written as %XX.

std::string EscapeValue(const std::string& value) {
    std::string out;
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b == '%') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::optional<std::string> UnescapeValue(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 2;
    }
    if (out.size() > RECORD_TEXT_LIMIT) return std::nullopt;
    return out;
}

std::optional<std::uint64_t> ParseNumber(const std::string& text) {
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0) return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

std::optional<DWORD> ParseSmall(const std::string& text, DWORD limit) {
    const std::optional<std::uint64_t> value = ParseNumber(text);
    if (!value || *value > limit) return std::nullopt;
    return static_cast<DWORD>(*value);
}

std::string Serialise(const Record& r) {
    std::string out;
    out += "name=" + EscapeValue(r.name) + "\n";
    out += "display=" + EscapeValue(r.display_name) + "\n";
    out += "type=" + std::to_string(r.type) + "\n";
    out += "start=" + std::to_string(r.start_type) + "\n";
    out += "error=" + std::to_string(r.error_control) + "\n";
    out += "binary=" + EscapeValue(r.binary_path) + "\n";
    out += "state=" + std::to_string(r.state) + "\n";
    out += "running_at=" + std::to_string(r.running_at) + "\n";
    out += "marked_by=" + EscapeValue(r.marked_by) + "\n";
    return out;
}

// A record file is checked like any input: a file that does not parse completely is no service.
std::optional<Record> Parse(const std::string& text) {
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || !fields.emplace(line.substr(0, eq), line.substr(eq + 1)).second) return std::nullopt;
    }
    static const char* const keys[] = {"name",  "display", "type",       "start",    "error",
                                       "binary", "state",   "running_at", "marked_by"};
    if (fields.size() != std::size(keys)) return std::nullopt;
    for (const char* key : keys) {
        if (fields.count(key) == 0) return std::nullopt;
    }
    auto field = [&fields](const char* key) -> const std::string& { return fields.at(key); };
    const std::optional<std::string> name = UnescapeValue(field("name"));
    const std::optional<std::string> display = UnescapeValue(field("display"));
    const std::optional<std::string> binary = UnescapeValue(field("binary"));
    const std::optional<std::string> marked_by = UnescapeValue(field("marked_by"));
    const std::optional<DWORD> type = ParseSmall(field("type"), 0x1FF);
    const std::optional<DWORD> start_type = ParseSmall(field("start"), SERVICE_DISABLED);
    const std::optional<DWORD> error_control = ParseSmall(field("error"), SERVICE_ERROR_CRITICAL);
    const std::optional<DWORD> state = ParseSmall(field("state"), SERVICE_RUNNING);
    const std::optional<std::uint64_t> running_at = ParseNumber(field("running_at"));
    if (!name || name->empty() || !display || !binary || !marked_by || !type || !start_type || !error_control ||
        !state || !running_at)
        return std::nullopt;
    Record r;
    r.name = *name;
    r.display_name = *display;
    r.type = *type;
    r.start_type = *start_type;
    r.error_control = *error_control;
    r.binary_path = *binary;
    // A stop that was under way when its process ended has finished.
    r.state = *state == SERVICE_RUNNING || *state == SERVICE_START_PENDING ? *state : SERVICE_STOPPED;
    r.running_at = *running_at;
    r.marked_by = *marked_by;
    return r;
}

std::string RecordPath(const std::string& folder, const std::string& key) { return folder + "/" + key; }

// Reads a record; a deletion left unfinished by a process that has ended is finished here.
std::optional<Record> Load(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        static_cast<std::uint64_t>(st.st_size) <= RECORD_FILE_LIMIT) {
        text.resize(static_cast<std::size_t>(st.st_size));
        const ssize_t got = ::read(fd, text.data(), text.size());
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    ::close(fd);
    std::optional<Record> record = Parse(text);
    if (record && !record->marked_by.empty() && record->marked_by != SelfIdentity() && !MarkerAlive(record->marked_by)) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    return record;
}

bool Save(const std::string& path, const Record& record) {
    const std::string::size_type slash = path.rfind('/');
    std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created 0600: owner only
    if (fd < 0) return false;
    const std::string text = Serialise(record);
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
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
std::optional<std::string> DatabaseFolder() {
    const std::string root = lumiro::platform::StateRoot();
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    const std::string folder = root + "/services";
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return std::nullopt;
    if (::access(folder.c_str(), W_OK | X_OK) != 0) return std::nullopt;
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
    std::optional<Record> record = Load(path);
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
    return Save(path, r) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

DWORD StopStep(const std::string& path, Record& r, void* status) {
    if (CurrentState(r) == SERVICE_STOPPED) return ERROR_SERVICE_NOT_ACTIVE;
    r.state = SERVICE_STOPPED;
    r.running_at = 0;
    if (!Save(path, r)) return ERROR_ACCESS_DENIED;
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
    r.marked_by = SelfIdentity();
    if (r.marked_by.empty()) return ERROR_ACCESS_DENIED;
    return Save(path, r) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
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
    const std::optional<Record> record = Load(path);
    if (record && !record->marked_by.empty() && record->marked_by == SelfIdentity() &&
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
    const std::string key = DiskName(lumiro::platform::WideToUtf8(name));
    FolderLock folder_lock(folder);
    if (!folder_lock.Held()) return Fail(ERROR_ACCESS_DENIED, SC_HANDLE{});
    if (!Load(RecordPath(folder, key))) return Fail(ERROR_SERVICE_DOES_NOT_EXIST, SC_HANDLE{});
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
    if (record.display_name.size() > RECORD_TEXT_LIMIT || record.binary_path.size() > RECORD_TEXT_LIMIT)
        return Fail(ERROR_INVALID_PARAMETER, SC_HANDLE{});
    record.type = service_type;
    record.start_type = start_type;
    record.error_control = error_control;

    std::lock_guard lock(g_lock);
    const OpenHandle* m = FindLocked(manager, true);
    if (m == nullptr) return Fail(ERROR_INVALID_HANDLE, SC_HANDLE{});
    if ((m->access & SC_MANAGER_CREATE_SERVICE) == 0) return Fail(ERROR_ACCESS_DENIED, SC_HANDLE{});
    const std::string folder = m->folder;
    const std::string key = DiskName(record.name);
    FolderLock folder_lock(folder);
    if (!folder_lock.Held()) return Fail(ERROR_ACCESS_DENIED, SC_HANDLE{});
    if (const std::optional<Record> existing = Load(RecordPath(folder, key))) {
        return Fail(existing->marked_by.empty() ? ERROR_SERVICE_EXISTS : ERROR_SERVICE_MARKED_FOR_DELETE, SC_HANDLE{});
    }
    if (!Save(RecordPath(folder, key), record)) return Fail(ERROR_ACCESS_DENIED, SC_HANDLE{});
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
