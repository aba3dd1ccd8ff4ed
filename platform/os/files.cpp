// Mapped fopen-style calls.
#include "platform/os/files.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os/paths.h"
#include "platform/os/text.h"

errno_t fopen_s(FILE** file, const char* path, const char* mode) {
    if (file == nullptr) return EINVAL;
    *file = nullptr;
    if (path == nullptr || mode == nullptr) return EINVAL;
    const std::string native = lumiro::platform::MapPath(path);
    const bool writes = std::strpbrk(mode, "wa+") != nullptr;
    if (writes && native != path) lumiro::platform::EnsureParentFolders(native);
    *file = std::fopen(native.c_str(), mode);
    return *file != nullptr ? 0 : errno;
}

FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    FILE* file = nullptr;
    fopen_s(&file, lumiro::platform::WideToUtf8(path).c_str(), lumiro::platform::WideToUtf8(mode).c_str());
    return file;
}
