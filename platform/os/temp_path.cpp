// The program's private temporary folder under the state root.
#include "platform/os/temp_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "platform/os/file_ops.h"  // ERROR_PATH_NOT_FOUND
#include "platform/os/paths.h"

namespace {

constexpr mode_t PRIVATE_FOLDER_MODE = 0700;
constexpr mode_t GROUP_AND_OTHER_BITS = 0077;

// The folders from the state root down to the temporary folder, as the drive mapping names them.
constexpr const char* TEMP_FOLDER_STEPS[] = {"drive_c", "Temp"};

// Opens folder `name` inside `parent`, making it owner-only when it is missing, without following
// a symbolic link. -1 with errno set.
int OpenOrMakeFolder(int parent, const char* name) {
    if (::mkdirat(parent, name, PRIVATE_FOLDER_MODE) != 0 && errno != EEXIST) return -1;
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The last folder must be this user's own and nobody else's to enter: the installer is written
// and started from it.
bool MakePrivate(int folder) {
    struct stat st {};
    if (::fstat(folder, &st) != 0) return false;
    if (st.st_uid != ::geteuid()) {
        errno = EACCES;
        return false;
    }
    if ((st.st_mode & GROUP_AND_OTHER_BITS) != 0 && ::fchmod(folder, PRIVATE_FOLDER_MODE) != 0) return false;
    return true;
}

}  // namespace

namespace lumiro::platform {

std::string PrivateTempFolder() {
    int folder = lumiro::platform::OpenStateRootFolder(lumiro::platform::StateFolders::Create, nullptr);
    if (folder < 0) return {};
    for (const char* step : TEMP_FOLDER_STEPS) {
        const int next = OpenOrMakeFolder(folder, step);
        const int saved = errno;
        ::close(folder);
        errno = saved;
        if (next < 0) return {};
        folder = next;
    }
    const bool ok = MakePrivate(folder);
    const int saved = errno;
    ::close(folder);
    errno = saved;
    if (!ok) return {};
    return MapPath("C:\\Temp");
}

}  // namespace lumiro::platform

DWORD GetTempPathW(DWORD size, LPWSTR buffer) {
    if (lumiro::platform::PrivateTempFolder().empty()) {
        SetLastError(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ERROR_ACCESS_DENIED);
        return 0;
    }
    constexpr DWORD length = static_cast<DWORD>(std::size(TEMP_FOLDER_PATH) - 1);
    if (buffer == nullptr || size < length + 1) return length + 1;
    for (DWORD i = 0; i <= length; ++i) buffer[i] = TEMP_FOLDER_PATH[i];
    return length;
}
