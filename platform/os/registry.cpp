// The registry store: key folders and value files under the state root, and the values the system owns.
#include "platform/os/registry.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/ip_helper.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace {

namespace fs = std::filesystem;

// A key as a path below a hive, plus the access it was opened with. The table stores these for
// open handles, and Lookup builds one with full access for a bare hive handle.
struct OpenKey {
    std::string hive;                    // "HKEY_LOCAL_MACHINE"
    std::vector<std::wstring> names;     // the key's path below the hive, as given
    REGSAM access = 0;
};

std::mutex g_mutex;
std::map<ULONG_PTR, OpenKey> g_keys;  // guarded by g_mutex: the handle table
// Handle numbers start at 0x1000 and grow by 4. Closing a key removes its entry, but the counter
// is not turned back.
ULONG_PTR g_nextHandle = 0x1000;      // guarded by g_mutex

// Only these three handles are hives; any other value is looked up in the handle table.
const char* HiveName(HKEY key) {
    if (key == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
    if (key == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
    if (key == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
    return nullptr;
}

// Only ASCII letters are folded, so names that differ only in the case of other letters stay
// different keys.
std::wstring FoldCase(std::wstring text) {
    for (wchar_t& c : text) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return text;
}

// One key or value name as it is written on disk.
std::string DiskName(const std::wstring& name) {
    // Each byte of the folded UTF-8 outside the plain set becomes %XX, including % itself, so two
    // different names never share a disk name. "Run.Once" becomes "run%2Eonce", and a name with a
    // slash cannot leave its folder. The 4-byte buffer holds exactly %, two digits and the
    // terminator.
    const std::string utf8 = lumiro::platform::WideToUtf8(FoldCase(name));
    std::string out;
    for (const unsigned char c : utf8) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '{' || c == '}' || c == '-';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

// Splits "A\B\C" into its names; empty names (doubled or outer backslashes) are skipped.
std::vector<std::wstring> SplitPath(LPCWSTR path) {
    std::vector<std::wstring> names;
    // A null path names the base key itself; "\A\\B\" gives A and B.
    if (path == nullptr) return names;
    std::wstring current;
    for (const wchar_t* p = path; *p != L'\0'; ++p) {
        if (*p == L'\\') {
            if (!current.empty()) names.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty()) names.push_back(current);
    return names;
}

fs::path KeyFolder(const OpenKey& key) {
    fs::path folder = fs::path(lumiro::platform::StateRoot()) / "registry" / key.hive;
    for (const std::wstring& name : key.names) folder /= DiskName(name);
    return folder;
}

fs::path ValueFile(const OpenKey& key, LPCWSTR value_name) {
    // DiskName never yields "=", so the prefix keeps value files apart from subkey folders. A null
    // name gives the default value's file "=".
    return KeyFolder(key) / ("=" + DiskName(value_name != nullptr ? value_name : L""));
}

// Resolves a handle (predefined or open) plus a subkey path into the key it names.
std::optional<OpenKey> Resolve(HKEY base, LPCWSTR sub_key) {
    // An open handle's key is copied under the lock before the subkey names are appended, so the
    // result holds even if the handle is closed later. An unknown handle gives nullopt, which
    // callers report as ERROR_INVALID_HANDLE, and callers replace the copied access.
    OpenKey key;
    if (const char* hive = HiveName(base)) {
        key.hive = hive;
    } else {
        std::lock_guard lock(g_mutex);
        const auto it = g_keys.find(reinterpret_cast<ULONG_PTR>(base));
        if (it == g_keys.end()) return std::nullopt;
        key = it->second;
    }
    for (std::wstring& name : SplitPath(sub_key)) key.names.push_back(std::move(name));
    return key;
}

std::optional<OpenKey> Lookup(HKEY handle) {
    // Query and set take no subkey, so a hive handle used directly gets every right.
    if (const char* hive = HiveName(handle)) return OpenKey{hive, {}, KEY_ALL_ACCESS};
    std::lock_guard lock(g_mutex);
    const auto it = g_keys.find(reinterpret_cast<ULONG_PTR>(handle));
    if (it == g_keys.end()) return std::nullopt;
    return it->second;
}

HKEY AddHandle(OpenKey key) {
    std::lock_guard lock(g_mutex);
    const ULONG_PTR handle = g_nextHandle;
    g_nextHandle += 4;
    g_keys.emplace(handle, std::move(key));
    return reinterpret_cast<HKEY>(handle);
}

// The value the system keeps for a network connection: "MediaSubType" 2 for a wireless interface.
std::optional<DWORD> SystemValue(const OpenKey& key, LPCWSTR value_name) {
    // With the five-name prefix, the key must have seven names: index 5 is the interface name,
    // passed with its case as given, and index 6 must be Connection. Anything else, a non-wireless
    // interface included, gives nullopt, and the caller then reads the store.
    static const wchar_t* const prefix[] = {L"system", L"currentcontrolset", L"control", L"network",
                                            L"{4d36e972-e325-11ce-bfc1-08002be10318}"};
    constexpr std::size_t n = std::size(prefix);
    if (key.hive != "HKEY_LOCAL_MACHINE" || key.names.size() != n + 2) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i) {
        if (FoldCase(key.names[i]) != prefix[i]) return std::nullopt;
    }
    if (FoldCase(key.names[n + 1]) != L"connection") return std::nullopt;
    if (value_name == nullptr || FoldCase(value_name) != L"mediasubtype") return std::nullopt;
    if (!lumiro::platform::IsWirelessInterface(lumiro::platform::WideToUtf8(key.names[n]))) return std::nullopt;
    return DWORD{2};
}

// With no data buffer, only the type and size are reported. A buffer smaller than the value gets
// nothing copied, plus ERROR_MORE_DATA and the size needed. lpcbData must be set whenever lpData
// is, which RegQueryValueExW checks.
LONG CopyOut(DWORD type, const std::vector<BYTE>& data, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpType != nullptr) *lpType = type;
    if (lpData == nullptr) {
        if (lpcbData != nullptr) *lpcbData = static_cast<DWORD>(data.size());
        return ERROR_SUCCESS;
    }
    if (*lpcbData < data.size()) {
        *lpcbData = static_cast<DWORD>(data.size());
        return ERROR_MORE_DATA;
    }
    if (!data.empty()) std::memcpy(lpData, data.data(), data.size());
    *lpcbData = static_cast<DWORD>(data.size());
    return ERROR_SUCCESS;
}

// At most this much of a value file is read; the store never writes more than a value's bytes.
constexpr std::size_t MAX_VALUE_FILE_BYTES = 1 << 20;

bool ReadValueFile(const fs::path& file, std::vector<BYTE>& bytes) {
    const int fd = lumiro::platform::OpenStateFile(file.string(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    BYTE buffer[4096];
    ssize_t got = 0;
    // Reading stops at end of file, on an error, or once the bytes gathered reach the limit. Only
    // an error makes the result false, so a value cut at the limit still reads.
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0 && bytes.size() < MAX_VALUE_FILE_BYTES)
        bytes.insert(bytes.end(), buffer, buffer + got);
    ::close(fd);
    return got >= 0;
}

// Written beside and renamed over, so a reader never sees half a value; the folder is reached
// without following links and the file is the owner's only.
bool WriteValueFile(const fs::path& file, const std::vector<BYTE>& contents) {
    // A path outside the state root has no relative form and fails. The temporary name joins the
    // process id and a per-process counter, so concurrent writers do not pick the same file.
    // O_EXCL with O_NOFOLLOW refuses anything already there, a link included.
    const std::string relative = lumiro::platform::StateRelativePath(file.string());
    std::string leaf;
    const int folder = relative.empty() ? -1
                                        : lumiro::platform::OpenStateParent(relative, lumiro::platform::StateFolders::Create, &leaf);
    if (folder < 0) return false;
    static std::atomic<unsigned> serial{0};
    const std::string temporary = leaf + ".new" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
    bool ok = false;
    const int fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        std::size_t done = 0;
        while (done < contents.size()) {
            const ssize_t put = ::write(fd, contents.data() + done, contents.size() - done);
            if (put <= 0) break;
            done += static_cast<std::size_t>(put);
        }
        // close is checked too, since a write error can first show there. On any failure the
        // temporary file is removed and the old value stays as it was.
        ok = ::close(fd) == 0 && done == contents.size();
        ok = ok && ::renameat(folder, temporary.c_str(), folder, leaf.c_str()) == 0;
        if (!ok) ::unlinkat(folder, temporary.c_str(), 0);
    }
    ::close(folder);
    return ok;
}

}  // namespace

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, LPWSTR, DWORD, REGSAM samDesired, const void*,
                     PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::optional<OpenKey> key = Resolve(hKey, lpSubKey);
    if (!key) return ERROR_INVALID_HANDLE;
    const fs::path folder = KeyFolder(*key);
    std::error_code ec;
    // Folders are created only when the key's folder is missing. EnsureParentFolders is given a
    // child path, so the key's own folder counts as a parent.
    const bool existed = fs::is_directory(folder, ec);
    // The key's folders, owner-only and without following a link planted in the state root.
    if (!existed && !lumiro::platform::EnsureParentFolders((folder / "=").string())) return ERROR_ACCESS_DENIED;
    if (lpdwDisposition != nullptr) *lpdwDisposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
    key->access = samDesired;
    *phkResult = AddHandle(std::move(*key));
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    if (phkResult == nullptr) return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::optional<OpenKey> key = Resolve(hKey, lpSubKey);
    if (!key) return ERROR_INVALID_HANDLE;
    std::error_code ec;
    // A hive itself always exists, even before anything was written to it.
    if (!key->names.empty() && !fs::is_directory(KeyFolder(*key), ec)) return ERROR_FILE_NOT_FOUND;
    key->access = samDesired;
    *phkResult = AddHandle(std::move(*key));
    return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    const std::optional<OpenKey> key = Lookup(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    // Checks run handle, then right, then arguments. The system value is tried before the store,
    // so a stored MediaSubType never hides the live wireless answer.
    if ((key->access & KEY_QUERY_VALUE) == 0) return ERROR_ACCESS_DENIED;
    if (lpData != nullptr && lpcbData == nullptr) return ERROR_INVALID_PARAMETER;

    if (const std::optional<DWORD> value = SystemValue(*key, lpValueName)) {
        std::vector<BYTE> data(sizeof(DWORD));
        std::memcpy(data.data(), &*value, sizeof(DWORD));
        return CopyOut(REG_DWORD, data, lpType, lpData, lpcbData);
    }
    std::vector<BYTE> bytes;
    if (!ReadValueFile(ValueFile(*key, lpValueName), bytes)) return ERROR_FILE_NOT_FOUND;
    if (bytes.size() < 4) return ERROR_FILE_NOT_FOUND;  // a torn file reads as no value
    // The first four bytes are the type, low byte first: 04 00 00 00 gives REG_DWORD (4), and the
    // rest is the data.
    const DWORD type = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<DWORD>(bytes[3]) << 24);
    bytes.erase(bytes.begin(), bytes.begin() + 4);
    return CopyOut(type, bytes, lpType, lpData, lpcbData);
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    const std::optional<OpenKey> key = Lookup(hKey);
    if (!key) return ERROR_INVALID_HANDLE;
    if ((key->access & KEY_SET_VALUE) == 0) return ERROR_ACCESS_DENIED;
    if (lpData == nullptr && cbData > 0) return ERROR_INVALID_PARAMETER;
    // The value's type, little-endian, then its bytes.
    std::vector<BYTE> contents(4 + static_cast<std::size_t>(cbData));
    // A REG_DWORD of 1 is written as 04 00 00 00 01 00 00 00. With cbData 0, only the four type
    // bytes are written, which reads back as an empty value.
    for (int i = 0; i < 4; ++i) contents[i] = static_cast<BYTE>(dwType >> (8 * i));
    if (cbData > 0) std::memcpy(contents.data() + 4, lpData, cbData);
    // Any failure to write, including a folder that cannot be made, is reported as
    // ERROR_ACCESS_DENIED.
    return WriteValueFile(ValueFile(*key, lpValueName), contents) ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

LONG RegCloseKey(HKEY hKey) {
    // Closing a hive does nothing and succeeds; an unknown or already closed handle gives
    // ERROR_INVALID_HANDLE.
    if (HiveName(hKey) != nullptr) return ERROR_SUCCESS;
    std::lock_guard lock(g_mutex);
    return g_keys.erase(reinterpret_cast<ULONG_PTR>(hKey)) > 0 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
