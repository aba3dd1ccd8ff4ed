// State root lookup, drive-letter path mapping, and folder creation that follows no planted links.
#include "platform/os/paths.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/os/test_settings.h"

namespace lumiro::platform {
namespace {

// Root's state root is fixed rather than taken from HOME or XDG_STATE_HOME, so root's environment
// cannot move it; only the LUMIRO_STATE_DIR test setting in StateRoot comes before it.
constexpr const char ROOT_STATE_ROOT[] = "/var/lib/lumiro-wizard";
constexpr const char STATE_SUFFIX[] = "/.local/state/lumiro-wizard";
// Debian's home of users without one: it does not exist, so nothing is ever created there.
constexpr const char NO_HOME[] = "/nonexistent";

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

// Order: HOME when it is absolute (a relative or unset HOME is ignored), then the password
// database entry for the effective uid, then NO_HOME.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); IsAbsolute(home)) return home;
    // If the entry does not fit this buffer, getpwuid_r fails with ERANGE and the result falls
    // through to NO_HOME.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        IsAbsolute(found->pw_dir))
        return found->pw_dir;
    return NO_HOME;
}

// Splits on '/' only, dropping empty and "." segments but keeping "..", which callers refuse
// themselves; "a//./b/" gives {"a", "b"}.
std::vector<std::string_view> Segments(std::string_view path) {
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    // The <= bound lets the text after the last slash be read as a segment; for "a/" start reaches
    // 2, yields an empty segment, then passes the end.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (!segment.empty() && segment != ".") segments.push_back(segment);
        start = end + 1;
    }
    return segments;
}

// The segments of a drive path after the drive, with "." dropped and ".." clamped at the root.
std::vector<std::string_view> DriveSegments(std::string_view rest) {
    std::vector<std::string_view> segments;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = rest.size();
        const std::string_view segment = rest.substr(start, end - start);
        // Clamping: rest "\a\..\..\b" yields {"b"}, because the second ".." finds the list already
        // empty.
        if (segment == "..") {
            if (!segments.empty()) segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    return segments;
}

constexpr mode_t PRIVATE_FOLDER_MODE = 0700;
constexpr mode_t GROUP_AND_OTHER_BITS = 0077;

}  // namespace

int OpenStateRootFolder(StateFolders folders, std::string* why) {
    std::string ignored;
    // Pointing why at a local string lets every failure below assign it without a null check.
    if (why == nullptr) why = &ignored;
    const std::string root = StateRoot();
    if (!IsAbsolute(root.c_str())) {
        *why = "the state folder '" + root + "' is not an absolute path";
        errno = EINVAL;
        return -1;
    }
    // O_NOFOLLOW: the folder itself may not be a link (folders above it may: /var/lib often is).
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // Only a missing folder is created; any other open error falls through to the checks below.
    if (fd < 0 && errno == ENOENT && folders == StateFolders::Create) {
        // Its parents are made the ordinary way (~/.local/state); the state folder itself owner-only.
        std::error_code ec;
        const std::filesystem::path parent = std::filesystem::path(root).parent_path();
        // Errors are ignored here: if a parent is still missing, the mkdir below fails and reports
        // it.
        if (!parent.empty()) std::filesystem::create_directories(parent, ec);
        // EEXIST is accepted because another process may make the folder between the open and the
        // mkdir; the reopen with O_NOFOLLOW still refuses a link put there.
        if (::mkdir(root.c_str(), PRIVATE_FOLDER_MODE) != 0 && errno != EEXIST) {
            *why = "the state folder '" + root + "' cannot be made: " + std::strerror(errno);
            return -1;
        }
        fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (fd < 0) {
        // errno is saved before lstat and strerror can overwrite it.
        const int error = errno;
        struct stat st {};
        // With O_NOFOLLOW a link makes open fail, so lstat is used to tell the person that a link
        // is the cause.
        if (::lstat(root.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            *why = "the state folder '" + root + "' is a symbolic link; it must be a real folder";
        else if (error == ENOTDIR)
            *why = "the state folder '" + root + "' is not a folder";
        else
            *why = "the state folder '" + root + "' cannot be opened: " + std::strerror(error);
        errno = error == ELOOP ? ELOOP : error;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
        *why = "the state folder '" + root + "' belongs to another user (uid " + std::to_string(st.st_uid) +
               "); it must be this user's own";
        ::close(fd);
        errno = EACCES;
        return -1;
    }
    // Whatever the umask made it, or whoever loosened it: ours alone.
    if ((st.st_mode & (GROUP_AND_OTHER_BITS | S_IRWXU)) != PRIVATE_FOLDER_MODE && ::fchmod(fd, PRIVATE_FOLDER_MODE) != 0) {
        const int error = errno;
        *why = "the state folder '" + root + "' cannot be made private: " + std::strerror(error);
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool PrepareStateRoot(std::string* why) {
    const int fd = OpenStateRootFolder(StateFolders::Create, why);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Precedence: test setting, then root's fixed folder, then XDG_STATE_HOME, then the home folder.
std::string StateRoot() {
    if (const char* dir = TestSetting("LUMIRO_STATE_DIR"); dir != nullptr) return dir;
    if (::geteuid() == 0) return ROOT_STATE_ROOT;
    // XDG base directory rules: a relative value is ignored.
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); IsAbsolute(xdg)) return std::string(xdg) + "/lumiro-wizard";
    return HomeFolder() + STATE_SUFFIX;
}

std::string MapPath(const std::string& path) {
    // Only a letter followed by ':' counts as a drive, so "1:x" or "C" alone passes through
    // unchanged.
    const bool has_drive = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    if (!has_drive) return path;
    std::string mapped = StateRoot() + "/drive_";
    mapped += static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    const std::string_view rest = std::string_view(path).substr(2);
    const std::vector<std::string_view> segments = DriveSegments(rest);
    for (const std::string_view segment : segments) {
        mapped += '/';
        mapped += segment;
    }
    // "C:" and "C:\" name the drive's root folder; a trailing slash says a folder is meant.
    const bool folder = segments.empty() || rest.back() == '/' || rest.back() == '\\';
    if (folder) mapped += '/';
    return mapped;
}

std::string StateRelativePath(const std::string& native_path) {
    const std::string root = StateRoot();
    // Requiring '/' right after the prefix rejects siblings: with root "/s", "/s2/x" fails at its
    // '2'. A path equal to the root fails the size test.
    if (root.empty() || native_path.size() <= root.size() || native_path.compare(0, root.size(), root) != 0 ||
        native_path[root.size()] != '/')
        return {};
    std::string relative;
    for (const std::string_view segment : Segments(std::string_view(native_path).substr(root.size() + 1))) {
        // A ".." anywhere rejects the whole path rather than being resolved as text.
        if (segment == "..") return {};
        if (!relative.empty()) relative += '/';
        relative += segment;
    }
    return relative;
}

int OpenStateParent(const std::string& relative, StateFolders folders, std::string* leaf) {
    const std::vector<std::string_view> segments = Segments(relative);
    if (segments.empty()) {
        errno = EINVAL;
        return -1;
    }
    // If the root fails its checks, fd is -1, the loop is skipped and the root's errno is
    // returned.
    int fd = OpenStateRootFolder(folders, nullptr);
    // Every segment except the last is walked; the last one is handed back as the leaf.
    for (std::size_t i = 0; fd >= 0 && i + 1 < segments.size(); ++i) {
        const std::string name(segments[i]);
        if (name == "..") {
            ::close(fd);
            errno = EINVAL;
            return -1;
        }
        int next = ::openat(fd, name.c_str(), O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && folders == StateFolders::Create) {
            if (::mkdirat(fd, name.c_str(), 0700) == 0 || errno == EEXIST)
                next = ::openat(fd, name.c_str(), O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        // close may change errno, so errno is saved first; when next is -1, it leaves the loop
        // carrying the openat or mkdirat failure.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        fd = next;
    }
    if (fd >= 0 && leaf != nullptr) *leaf = std::string(segments.back());
    return fd;
}

bool EnsureParentFolders(const std::string& native_path) {
    const std::filesystem::path parent = std::filesystem::path(native_path).parent_path();
    // A bare file name has no parent, so there is nothing to create.
    if (parent.empty()) return true;
    // Paths below the state root take the link-refusing walk, which makes all but the last
    // segment; other paths use create_directories.
    if (const std::string relative = StateRelativePath(native_path); !relative.empty()) {
        const int folder = OpenStateParent(relative, StateFolders::Create, nullptr);
        if (folder < 0) return false;
        ::close(folder);
        return true;
    }
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    return !ec;
}

}  // namespace lumiro::platform
