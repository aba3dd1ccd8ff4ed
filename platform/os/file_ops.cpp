// The Windows directory, file attributes and file copies over mapped paths.
#include "platform/os/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace {

// The directory GetWindowsDirectoryW reports: 10 characters without its NUL.
constexpr wchar_t WINDOWS_DIRECTORY[] = L"C:\\Windows";
constexpr std::size_t COPY_CHUNK = 64 * 1024;

// Errno values a file call here can give map to the nearest Win32 code; any other gives
// ERROR_GEN_FAILURE.
DWORD ErrorFromErrno(int error) {
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_GEN_FAILURE;
    }
}

BOOL FailWith(DWORD code) {
    SetLastError(code);
    return FALSE;
}

// A folder above the path is missing (Windows says "path not found") or only the file is.
DWORD MissingError(const std::string& native) {
    // Example: for /a/b/c the parent /a/b is checked; if it is a folder, only the file is missing
    // (ERROR_FILE_NOT_FOUND), else ERROR_PATH_NOT_FOUND. A path with no folder part, an empty one
    // included, or right under / gives ERROR_FILE_NOT_FOUND.
    const std::string::size_type slash = native.rfind('/');
    if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
    struct stat st {};
    const std::string parent = native.substr(0, slash);
    return (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
}

std::string Native(LPCWSTR path) { return lumiro::platform::MapPath(lumiro::platform::WideToUtf8(path)); }

// A descriptor that closes itself.
class Fd {
public:
    explicit Fd(int fd) : m_nFd(fd) {}
    ~Fd() {
        if (m_nFd >= 0) ::close(m_nFd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return m_nFd; }
    // Closes now and reports whether the close succeeded (a delayed write error shows here).
    bool Close() {
        // The descriptor is set to -1 first, so the destructor does not close it a second time.
        const int fd = m_nFd;
        m_nFd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_nFd;
};

// Copies from the current position to end of file, 64 KiB per read; an interrupted read or write
// is retried, and a short write goes on with what is left.
bool CopyBytes(int from, int to) {
    std::string chunk(COPY_CHUNK, '\0');
    for (;;) {
        const ssize_t got = ::read(from, chunk.data(), chunk.size());
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::write(to, chunk.data() + done, static_cast<std::size_t>(got - done));
            if (put < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            done += put;
        }
    }
}

// The destination's folder, opened so that every later step names the file relative to it: below
// the state root the folders are walked down without following a link (one planted there cannot
// send a root process's copy elsewhere); other paths are opened as they are.
struct Destination {
    int folder = -1;
    std::string name;
    ~Destination() {
        if (folder >= 0) ::close(folder);
    }
};

bool OpenDestination(const std::string& dest, bool in_state_tree, Destination* out) {
    if (in_state_tree) {
        const std::string relative = lumiro::platform::StateRelativePath(dest);
        if (relative.empty()) {
            errno = EINVAL;
            return false;
        }
        out->folder = lumiro::platform::OpenStateParent(relative, lumiro::platform::StateFolders::Create, &out->name);
        return out->folder >= 0;
    }
    const std::string::size_type slash = dest.rfind('/');
    // Example: /x splits into folder / and name x, a/b into a and b, a bare name into . and that
    // name; O_DIRECTORY makes the open fail unless the folder part is a folder.
    const std::string folder = slash == std::string::npos ? std::string(".") : dest.substr(0, slash == 0 ? 1 : slash);
    out->name = slash == std::string::npos ? dest : dest.substr(slash + 1);
    out->folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return out->folder >= 0;
}

// A fresh temporary file beside the destination, never through a link.
int CreateTemporary(const Destination& dest, std::string* temp) {
    // The counter is shared by all threads, so copies in this process try different names
    // (.name.copy-PID-N). After 100 names already taken the call gives up with EEXIST; any other
    // error ends it at once.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *temp = "." + dest.name + ".copy-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::openat(dest.folder, temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Moves the finished temporary file onto the destination. Without replacing, link() refuses an
// existing destination atomically, so two copies racing for one name never overwrite each other.
bool PlaceFile(const Destination& dest, const std::string& temp, bool replace) {
    // rename replaces an existing destination in one step, so a reader sees the old file or the
    // whole new one. Once the link is made, a failure to remove the temporary name is not
    // reported.
    if (replace) return ::renameat(dest.folder, temp.c_str(), dest.folder, dest.name.c_str()) == 0;
    if (::linkat(dest.folder, temp.c_str(), dest.folder, dest.name.c_str(), 0) != 0) return false;
    ::unlinkat(dest.folder, temp.c_str(), 0);
    return true;
}

}  // namespace

UINT GetWindowsDirectoryW(LPWSTR buffer, UINT size) {
    constexpr UINT length = static_cast<UINT>(std::size(WINDOWS_DIRECTORY) - 1);
    // Example: a size of 10 cannot hold the 10 characters and the NUL, so 11 is returned; a size
    // of 11 takes all 11 and 10 is returned.
    if (buffer == nullptr || size <= length) return length + 1;
    for (UINT i = 0; i <= length; ++i) buffer[i] = WINDOWS_DIRECTORY[i];
    return length;
}

DWORD GetFileAttributesW(LPCWSTR path) {
    if (path == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_FILE_ATTRIBUTES;
    }
    const std::string native = Native(path);
    struct stat st {};
    // stat follows links, so a link to a folder reports a folder. An empty mapped path reaches
    // MissingError and gives ERROR_FILE_NOT_FOUND.
    if (native.empty() || ::stat(native.c_str(), &st) != 0) {
        SetLastError(native.empty() || errno == ENOENT ? MissingError(native) : ErrorFromErrno(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(st.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return (st.st_mode & 0222) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
}

BOOL CopyFileW(LPCWSTR from, LPCWSTR to, BOOL fail_if_exists) {
    if (from == nullptr || to == nullptr || *from == L'\0' || *to == L'\0') return FailWith(ERROR_INVALID_PARAMETER);
    const std::string source = Native(from);
    const std::string dest_input = lumiro::platform::WideToUtf8(to);
    // MapPath changing the text shows that the destination lies in the drive tree, the only case
    // in which missing folders are created and links are not followed.
    const std::string dest = lumiro::platform::MapPath(dest_input);

    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.Get() < 0) return FailWith(errno == ENOENT ? MissingError(source) : ErrorFromErrno(errno));
    struct stat src {};
    // The checks use the opened descriptor, so the file checked is the file read even if the name
    // changes meanwhile.
    if (::fstat(in.Get(), &src) != 0) return FailWith(ErrorFromErrno(errno));
    if (!S_ISREG(src.st_mode)) return FailWith(ERROR_ACCESS_DENIED);

    Destination target;
    if (!OpenDestination(dest, dest != dest_input, &target)) {
        return FailWith(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));
    }
    struct stat existing {};
    // A link at the destination name is looked at itself, not followed. This early check only
    // picks the Win32 error; the final link step still refuses a destination made in between.
    if (::fstatat(target.folder, target.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(existing.st_mode)) return FailWith(ERROR_ACCESS_DENIED);
        if (fail_if_exists) return FailWith(ERROR_FILE_EXISTS);
    }

    std::string temp;
    Fd out(CreateTemporary(target, &temp));
    if (out.Get() < 0) return FailWith(errno == ENOENT ? ERROR_PATH_NOT_FOUND : ErrorFromErrno(errno));

    // The temporary file starts at 0600 and takes the source's bits only after its bytes are
    // written; the 0777 mask drops set-id and sticky bits.
    bool ok = CopyBytes(in.Get(), out.Get()) && ::fchmod(out.Get(), src.st_mode & 0777) == 0;
    int error = ok ? 0 : errno;
    // The close is checked because a delayed write error can show there; the first error seen is
    // the one reported.
    if (!out.Close() && ok) {
        ok = false;
        error = errno;
    }
    if (ok && !PlaceFile(target, temp, fail_if_exists == FALSE)) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlinkat(target.folder, temp.c_str(), 0);
        return FailWith(ErrorFromErrno(error));
    }
    return TRUE;
}
