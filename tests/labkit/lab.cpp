// Lab tests: the parent side (lab set-up through netlab, the child run, the clean-up) and the child's view.
#include "tests/labkit/lab.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "tests/testkit/files.h"

// The process environment, copied into each spawned process's envp so netlab and the test body
// inherit everything this process has.
extern char** environ;

namespace lumiro::labkit {
namespace {

namespace fs = std::filesystem;

// Holds the full test name in the child's environment: its presence tells EnterLab it is inside a
// lab, and its value tells which single test owns that lab.
constexpr const char* CHILD_ENV = "LUMIRO_LAB_CHILD";
// Lab prefixes are this stem followed by the owning pid, which SweepStaleLabs parses back to learn
// whether that process still lives.
constexpr const char* PREFIX_STEM = "lumiro-t";

// "Suite.Name", the same form RunParent passes to --gtest_filter and the child compares against;
// empty outside a running test.
std::string CurrentTestName() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    if (info == nullptr) return {};
    return std::string(info->test_suite_name()) + "." + info->name();
}

// Unset and empty both give "", so callers test presence with empty().
std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Starts argv in a process group of its own, with extra "NAME=value" entries added to our
// environment. Returns the pid, or -1.
pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extra_env) {
    // argv and envp point into the caller's strings and environ, so those must outlive
    // posix_spawn. Extra entries come after the inherited ones, and both lists end with the null
    // entry spawn requires.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
    for (const std::string& e : extra_env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Group 0 makes the child leader of a new group whose id is its pid, so WaitGroup can end it
    // and everything it started with kill(-pid).
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, so argv[0] must be a path to the program.
    const int rc = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
}

// Waits for pid; after timeout the whole group is ended. Returns the wait status, or -1 on timeout.
int WaitGroup(pid_t pid, std::chrono::seconds timeout) {
    // Polls every 20 ms instead of blocking so the deadline can be checked; EINTR is retried.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (true) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return status;
        if (done < 0 && errno != EINTR) return -1;
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid, SIGTERM);
    // Past the deadline the group got SIGTERM. It then has up to 100 polls of 20 ms, about 2 s, to
    // exit before SIGKILL and a blocking waitpid reap it. Every path after the deadline returns
    // -1.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, &status, WNOHANG) == pid) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(-pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
}

// Netlab's exit code, or -1 when it could not start, ran past 60 s or ended by a signal.
int RunNetlab(const std::vector<std::string>& args) {
    std::vector<std::string> all = {LUMIRO_NETLAB_PATH};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = Spawn(all, {});
    if (pid < 0) return -1;
    const int status = WaitGroup(pid, std::chrono::seconds(60));
    return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Labs whose test process has gone (killed by a time-out, say) are removed, so that namespaces do
// not pile up over many runs.
void SweepStaleLabs() {
    std::error_code ec;
    // The error_code overload does not throw, so a missing /run/netns just ends the loop.
    for (const fs::directory_entry& entry : fs::directory_iterator("/run/netns", ec)) {
        const std::string name = entry.path().filename().string();
        const std::string stem = PREFIX_STEM;
        if (name.rfind(stem, 0) != 0 || name.size() < 4 || name.compare(name.size() - 3, 3, "-pc") != 0) continue;
        const std::string prefix = name.substr(0, name.size() - 3);
        // strtol stops at the '-' after the pid: "lumiro-t4242-3-pc" gives the prefix
        // "lumiro-t4242-3" and pid 4242.
        const long pid = std::strtol(prefix.c_str() + stem.size(), nullptr, 10);
        if (pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 only probes. A lab is removed only when the probe fails with ESRCH, so a live
        // process or a permission error keeps it.
        if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        RunNetlab({"down", "--prefix", prefix});
    }
}

// True only if the file opened and every write succeeded.
bool WriteFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

Side RunParent(const LabSetup& setup, const std::string& test) {
    // Numbers the labs this process makes, so two lab tests in one process never share a prefix;
    // it is atomic so concurrent calls get distinct numbers.
    static std::atomic<int> counter{0};
    SweepStaleLabs();
    const std::string prefix = PREFIX_STEM + std::to_string(::getpid()) + "-" + std::to_string(counter++);

    // mkdtemp rewrites the XXXXXX in place, so the array must be writable; afterwards it holds the
    // folder's name.
    char dir_template[] = "/tmp/lumiro-lab-XXXXXX";
    if (::mkdtemp(dir_template) == nullptr) {
        ADD_FAILURE() << "lab: cannot make a temporary folder: " << std::strerror(errno);
        return Side::Parent;
    }
    const fs::path dir = dir_template;
    // A second box text forces two pairs, whatever setup.pairs says.
    const int pairs = setup.boxes2.empty() ? setup.pairs : 2;

    std::vector<std::string> args = {"run", "--prefix", prefix, "--devicesim", LUMIRO_DEVICESIM_PATH};
    bool ok = true;
    if (!setup.boxes.empty()) {
        ok = ok && WriteFile(dir / "lan0.boxes", setup.boxes);
        args.insert(args.end(), {"--boxes", (dir / "lan0.boxes").string(), "--log", (dir / "lan0.log").string()});
    }
    if (!setup.boxes2.empty()) {
        ok = ok && WriteFile(dir / "lan1.boxes", setup.boxes2);
        args.insert(args.end(), {"--boxes2", (dir / "lan1.boxes").string(), "--log2", (dir / "lan1.log").string()});
    }
    // The update options reach netlab only when version, mode or files is set; a signature alone
    // starts no server.
    if (!setup.update_version.empty() || !setup.update_mode.empty() || !setup.update_files.empty()) {
        args.insert(args.end(), {"--update-server", LUMIRO_UPDATE_SERVER_PATH, "--update-log", (dir / "update.log").string()});
        if (!setup.update_version.empty()) args.insert(args.end(), {"--update-version", setup.update_version});
        if (!setup.update_mode.empty()) args.insert(args.end(), {"--update-mode", setup.update_mode});
        if (!setup.update_files.empty()) args.insert(args.end(), {"--update-files", setup.update_files});
        if (!setup.update_signature.empty()) args.insert(args.end(), {"--update-signature", setup.update_signature});
    }
    if (setup.cups) args.push_back("--cups");
    if (setup.cups_debian_policy) args.insert(args.end(), {"--cups-pc-policy", "debian"});
    // The child is this same binary, found through /proc/self/exe and narrowed by --gtest_filter
    // to this test. Everything after "--" is the command netlab runs in the pc namespace.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    args.insert(args.end(), {"--", self, "--gtest_filter=" + test, "--gtest_color=no"});

    if (!ok) {
        ADD_FAILURE() << "lab: cannot write the box files in " << dir;
    } else if (const int up = RunNetlab({"up", "--prefix", prefix, "--pairs", std::to_string(pairs)}); up != 0) {
        ADD_FAILURE() << "lab: `netlab up --prefix " << prefix << "` failed with status " << up;
    } else {
        std::vector<std::string> all = {LUMIRO_NETLAB_PATH};
        all.insert(all.end(), args.begin(), args.end());
        const pid_t pid = Spawn(all, {std::string(CHILD_ENV) + "=" + test});
        if (pid < 0) {
            ADD_FAILURE() << "lab: cannot start " << LUMIRO_NETLAB_PATH;
        } else {
            const int status = WaitGroup(pid, std::chrono::seconds(setup.timeout_seconds));
            if (status < 0) {
                ADD_FAILURE() << "lab: the test body did not end within " << setup.timeout_seconds << " s; ended it";
            } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                // A child ended by a signal is reported as 128 plus the signal number, following
                // the shell's convention.
                ADD_FAILURE() << "lab: the test body failed inside " << prefix << "-pc (status "
                              << (WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status))
                              << "); its own report is above";
            }
        }
    }
    // Reached on every path, so the namespaces and the temporary folder never outlive the test.
    // The result is Parent either way, since failures are already recorded with ADD_FAILURE.
    RunNetlab({"down", "--prefix", prefix});
    std::error_code ec;
    fs::remove_all(dir, ec);
    return Side::Parent;
}

}  // namespace

// The child of this test gets Child and runs the body, a non-root parent gets Skip, and a root
// parent runs the whole lab and gets Parent. The child check comes first so a child never reaches
// RunParent and builds a lab of its own.
Side EnterLab(const LabSetup& setup, std::string* skip_reason) {
    const std::string test = CurrentTestName();
    const std::string child_of = Env(CHILD_ENV);
    if (!child_of.empty()) {
        if (child_of == test) return Side::Child;
        // A lab child runs exactly one test; another one reaching here is a filter mistake.
        ADD_FAILURE() << "lab: the child of " << child_of << " reached " << test;
        return Side::Parent;
    }
    if (::geteuid() != 0) {
        if (skip_reason != nullptr)
            *skip_reason = "lab test: needs root to create network namespaces and veth pairs (run as root, as CI does)";
        return Side::Skip;
    }
    return RunParent(setup, test);
}

// Every name is derived from the prefix netlab exports. Outside a lab child the logs and prefix
// are empty, and the namespaces become "-pc" and "-lan".
LabInfo ThisLab() {
    LabInfo info;
    info.prefix = Env("LUMIRO_LAB_PREFIX");
    info.pc_namespace = info.prefix + "-pc";
    info.lan_namespace = info.prefix + "-lan";
    info.log = Env("LUMIRO_LAB_LOG");
    info.log2 = Env("LUMIRO_LAB_LOG2");
    info.update_log = Env("LUMIRO_LAB_UPDATE_LOG");
    return info;
}

bool InLabChild() { return !Env(CHILD_ENV).empty(); }

// Drops everything after the last newline: "a\nb" gives "a\n", and text with no newline gives "".
std::string ReadLog(const std::string& path) {
    std::string text = testkit::ReadAll(path);
    const std::size_t last = text.rfind('\n');
    text.resize(last == std::string::npos ? 0 : last + 1);
    return text;
}

// Matches substrings, not whole words. An empty word2 means only word is required, and an empty
// word matches every line.
int CountLogLines(const std::string& path, const std::string& word, const std::string& word2) {
    std::istringstream lines(ReadLog(path));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        if (line.find(word) != std::string::npos && (word2.empty() || line.find(word2) != std::string::npos)) ++count;
    }
    return count;
}

std::string NetlabPath() { return LUMIRO_NETLAB_PATH; }
std::string DevicesimPath() { return LUMIRO_DEVICESIM_PATH; }

// std::system runs the line through the shell. A shell that could not run and a command ended by a
// signal both give -1.
int Shell(const std::string& command_line) {
    const int status = std::system(command_line.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Reads to end of file, then pclose waits for the command. Its exit status is discarded, and a
// failed popen gives "".
std::string CommandOutput(const std::string& command_line) {
    std::string out;
    if (FILE* p = ::popen(command_line.c_str(), "r")) {
        char buf[512];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

std::string ReadFile(const std::string& path) { return testkit::ReadAll(path); }

// The parentheses make the redirection cover a whole compound line, and both streams go to files
// in a private temporary folder. If the folder cannot be made, status stays -1 and both texts are
// empty.
ProgramRun RunCollecting(const std::string& command_line) {
    char pattern[] = "/tmp/lumiro-run-XXXXXX";
    ProgramRun run;
    if (::mkdtemp(pattern) == nullptr) return run;
    const std::string dir = pattern;
    run.status = Shell("(" + command_line + ") >" + dir + "/out 2>" + dir + "/err");
    run.out = ReadFile(dir + "/out");
    run.err = ReadFile(dir + "/err");
    std::error_code ec;
    fs::remove_all(dir, ec);
    return run;
}

// lpstat's errors are discarded, so the result is only what it wrote to standard output, possibly
// "".
std::string ComputerQueues() { return CommandOutput("lpstat -v 2>/dev/null"); }

// A leading assignment sets CUPS_SERVER for that one command only; the value names cups.sock in
// the box-side scheduler's folder.
std::string OnBoxCups(const std::string& command_line) {
    return "CUPS_SERVER=" + Env("LUMIRO_LAB_CUPS_BOX") + "/cups.sock " + command_line;
}

}  // namespace lumiro::labkit
