// The whole-program test desktop: Xvfb, openbox, xdotool, screenshots, child processes.
#include "tests/e2e/desktop.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/display/png_writer.h"
#include "tests/display/x11_screen.h"

// The inherited environment, walked by MergedEnvironment.
extern char** environ;

namespace lumiro::e2e {

namespace {

constexpr auto XVFB_START_LIMIT = std::chrono::seconds(10);
constexpr auto WM_START_LIMIT = std::chrono::seconds(10);

// The name keeps its '=', so "DISPLAY=:0" yields "DISPLAY=" and an extra "DISPLAY=:5" replaces it.
// An entry without '=' gets an empty name and is dropped whenever any extra is given. Extras
// always come last.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> merged;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const auto& mine : extra) replaced = replaced || mine.compare(0, name.size(), name) == 0;
        if (!replaced) merged.push_back(entry);
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

// Runs the command through the shell. *status is -1 when popen fails or the command did not exit
// normally. Trailing line feeds are cut, so "83886081\n" becomes "83886081".
std::string Capture(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        if (status != nullptr) *status = -1;
        return out;
    }
    char buffer[512];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, n);
    const int rc = pclose(pipe);
    if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

}  // namespace

// Each PATH element is tried in order. The loop runs while start <= size, so a trailing empty
// element is still tried, as "/" + name. Without PATH, "/usr/bin:/bin" is searched.
std::string FindProgram(const char* name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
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

// The object owns the process, which is ended and reaped here.
Child::~Child() { Terminate(); }

// The argv and envp pointers point into args and env_strings, so they are valid only during this
// call. posix_spawnp searches PATH for args[0]. The child's standard input is /dev/null.
bool Child::Start(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out_file,
                  const std::string& err_file, int keep_fd) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> env_strings = MergedEnvironment(env);
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // Output files are truncated and made readable only by their owner (0600).
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // keep_fd becomes the child's descriptor 3, which is the descriptor Xvfb's -displayfd 3 writes
    // to.
    if (keep_fd >= 0) posix_spawn_file_actions_adddup2(&actions, keep_fd, 3);
    const int rc = posix_spawnp(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // With a pid of -1, Running, WaitExit and Terminate all do nothing.
    if (rc != 0) m_pid = -1;
    return rc == 0;
}

// Polls waitpid without blocking every 50 ms through WaitUntil. The result stays -1 when there is
// no child or the time runs out. A child ended by SIGTERM (15) gives 128 + 15 = 143.
int Child::WaitExit(std::chrono::milliseconds limit) {
    int result = -1;
    WaitUntil(limit, [&] {
        if (m_pid <= 0) return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
        m_pid = -1;
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    });
    return result;
}

// Reaps a child that has ended and drops its status, so a later WaitExit returns -1.
bool Child::Running() {
    if (m_pid <= 0) return false;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

// SIGTERM first, with up to 3 s to exit. After that, SIGKILL and a blocking waitpid, so no zombie
// is left.
void Child::Terminate() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    if (WaitExit(std::chrono::milliseconds(3000)) < 0 && m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }
}

std::string StartXvfb(Child* xvfb) {
    const std::string binary = FindProgram("Xvfb");
    int fds[2];
    // The pipe's write end goes to Xvfb as descriptor 3.
    if (binary.empty() || pipe(fds) != 0) return "";
    const bool started = xvfb->Start(
        {binary, "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, {}, "/dev/null",
        "/dev/null", fds[1]);
    // The parent's copy of the write end must be closed. Otherwise read would never see
    // end-of-file if Xvfb exits without writing.
    close(fds[1]);
    std::string number;
    if (started) {
        pollfd p{fds[0], POLLIN, 0};
        const auto until = std::chrono::steady_clock::now() + XVFB_START_LIMIT;
        // A 100 ms poll timeout lets the deadline be rechecked. A poll error ends the wait.
        while (std::chrono::steady_clock::now() < until && poll(&p, 1, 100) >= 0) {
            if ((p.revents & (POLLIN | POLLHUP)) == 0) continue;
            char c = 0;
            // Xvfb writes the display number and a line feed, so "5\n" yields ":5". End-of-file
            // (read returns 0) also stops the loop.
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number.push_back(c);
        }
    }
    close(fds[0]);
    return number.empty() ? "" : ":" + number;
}

std::string Desktop::Start() {
    if (FindProgram("Xvfb").empty()) return "Xvfb is not installed (scripts/install-deps installs xvfb)";
    for (const char* tool : {"openbox", "xdotool"}) {
        if (FindProgram(tool).empty()) return std::string(tool) + " is not installed (scripts/install-deps installs it)";
    }
    m_display = StartXvfb(&m_xvfb);
    if (m_display.empty()) return "Xvfb could not start a virtual display here";
    if (!m_wm.Start({"openbox"}, {"DISPLAY=" + m_display})) return "openbox could not start";
    // Windows made before the window manager has taken the screen are never managed: wait for it.
    X11Screen screen;
    if (!screen.Open(m_display)) return "the virtual display " + m_display + " cannot be opened";
    // The wait ends early when openbox exits. managing also requires openbox to still be running
    // afterwards, and its exit is reported before a timeout.
    const bool managing =
        WaitUntil(WM_START_LIMIT, [&] { return screen.HasWindowManager() || !m_wm.Running(); }) && m_wm.Running();
    if (!m_wm.Running()) return "openbox ended at once";
    if (!managing) return "openbox did not take the screen within 10 s";
    return "";
}

std::vector<std::string> Desktop::ProgramEnvironment() const {
    return {"DISPLAY=" + m_display, "LUMIRO_DISPLAY=sdl", "SDL_VIDEODRIVER=x11"};
}

// args are pasted into a shell command as they stand, so callers quote them; xdotool's errors are
// discarded.
std::string Desktop::Xdotool(const std::string& args, int* status) const {
    return Capture("DISPLAY=" + m_display + " xdotool " + args + " 2>/dev/null", status);
}

std::vector<std::string> Desktop::ProgramWindows() const {
    std::vector<std::string> ids;
    // The class is anchored with ^ and $ so that only an exact class matches. xdotool prints one
    // id per line.
    std::istringstream lines(Xdotool("search --onlyvisible --class '^" + m_programClass + "$'"));
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) ids.push_back(line);
    }
    return ids;
}

std::vector<std::string> Desktop::WindowsNamed(const std::string& title) const {
    // xdotool's --name cannot match a UTF-8 title, so the program's windows are found by their
    // class (SDL names it after the program) and their titles compared here.
    std::vector<std::string> ids;
    // Costs one xdotool run per program window.
    for (const std::string& id : ProgramWindows()) {
        if (Xdotool("getwindowname " + id) == title) ids.push_back(id);
    }
    return ids;
}

std::string Desktop::WaitForWindow(const std::string& title, std::chrono::milliseconds limit, size_t count) const {
    std::vector<std::string> ids;
    // Re-reads all matching windows on every 50 ms poll.
    WaitUntil(limit, [&] {
        ids = WindowsNamed(title);
        return ids.size() >= count;
    });
    // The last id xdotool listed, and only when at least count windows carry the title.
    return ids.size() >= count ? ids.back() : "";
}

// Parses the X=… and Y=… lines of xdotool's --shell output; rfind at position 0 is a prefix test.
bool Desktop::WindowPosition(const std::string& window, int* x, int* y) const {
    std::istringstream lines(Xdotool("getwindowgeometry --shell " + window));
    bool have_x = false, have_y = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("X=", 0) == 0) have_x = (*x = std::atoi(line.c_str() + 2), true);
        if (line.rfind("Y=", 0) == 0) have_y = (*y = std::atoi(line.c_str() + 2), true);
    }
    return have_x && have_y;
}

bool Desktop::Screenshot(platform::Surface* out, const std::string& png) const {
    X11Screen screen;
    // Opens a fresh connection for each screenshot, so the Desktop holds no X connection itself.
    if (!screen.Open(m_display) || !screen.Capture(out)) return false;
    std::string error;
    if (!png.empty()) display::WriteSurfacePng(*out, png, &error);
    return true;
}

bool ReadPng(const std::string& path, platform::Surface* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // The format is set between begin and finish so that libpng converts any PNG to 4 bytes per
    // pixel, which matches the surface's 32-bit words. A row stride of 0 means packed rows.
    image.format = PNG_FORMAT_BGRA;
    out->Resize(static_cast<int>(image.width), static_cast<int>(image.height));
    // BGRA bytes read as a little-endian word are 0xAARRGGBB; the alpha byte is cleared below.
    if (!png_image_finish_read(&image, nullptr, out->pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    // Alpha is cleared so that pixels compare equal to screen captures, which carry none.
    for (auto& p : out->pixels) p &= 0x00FFFFFF;
    return true;
}

double MatchShare(const platform::Surface& screen, const platform::Surface& part, int x, int y) {
    // A part that does not fit counts as no match. For example, a 10-pixel-wide part at x = 1020
    // on a 1024-wide screen returns 0.
    if (part.width == 0 || x < 0 || y < 0 || x + part.width > screen.width || y + part.height > screen.height) return 0;
    size_t same = 0;
    for (int row = 0; row < part.height; ++row) {
        for (int col = 0; col < part.width; ++col) {
            same += screen.pixels[static_cast<size_t>(y + row) * static_cast<size_t>(screen.width) +
                                  static_cast<size_t>(x + col)] ==
                    part.pixels[static_cast<size_t>(row) * static_cast<size_t>(part.width) + static_cast<size_t>(col)];
        }
    }
    // The share of equal pixels: 9,990 equal out of 10,000 gives 0.999.
    return static_cast<double>(same) / static_cast<double>(part.pixels.size());
}

}  // namespace lumiro::e2e
