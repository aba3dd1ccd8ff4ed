// Named mutexes as flock-held lock files in the runtime folder.
#include "platform/os/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/os/sync.h"
#include "platform/os/text.h"

namespace {

constexpr char RUNTIME_FOLDER_NAME[] = "lumiro-wizard";

// An open named mutex. The creator's descriptor carries the flock; closing it (when the last
// reference to the object goes) releases the name.
class NamedMutex final : public lumiro::platform::KernelObject {
public:
    explicit NamedMutex(int lock_fd) : m_nLockFd(lock_fd) {}
    ~NamedMutex() override {
        if (m_nLockFd >= 0) ::close(m_nLockFd);
    }
    NamedMutex(const NamedMutex&) = delete;
    NamedMutex& operator=(const NamedMutex&) = delete;

private:
    const int m_nLockFd;  // -1 for a handle that opened an existing mutex
};

std::string LockFileName(const std::string& utf8_name) {
    static const char hex[] = "0123456789abcdef";
    std::string name = "mutex-";
    for (const char c : utf8_name) {
        const auto b = static_cast<unsigned char>(c);
        name += hex[b >> 4];
        name += hex[b & 0xF];
    }
    return name;
}

HANDLE Fail(DWORD code) {
    SetLastError(code);
    return nullptr;
}

// XDG_RUNTIME_DIR counts only when it is an absolute path to a real folder of this user's: under
// su or sudo -E it still names the person's own folder, where root must not put its lock files.
bool IsOwnRuntimeDir(const char* xdg) {
    struct stat st {};
    return xdg != nullptr && xdg[0] == '/' && ::lstat(xdg, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

}  // namespace

namespace lumiro::platform {

std::string RuntimeFolder() {
    std::string folder;
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (IsOwnRuntimeDir(xdg)) {
        folder = std::string(xdg) + "/" + RUNTIME_FOLDER_NAME;
    } else if (::geteuid() == 0) {
        folder = std::string("/run/") + RUNTIME_FOLDER_NAME;
    } else {
        folder = "/tmp/" + std::string(RUNTIME_FOLDER_NAME) + "-" + std::to_string(::geteuid());
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    // In a shared place such as /tmp someone else may have made the folder first: use it only when
    // it is a real folder of ours that nobody else can write.
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return {};
    return folder;
}

}  // namespace lumiro::platform

HANDLE CreateMutexW(void*, BOOL, LPCWSTR name) {
    if (name == nullptr) return Fail(ERROR_NOT_SUPPORTED);
    const std::string utf8 = lumiro::platform::WideToUtf8(name);
    if (utf8.size() > lumiro::platform::MUTEX_NAME_LIMIT) return Fail(ERROR_FILENAME_EXCED_RANGE);
    const std::string folder = lumiro::platform::RuntimeFolder();
    if (folder.empty()) return Fail(ERROR_ACCESS_DENIED);

    const std::string path = folder + "/" + LockFileName(utf8);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return Fail(ERROR_ACCESS_DENIED);
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        HANDLE handle = lumiro::platform::RegisterKernelObject(std::make_shared<NamedMutex>(fd));
        SetLastError(ERROR_SUCCESS);
        return handle;
    }
    const int error = errno;
    ::close(fd);
    if (error != EWOULDBLOCK) return Fail(ERROR_ACCESS_DENIED);
    HANDLE handle = lumiro::platform::RegisterKernelObject(std::make_shared<NamedMutex>(-1));
    SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
}
