// ShellExecuteW "open": program files recognised by their first bytes and started through the
// descriptor they were checked on, with a clean environment.
#include "platform/os/shell_execute.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/paths.h"
#include "platform/os/shell_print.h"  // rundll32
#include "platform/os/text.h"

// Carries out ShellExecuteW. rundll32 goes to the printer user interface. For "open", the file's
// path is mapped, PrepareProgram opens and checks the file, and StartProgramDescriptor forks and
// runs that same descriptor with fexecve. Every argument and environment string is built before
// fork, so the child only makes calls that are safe between fork and exec. A close-on-exec pipe
// carries the child's errno back when exec fails, and end of file on it means the program runs.
extern char** environ;

namespace {

constexpr unsigned char SCRIPT_SIGNATURE[] = {'#', '!'};
constexpr unsigned char ELF_SIGNATURE[] = {0x7F, 'E', 'L', 'F'};
constexpr int FIRST_DESCRIPTOR_NOT_PASSED = 3;  // standard input, output and error go along
// Exit status of a child whose exec failed, once it has written its errno to the pipe.
constexpr int CHILD_FAILED_TO_START = 127;
constexpr char SYSTEM_PATH[] = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
// Taken over from the caller as they are: the locale and the display.
constexpr const char* PASSED_VARIABLES[] = {"LANG", "LANGUAGE", "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY"};
constexpr char LOCALE_PREFIX[] = "LC_";

HINSTANCE Result(INT_PTR value) { return reinterpret_cast<HINSTANCE>(value); }

// Any errno not listed, EACCES, EPERM and ELOOP among them, becomes SE_ERR_ACCESSDENIED.
INT_PTR ErrorFromErrno(int error) {
    switch (error) {
    case ENOENT: return SE_ERR_FNF;
    case ENOTDIR:
    case ENAMETOOLONG: return SE_ERR_PNF;
    case ENOMEM: return SE_ERR_OOM;
    case ENOEXEC: return SE_ERR_NOASSOC;
    default: return SE_ERR_ACCESSDENIED;
    }
}

// A failed read (-1) or too few bytes gives false before any comparison.
bool StartsWith(const unsigned char* head, ssize_t got, const unsigned char* signature, std::size_t size) {
    return got >= static_cast<ssize_t>(size) && std::memcmp(head, signature, size) == 0;
}

// Opens the file without following a link and checks that it is a program this user may start
// safely; makes it executable for its owner. 0 with the open descriptor in *program_fd, else the
// ShellExecuteW error.
INT_PTR PrepareProgram(const std::string& path, int* program_fd) {
    // O_NONBLOCK: opening a FIFO planted under the name must not hang the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // ENOENT gives SE_ERR_FNF; ELOOP, which O_NOFOLLOW gives for a link, gives
    // SE_ERR_ACCESSDENIED.
    if (fd < 0) return ErrorFromErrno(errno);
    INT_PTR error = 0;
    struct stat st {};
    unsigned char head[sizeof ELF_SIGNATURE] = {};
    if (::fstat(fd, &st) != 0) {
        error = ErrorFromErrno(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = SE_ERR_NOASSOC;
    } else if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        // Someone else could change what would run.
        error = SE_ERR_ACCESSDENIED;
    } else {
        // Four bytes suffice for either signature, and a file shorter than two bytes matches
        // neither. The owner's execute bit is added to the existing mode only when it is missing,
        // so 0600 becomes 0700.
        const ssize_t got = ::pread(fd, head, sizeof head, 0);
        if (!StartsWith(head, got, SCRIPT_SIGNATURE, sizeof SCRIPT_SIGNATURE) &&
            !StartsWith(head, got, ELF_SIGNATURE, sizeof ELF_SIGNATURE))
            error = SE_ERR_NOASSOC;
        else if ((st.st_mode & S_IXUSR) == 0 && ::fchmod(fd, (st.st_mode & 07777) | S_IXUSR) != 0)
            error = ErrorFromErrno(errno);
    }
    // On error the descriptor is closed here; on success it becomes the caller's to close.
    if (error != 0) {
        ::close(fd);
        return error;
    }
    *program_fd = fd;
    return 0;
}

// Argument 0 is the program path. The parameters split at any white space with no quoting, so a
// quoted "a b" gives the two arguments "a and b".
std::vector<std::string> Arguments(const std::string& program, LPCWSTR parameters) {
    std::vector<std::string> args = {program};
    if (parameters != nullptr) {
        std::istringstream words(lumiro::platform::WideToUtf8(parameters));
        for (std::string word; words >> word;) args.push_back(word);
    }
    return args;
}

// Read again on the descriptor itself, so the child knows whether an interpreter will need it
// open.
bool IsScript(int fd) {
    unsigned char head[sizeof SCRIPT_SIGNATURE] = {};
    return StartsWith(head, ::pread(fd, head, sizeof head, 0), SCRIPT_SIGNATURE, sizeof SCRIPT_SIGNATURE);
}

// The child's side, between fork and exec: only calls that are safe there. Never returns.
[[noreturn]] void ExecInChild(int fd, bool script, char* const* argv, char* const* envp, const char* directory,
                              int report_fd) {
    // The child inherits the parent's signal mask and SIGPIPE disposition; both are reset so the
    // program starts with defaults.
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dfl, nullptr);
    int error = 0;
    // A new session detaches the program from the caller's terminal and process group.
    if (::setsid() < 0) error = errno;
    if (error == 0 && directory != nullptr && ::chdir(directory) != 0) error = errno;
    // A script's interpreter opens the program as /dev/fd/N: that one descriptor stays open.
    if (error == 0 && script && ::fcntl(fd, F_SETFD, 0) != 0) error = errno;
    if (error == 0) {
        // Only 0 to 2, fd and report_fd survive. With fd 5 and report_fd 7, the calls close 3 to
        // 4, then 6, then 8 and up; when low is 3, the first range is skipped.
        const int low = std::min(fd, report_fd);
        const int high = std::max(fd, report_fd);
        if (low > FIRST_DESCRIPTOR_NOT_PASSED) ::close_range(FIRST_DESCRIPTOR_NOT_PASSED, low - 1, 0);
        if (high > low + 1) ::close_range(low + 1, high - 1, 0);
        ::close_range(high + 1, ~0U, 0);
        ::fexecve(fd, argv, envp);
        // Reached only when fexecve failed. On success, report_fd, being close-on-exec, closes and
        // the parent reads end of file.
        error = errno;
    }
    // The errno is written whole, retrying on EINTR. _exit ends the child without the parent's
    // atexit handlers or stdio flushing.
    while (::write(report_fd, &error, sizeof error) < 0 && errno == EINTR) {
    }
    ::_exit(CHILD_FAILED_TO_START);
}

// The pointers stay valid only while `texts` lives unchanged; the final null ends the list for
// exec.
std::vector<char*> Pointers(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// A null verb counts as "open"; the comparison is exact and case sensitive.
bool IsOpenVerb(LPCWSTR verb) { return verb == nullptr || std::wstring(verb) == L"open"; }

}  // namespace

// rundll32 is checked before the verb, so any verb starts the printer interface. The program's
// descriptor is closed after the start, whatever its result, and an allocation failure becomes
// SE_ERR_OOM.
HINSTANCE ShellExecuteW(HWND, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int) {
    if (file == nullptr || *file == L'\0') return Result(SE_ERR_FNF);
    try {
        // The printer user interface is no program file here: the spooler side carries it out.
        if (lumiro::platform::IsRunDll32(file)) {
            lumiro::platform::StartPrintUiEntry(parameters != nullptr ? parameters : L"");
            return Result(SHELL_EXECUTE_STARTED);
        }
        if (!IsOpenVerb(verb)) return Result(SE_ERR_NOASSOC);
        const std::string program = lumiro::platform::MapPath(lumiro::platform::WideToUtf8(file));
        int fd = -1;
        if (const INT_PTR error = PrepareProgram(program, &fd); error != 0) return Result(error);
        const std::string folder =
            (directory != nullptr && *directory != L'\0') ? lumiro::platform::MapPath(lumiro::platform::WideToUtf8(directory)) : "";
        const INT_PTR error = lumiro::platform::StartProgramDescriptor(fd, program, parameters, folder);
        ::close(fd);
        return Result(error != 0 ? error : SHELL_EXECUTE_STARTED);
    } catch (const std::bad_alloc&) {
        return Result(SE_ERR_OOM);
    }
}

namespace lumiro::platform {

// HOME is added only for an absolute home directory; a user entry larger than the 16384-byte
// buffer just leaves it out. The LC_ entries are taken only when they hold '='.
std::vector<std::string> CleanProgramEnvironment() {
    std::vector<std::string> env = {SYSTEM_PATH};
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/')
        env.push_back(std::string("HOME=") + found->pw_dir);
    for (const char* name : PASSED_VARIABLES) {
        if (const char* value = std::getenv(name); value != nullptr) env.push_back(std::string(name) + "=" + value);
    }
    for (char** entry_text = environ; entry_text != nullptr && *entry_text != nullptr; ++entry_text) {
        if (std::strncmp(*entry_text, LOCALE_PREFIX, sizeof LOCALE_PREFIX - 1) == 0 && std::strchr(*entry_text, '=') != nullptr)
            env.emplace_back(*entry_text);
    }
    return env;
}

INT_PTR StartProgramDescriptor(int fd, const std::string& name, LPCWSTR parameters, const std::string& directory) {
    if (fd < 0) return SE_ERR_FNF;
    try {
        // Everything is allocated before fork, since the child must not allocate.
        const std::vector<std::string> args = Arguments(name, parameters);
        const std::vector<std::string> env = CleanProgramEnvironment();
        std::vector<char*> argv = Pointers(args);
        std::vector<char*> envp = Pointers(env);
        const bool script = IsScript(fd);
        int report[2];
        // Both ends close on exec, so a successful exec leaves no writer open in the child.
        if (::pipe2(report, O_CLOEXEC) != 0) return ErrorFromErrno(errno);
        const pid_t child = ::fork();
        if (child == 0)
            ExecInChild(fd, script, argv.data(), envp.data(), directory.empty() ? nullptr : directory.c_str(), report[1]);
        // errno is saved before close can change it. The parent's write end must close, or the
        // read below would never see end of file.
        const int fork_error = errno;
        ::close(report[1]);
        if (child < 0) {
            ::close(report[0]);
            return ErrorFromErrno(fork_error);
        }
        // The report end closes on a successful exec: no bytes mean the program runs.
        int child_error = 0;
        ssize_t got = 0;
        do {
            got = ::read(report[0], &child_error, sizeof child_error);
        } while (got < 0 && errno == EINTR);
        ::close(report[0]);
        // No bytes means the exec succeeded; the program runs on in its own session and is not
        // waited for.
        if (got == 0) return 0;
        int status = 0;
        // A child that failed has exited with CHILD_FAILED_TO_START; waiting reaps it.
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        // A partial report gives EIO, and so SE_ERR_ACCESSDENIED; ENOEXEC from the child gives
        // SE_ERR_NOASSOC.
        return ErrorFromErrno(got == static_cast<ssize_t>(sizeof child_error) ? child_error : EIO);
    } catch (const std::bad_alloc&) {
        return SE_ERR_OOM;
    }
}

}  // namespace lumiro::platform
