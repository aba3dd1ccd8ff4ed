// A system program run for its output, bounded in time and size.
#include "platform/os/child_output.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace lumiro::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Reaps `child`, killing it first unless it has already ended; its wait status, or -1.
int Reap(pid_t child, bool kill_first) {
    if (kill_first) ::kill(child, SIGKILL);
    int status = 0;
    // Retries the wait only when interrupted; any other error gives -1.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

}  // namespace

// The empty mask and default dispositions apply in the child, so signals this process blocks or
// ignores do not carry over to it.
void InitChildSignalAttributes(posix_spawnattr_t* attributes) {
    posix_spawnattr_init(attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(attributes, &none);
    posix_spawnattr_setsigdefault(attributes, &all);
    posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

ChildOutput RunForOutput(const std::vector<std::string>& argv, int input_fd, const ChildLimits& limits) {
    ChildOutput result;
    // An empty or relative program name is refused with ran false and no output, so PATH is never
    // searched.
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') return result;
    int pipe_fds[2];
    // Both ends are close-on-exec; dup2 onto standard output gives the child a copy without the
    // flag.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    if (input_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, input_fd, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    InitChildSignalAttributes(&attributes);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Nothing of this process's environment: the tools' answers must not depend on the person's.
    char path_variable[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char locale_variable[] = "LC_ALL=C.UTF-8";
    char* envp[] = {path_variable, locale_variable, nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, argv[0].c_str(), &actions, &attributes, args.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe_fds[1]);
    if (spawned != 0) {
        ::close(pipe_fds[0]);
        return result;
    }
    const Clock::time_point deadline = Clock::now() + limits.time;
    bool ended_in_time = false;
    char buffer[4096];
    for (;;) {
        // Each poll waits only for what is left of one overall deadline, so many slow writes
        // cannot stretch the limit.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd entry{pipe_fds[0], POLLIN, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        // 0 means the deadline passed; any other poll error also stops reading.
        if (ready <= 0) break;
        const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            // Only end of file counts as ending in time. A read error is treated like a timeout
            // and the child is killed.
            ended_in_time = got == 0;
            break;
        }
        // A chunk that would pass the bound is dropped whole. With max 4096, 4000 held and 200
        // read, output stays at 4000 and cut is set.
        if (result.output.size() + static_cast<std::size_t>(got) > limits.max_output) {
            result.cut = true;
            break;
        }
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_fds[0]);
    // A timeout, read error or cut kills and reaps the child, leaving ran false.
    if (!ended_in_time) {
        Reap(child, true);
        return result;
    }
    // Its output is closed; it may still hold on before it exits (a grandchild keeping the pipe
    // would have kept us above): wait for the rest of the time limit at most.
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) {
            // ran is true only for a normal exit; a child ended by a signal keeps exit_status -1.
            result.ran = WIFEXITED(status);
            result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return result;
        }
        // Any error other than interruption returns without reaping, with ran false.
        if (done < 0 && errno != EINTR) return result;
        // Checks about every 2 ms until the same deadline used for reading, then kills the child.
        if (Clock::now() >= deadline) {
            Reap(child, true);
            return result;
        }
        ::usleep(2000);
    }
}

}  // namespace lumiro::platform
