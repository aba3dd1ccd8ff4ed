// ShellExecuteW "open": program files recognised by their first bytes and started with posix_spawn.
#include "platform/os/shell_execute.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/paths.h"
#include "platform/os/shell_print.h"  // rundll32
#include "platform/os/text.h"

extern char** environ;

namespace {

constexpr unsigned char SCRIPT_SIGNATURE[] = {'#', '!'};
constexpr unsigned char ELF_SIGNATURE[] = {0x7F, 'E', 'L', 'F'};
constexpr int FIRST_DESCRIPTOR_NOT_PASSED = 3;  // standard input, output and error go along

HINSTANCE Result(INT_PTR value) { return reinterpret_cast<HINSTANCE>(value); }

INT_PTR ErrorFromErrno(int error) {
    switch (error) {
    case ENOENT: return SE_ERR_FNF;
    case ENOTDIR:
    case ENAMETOOLONG: return SE_ERR_PNF;
    case ENOMEM: return SE_ERR_OOM;
    default: return SE_ERR_ACCESSDENIED;
    }
}

bool StartsWith(const unsigned char* head, ssize_t got, const unsigned char* signature, std::size_t size) {
    return got >= static_cast<ssize_t>(size) && std::memcmp(head, signature, size) == 0;
}

// Opens the file without following a link and checks that it is a program this user may start
// safely; makes it executable for its owner. 0 on success, else the ShellExecuteW error.
INT_PTR PrepareProgram(const std::string& path) {
    // O_NONBLOCK: opening a FIFO planted under the name must not hang the caller.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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
        const ssize_t got = ::pread(fd, head, sizeof head, 0);
        if (!StartsWith(head, got, SCRIPT_SIGNATURE, sizeof SCRIPT_SIGNATURE) &&
            !StartsWith(head, got, ELF_SIGNATURE, sizeof ELF_SIGNATURE))
            error = SE_ERR_NOASSOC;
        else if ((st.st_mode & S_IXUSR) == 0 && ::fchmod(fd, (st.st_mode & 07777) | S_IXUSR) != 0)
            error = ErrorFromErrno(errno);
    }
    ::close(fd);
    return error;
}

std::vector<std::string> Arguments(const std::string& program, LPCWSTR parameters) {
    std::vector<std::string> args = {program};
    if (parameters != nullptr) {
        std::istringstream words(lumiro::platform::WideToUtf8(parameters));
        for (std::string word; words >> word;) args.push_back(word);
    }
    return args;
}

INT_PTR Spawn(const std::string& program, const std::vector<std::string>& args, const std::string& directory) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return SE_ERR_OOM;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return SE_ERR_OOM;
    }
    int error = posix_spawn_file_actions_addclosefrom_np(&actions, FIRST_DESCRIPTOR_NOT_PASSED);
    if (error == 0 && !directory.empty()) error = posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    if (error == 0) error = posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    if (error == 0) error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? 0 : ErrorFromErrno(error);
}

bool IsOpenVerb(LPCWSTR verb) { return verb == nullptr || std::wstring(verb) == L"open"; }

}  // namespace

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
        if (const INT_PTR error = PrepareProgram(program); error != 0) return Result(error);
        const std::string folder =
            (directory != nullptr && *directory != L'\0') ? lumiro::platform::MapPath(lumiro::platform::WideToUtf8(directory)) : "";
        if (const INT_PTR error = Spawn(program, Arguments(program, parameters), folder); error != 0) return Result(error);
        return Result(SHELL_EXECUTE_STARTED);
    } catch (const std::bad_alloc&) {
        return Result(SE_ERR_OOM);
    }
}
