// The program's file (/proc/self/exe) and the current folder.
#include "platform/os/program_folder.h"

#include <unistd.h>

#include <climits>
#include <cwchar>
#include <string>

#include "platform/os/text.h"

namespace {

std::string ProgramPath() {
    char path[PATH_MAX] = {};
    // readlink adds no terminator, so one byte is held back and the returned length bounds the
    // text. The result is empty when the link cannot be read.
    const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

}  // namespace

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
    if (module != nullptr || buffer == nullptr || size == 0) return 0;
    const std::wstring path = lumiro::platform::Utf8ToWide(ProgramPath());
    if (path.empty()) return 0;
    // A path that does not fit with its terminator is cut: with size 10 and a 12-character path, 9
    // characters and a null are written and 10 is returned.
    if (path.size() >= size) {
        std::wmemcpy(buffer, path.c_str(), size - 1);
        buffer[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::wmemcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

BOOL SetCurrentDirectoryW(LPCWSTR path) {
    if (path == nullptr) return FALSE;
    return chdir(lumiro::platform::WideToUtf8(path).c_str()) == 0 ? TRUE : FALSE;
}

namespace lumiro::platform {

bool EnterProgramFolder() {
    const std::string path = ProgramPath();
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    // "/opt/app/tool" enters "/opt/app", while "/tool" has its slash at 0 and enters "/".
    return chdir(path.substr(0, slash == 0 ? 1 : slash).c_str()) == 0;
}

}  // namespace lumiro::platform
