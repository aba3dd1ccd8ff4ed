// Output files opened so that a planted link or someone else's file is never written through.
#include "platform/os/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace lumiro::platform {
namespace {

constexpr mode_t WRITABLE_BY_OTHERS = S_IWGRP | S_IWOTH;

int CloseAndFail(int fd) {
    ::close(fd);
    return -1;
}

}  // namespace

int OpenOwnFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & WRITABLE_BY_OTHERS) != 0)
        return CloseAndFail(fd);
    return fd;
}

int CreateFreshFile(int folder, const std::string& name, mode_t mode) {
    if (name.empty() || name.find('/') != std::string::npos) return -1;
    if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) return -1;
    return ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int OpenOwnAppendFile(int folder, const std::string& name, mode_t mode) {
    if (name.empty()) return -1;
    // O_NONBLOCK: a FIFO planted under the name must not hang the writer; it is refused below.
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1)
        return CloseAndFail(fd);
    return fd;
}

}  // namespace lumiro::platform
