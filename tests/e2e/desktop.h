// A desktop for whole-program tests: a virtual X server (Xvfb) with a window manager (openbox, so
// that Alt+F4 and the close request work as on a user's desktop), real X input through xdotool,
// screenshots of the screen, and child processes that are always ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/core/surface.h"

namespace lumiro::e2e {

// Full path of a program found on PATH, or "".
std::string FindProgram(const char* name);

// A child process with extra environment entries (NAME=value replaces an inherited NAME), its
// standard output and error sent to files; killed and reaped when the object goes.
class Child {
public:
    Child() = default;
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
               const std::string& out_file = "/dev/null", const std::string& err_file = "/dev/null", int keep_fd = -1);
    // The exit status once the process ended within the time (128 + signal when killed), else -1.
    int WaitExit(std::chrono::milliseconds limit);
    bool Running();
    pid_t Pid() const { return m_pid; }
    void Terminate();

private:
    pid_t m_pid = -1;
};

// Starts Xvfb on a free display, which it reports through -displayfd: ":N", or "" when it cannot.
std::string StartXvfb(Child* xvfb);

// Xvfb on a free display with openbox running on it. Empty Display() when either cannot start.
class Desktop {
public:
    Desktop() = default;
    ~Desktop() = default;
    // Why a test must be skipped here ("" when the desktop is up).
    std::string Start();
    const std::string& Display() const { return m_display; }
    // The environment a program needs to show its windows on this desktop with the SDL backend.
    std::vector<std::string> ProgramEnvironment() const;

    // xdotool with these arguments on this display; its standard output, trailing line feed cut.
    // *status receives its exit status when given.
    std::string Xdotool(const std::string& args, int* status = nullptr) const;
    // The class of the windows the Window calls look for (the program's file name).
    void SetProgramClass(const std::string& wm_class) { m_programClass = wm_class; }
    // The program's visible X windows, whatever their titles.
    std::vector<std::string> ProgramWindows() const;
    // The program's visible X windows whose title is exactly `title`.
    std::vector<std::string> WindowsNamed(const std::string& title) const;
    // Polls until a visible window named `title` exists; its id, or "" after the time.
    std::string WaitForWindow(const std::string& title, std::chrono::milliseconds limit, size_t count = 1) const;
    // The window's position on the screen (top-left of its contents).
    bool WindowPosition(const std::string& window, int* x, int* y) const;

    // The whole screen as 0x00RRGGBB pixels; saved as a PNG too when `png` is not empty.
    bool Screenshot(platform::Surface* out, const std::string& png = "") const;

private:
    Child m_xvfb;
    Child m_wm;
    std::string m_display;
    std::string m_programClass = "lumiro-wizard";
};

// Reads a PNG written by the program (page pictures) as 0x00RRGGBB pixels.
bool ReadPng(const std::string& path, platform::Surface* out);

// Share of the pixels of `part` that equal the screen's pixels at (x, y); 0 when it does not fit.
double MatchShare(const platform::Surface& screen, const platform::Surface& part, int x, int y);

// Polls `done` every 50 ms until it is true or the time is up; returns its last value.
template <typename Done>
bool WaitUntil(std::chrono::milliseconds limit, Done done) {
    const auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        struct timespec pause = {0, 50 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

}  // namespace lumiro::e2e
