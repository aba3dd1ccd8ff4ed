// Runs a system program (an absolute path, no shell) with a clean environment, a time limit and a
// bound on what it may write, and hands back its standard output and exit status. For the package
// tools of the system (dpkg-query, dpkg-deb) that the update asks about this installation and about
// a downloaded package.
//
// Threads: any thread; each call waits for its own child only (waitpid on that pid).
#pragma once

#include <spawn.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace lumiro::platform {

struct ChildOutput {
    bool ran = false;        // the program started and ended by itself within the limits
    int exit_status = -1;    // its exit status when it ended by exit(); -1 otherwise
    bool cut = false;        // it wrote more than the bound: it was ended, and `ran` is false
    std::string output;      // its standard output, at most the bound
};

struct ChildLimits {
    std::chrono::milliseconds time{10000};
    std::size_t max_output = 64 * 1024;
};

// Spawn attributes for a child that starts with no signal blocked and every signal at its default
// action, whatever this process's threads blocked or ignored. The caller destroys them.
void InitChildSignalAttributes(posix_spawnattr_t* attributes);

// Runs `argv[0]` (an absolute path) with `argv`; its standard input is `input_fd` when it is not
// negative (the child reads it from its own position), else /dev/null; standard error goes to
// /dev/null. Its environment is PATH=/usr/sbin:/usr/bin:/sbin:/bin and LC_ALL=C.UTF-8 alone. A
// child that outlives `limits.time` or writes more than `limits.max_output` is killed, and `ran`
// is false.
ChildOutput RunForOutput(const std::vector<std::string>& argv, int input_fd, const ChildLimits& limits);

}  // namespace lumiro::platform
