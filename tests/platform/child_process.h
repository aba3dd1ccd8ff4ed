// Tests that need a second process run this test binary again in a named child role.
//
// A test file registers a role with LUMIRO_CHILD_ROLE(name) { ... return code; }. SpawnChildRole
// starts /proc/self/exe with the role in the environment; there, once main() has run the static
// initialisers, a global test environment runs the role before any test and exits with its code.
// The child writes to CHILD_SIGNAL_FD to tell the parent it is ready, and may block reading
// CHILD_RELEASE_FD until the parent lets it go (or dies). Header only, so that any test executable
// can use it without a build change.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>
#include <string>
#include <vector>

extern char** environ;

namespace lumiro::test {

inline constexpr int CHILD_SIGNAL_FD = 3;
inline constexpr int CHILD_RELEASE_FD = 4;
inline constexpr char CHILD_ROLE_VARIABLE[] = "LUMIRO_TEST_CHILD_ROLE";

using ChildRole = int (*)();

inline std::map<std::string, ChildRole>& ChildRoles() {
    static std::map<std::string, ChildRole> roles;
    return roles;
}

class ChildRoleEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        const char* role = std::getenv(CHILD_ROLE_VARIABLE);
        if (role == nullptr) return;
        const auto it = ChildRoles().find(role);
        std::_Exit(it == ChildRoles().end() ? 125 : it->second());
    }
};

inline bool RegisterChildRole(const char* name, ChildRole role) {
    static const bool environment_added = [] {
        ::testing::AddGlobalTestEnvironment(new ChildRoleEnvironment);
        return true;
    }();
    ChildRoles()[name] = role;
    return environment_added;
}

#define LUMIRO_CHILD_ROLE(name)                                                              \
    int ChildRole_##name();                                                                  \
    [[maybe_unused]] const bool g_childRole_##name =                                         \
        ::lumiro::test::RegisterChildRole(#name, ChildRole_##name);                         \
    int ChildRole_##name()

// A running child: its pid, the read end of its signal pipe and the write end of its release pipe.
struct Child {
    pid_t pid = -1;
    int signal_fd = -1;
    int release_fd = -1;
};

// Starts the role with `extra_env` ("NAME=value") added to this process's environment.
inline Child SpawnChildRole(const std::string& role, const std::vector<std::string>& extra_env = {}) {
    Child child;
    int signal_pipe[2];
    int release_pipe[2];
    if (::pipe2(signal_pipe, O_CLOEXEC) != 0) return child;
    if (::pipe2(release_pipe, O_CLOEXEC) != 0) {
        ::close(signal_pipe[0]);
        ::close(signal_pipe[1]);
        return child;
    }
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
    env.push_back(std::string(CHILD_ROLE_VARIABLE) + "=" + role);
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, signal_pipe[1], CHILD_SIGNAL_FD);
    posix_spawn_file_actions_adddup2(&actions, release_pipe[0], CHILD_RELEASE_FD);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, nullptr};
    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, exe, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(signal_pipe[1]);
    ::close(release_pipe[0]);
    if (rc != 0) {
        ::close(signal_pipe[0]);
        ::close(release_pipe[1]);
        return child;
    }
    child.pid = pid;
    child.signal_fd = signal_pipe[0];
    child.release_fd = release_pipe[1];
    return child;
}

// Waits for the child's ready byte; false when it ended first.
inline bool AwaitChildSignal(const Child& child) {
    char byte = 0;
    return ::read(child.signal_fd, &byte, 1) == 1;
}

// Waits for a child at most `limit`; one still running then is killed and reaped, and the wait is a
// failure, so that a child that never ends fails its test instead of hanging it.
inline bool WaitChildWithin(pid_t child, std::chrono::milliseconds limit, int* status) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const pid_t done = ::waitpid(child, status, WNOHANG);
        if (done == child) return true;
        if (done < 0 && errno != EINTR) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, status, 0);
    return false;
}

inline constexpr std::chrono::seconds CHILD_ROLE_LIMIT{60};

// Closes the pipes and waits (at most CHILD_ROLE_LIMIT); the exit code, or 128 + the signal that
// ended the child, or -1 when it had to be killed.
inline int FinishChild(Child& child) {
    if (child.release_fd >= 0) ::close(child.release_fd);
    if (child.signal_fd >= 0) ::close(child.signal_fd);
    child.release_fd = child.signal_fd = -1;
    int status = 0;
    if (child.pid <= 0 || !WaitChildWithin(child.pid, CHILD_ROLE_LIMIT, &status)) return -1;
    child.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

inline int RunChildRole(const std::string& role, const std::vector<std::string>& extra_env = {}) {
    Child child = SpawnChildRole(role, extra_env);
    return FinishChild(child);
}

// In a child: tell the parent, then block until it releases us.
inline void SignalParent() {
    const char byte = 'r';
    [[maybe_unused]] const ssize_t n = ::write(CHILD_SIGNAL_FD, &byte, 1);
}
inline void AwaitRelease() {
    char byte = 0;
    [[maybe_unused]] const ssize_t n = ::read(CHILD_RELEASE_FD, &byte, 1);
}

// In a child running as root: become the unprivileged user "nobody" (uid and gid 65534), which
// also drops every capability. False when that fails.
inline bool DropToNobody() {
    constexpr uid_t NOBODY = 65534;
    return ::setgroups(0, nullptr) == 0 && ::setresgid(NOBODY, NOBODY, NOBODY) == 0 &&
           ::setresuid(NOBODY, NOBODY, NOBODY) == 0;
}

}  // namespace lumiro::test
