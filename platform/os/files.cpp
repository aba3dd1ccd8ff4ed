// Mapped fopen-style calls; files below the state root are opened without following planted links.
#include "platform/os/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace lumiro::platform {
namespace {

constexpr mode_t OWNER_ONLY_FILE = 0600;

int Fail(int fd, int error) {
    if (fd >= 0) ::close(fd);
    errno = error;
    return -1;
}

}  // namespace

int OpenFlagsForMode(const char* mode) {
    if (mode == nullptr) return -1;
    int flags = 0;
    switch (mode[0]) {
        case 'r': flags = O_RDONLY; break;
        case 'w': flags = O_WRONLY | O_CREAT | O_TRUNC; break;
        case 'a': flags = O_WRONLY | O_CREAT | O_APPEND; break;
        default: return -1;
    }
    for (const char* m = mode + 1; *m != '\0'; ++m) {
        if (*m == '+') flags = (flags & ~O_ACCMODE) | O_RDWR;
        if (*m == 'x') flags |= O_EXCL;
    }
    return flags | O_CLOEXEC;
}

int OpenStateFile(const std::string& native_path, int open_flags) {
    const std::string relative = StateRelativePath(native_path);
    if (relative.empty() || open_flags < 0) return Fail(-1, EINVAL);
    const bool creates = (open_flags & O_CREAT) != 0;
    std::string leaf;
    const int folder = OpenStateParent(relative, creates ? StateFolders::Create : StateFolders::Existing, &leaf);
    if (folder < 0) return -1;
    // Truncation waits until the file is known to be ours to change; O_NONBLOCK keeps a planted
    // FIFO from blocking the open.
    const bool truncate = (open_flags & O_TRUNC) != 0;
    const int fd = ::openat(folder, leaf.c_str(), (open_flags & ~O_TRUNC) | O_NOFOLLOW | O_NONBLOCK, OWNER_ONLY_FILE);
    const int saved = errno;
    ::close(folder);
    if (fd < 0) return Fail(-1, saved);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return Fail(fd, errno);
    if (!S_ISREG(st.st_mode)) return Fail(fd, EINVAL);
    const bool writes = (open_flags & O_ACCMODE) != O_RDONLY;
    if (writes) {
        // A second name (a hard link planted to a file elsewhere) is not ours to write through, nor
        // is a file someone else owns.
        if (st.st_nlink > 1) return Fail(fd, EMLINK);
        if (st.st_uid != ::geteuid()) return Fail(fd, EACCES);
        // Files an earlier version left readable to everyone become the owner's only.
        if ((st.st_mode & 077) != 0) ::fchmod(fd, OWNER_ONLY_FILE);
    }
    if (truncate && ::ftruncate(fd, 0) != 0) return Fail(fd, errno);
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) return Fail(fd, errno);
    return fd;
}

}  // namespace lumiro::platform

errno_t fopen_s(FILE** file, const char* path, const char* mode) {
    if (file == nullptr) return EINVAL;
    *file = nullptr;
    if (path == nullptr || mode == nullptr) return EINVAL;
    const std::string native = lumiro::platform::MapPath(path);
    if (native == path) {
        *file = std::fopen(native.c_str(), mode);
        return *file != nullptr ? 0 : errno;
    }
    const int flags = lumiro::platform::OpenFlagsForMode(mode);
    if (flags < 0) return EINVAL;
    const int fd = lumiro::platform::OpenStateFile(native, flags);
    if (fd < 0) return errno;
    *file = ::fdopen(fd, mode);
    if (*file == nullptr) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    return 0;
}

FILE* _wfopen(const wchar_t* path, const wchar_t* mode) {
    if (path == nullptr || mode == nullptr) return nullptr;
    FILE* file = nullptr;
    fopen_s(&file, lumiro::platform::WideToUtf8(path).c_str(), lumiro::platform::WideToUtf8(mode).c_str());
    return file;
}
