// One run of the sample with the SDL backend on a virtual X server: the dialog must appear in a
// real X window, where a screenshot of the server's screen finds its pixels. Skipped, saying why,
// where Xvfb is missing or cannot start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/display/png_writer.h"
#include "x11_screen.h"

extern char** environ;

namespace {

using lumiro::platform::Surface;

constexpr std::uint32_t kBandColour = 0x2D538C;  // the sample's title band, RGB(45, 83, 140)

std::string FindProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        const size_t end = dirs.find(':', start);
        const std::string candidate = dirs.substr(start, end - start) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return "";
}

// A child process, killed and reaped when the object goes.
class Child {
public:
    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env, int keep_fd = -1) {
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> env_strings;
        // The inherited environment, less the names that `env` sets anew.
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const auto& mine : env) replaced = replaced || mine.compare(0, name.size(), name) == 0;
            if (!replaced) env_strings.push_back(entry);
        }
        for (const auto& e : env) env_strings.push_back(e);
        std::vector<char*> envp;
        for (auto& e : env_strings) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&actions, keep_fd, 3);
        const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) m_pid = -1;
        return rc == 0;
    }
    // The exit status once the process ended within the time, else -1.
    int WaitExit(std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (m_pid > 0 && std::chrono::steady_clock::now() < until) {
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    ~Child() {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            if (WaitExit(std::chrono::milliseconds(3000)) < 0 && m_pid > 0) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, nullptr, 0);
            }
        }
    }

private:
    pid_t m_pid = -1;
};

// Starts Xvfb on a free display, which it reports through -displayfd; "" when it cannot start.
std::string StartXvfb(Child* xvfb, const std::string& binary) {
    int fds[2];
    if (pipe(fds) != 0) return "";
    const bool started = xvfb->Start(
        {binary, "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, {}, fds[1]);
    close(fds[1]);
    std::string number;
    if (started) {
        pollfd p{fds[0], POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until && poll(&p, 1, 100) >= 0) {
            if ((p.revents & (POLLIN | POLLHUP)) == 0) continue;
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number.push_back(c);
        }
    }
    close(fds[0]);
    return number.empty() ? "" : ":" + number;
}

int CountColour(const Surface& s, std::uint32_t colour) {
    int n = 0;
    for (std::uint32_t p : s.pixels) n += p == colour ? 1 : 0;
    return n;
}

TEST(UidemoXvfbTest, SampleShowsInARealWindowWithTheSdlBackend) {
    const std::string xvfb_binary = FindProgram("Xvfb");
    if (xvfb_binary.empty()) GTEST_SKIP() << "Xvfb is not installed (scripts/install-deps installs xvfb)";
    Child xvfb;
    const std::string display_name = StartXvfb(&xvfb, xvfb_binary);
    if (display_name.empty()) GTEST_SKIP() << "Xvfb could not start a virtual display here";
    X11Screen display;
    if (!display.Open(display_name)) GTEST_SKIP() << "Xvfb started but " << display_name << " cannot be opened";

    // SDL keeps the session-bus connection it opens for input methods and frees it nowhere, from
    // libraries it has unloaded by then: a sanitizer build checks this run for memory errors, not
    // for leaks (the headless tests check our own code for those).
    const char* lsan = std::getenv("LSAN_OPTIONS");
    const std::string lsan_options =
        "LSAN_OPTIONS=" + std::string(lsan != nullptr ? std::string(lsan) + ":" : "") + "detect_leaks=0";
    Child demo;
    ASSERT_TRUE(demo.Start({LUMIRO_UIDEMO, "--quit-after", "6000"},
                           {"DISPLAY=" + display_name, "LUMIRO_DISPLAY=sdl", "SDL_VIDEODRIVER=x11", lsan_options}));
    Surface screen;
    int band = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(display.Capture(&screen));
        band = CountColour(screen, kBandColour);
        if (band > 10000) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string error;
    lumiro::display::WriteSurfacePng(screen, LUMIRO_SCREENSHOT, &error);
    // The 40-pixel title band across the whole dialog, centred on the 1024 x 768 screen.
    EXPECT_GT(band, 40 * 400) << "screenshot in " << LUMIRO_SCREENSHOT;
    const int left = (1024 - 480) / 2;
    EXPECT_EQ(screen.At(left + 10, (768 - 348) / 2 + 10), kBandColour) << "screenshot in " << LUMIRO_SCREENSHOT;
    EXPECT_GT(CountColour(screen, 0xB9BB60), 500);  // the selected row of the owner-drawn list
    EXPECT_EQ(demo.WaitExit(std::chrono::seconds(15)), 0);  // it ends by itself, cleanly
}

}  // namespace
