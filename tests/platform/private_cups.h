// Private CUPS schedulers for tests, through tools/netlab/labcups: a "box" scheduler on a loopback
// TCP port with shared raw queues, and a "pc" scheduler on a socket that libcups is pointed at.
// Header only, so page and whole-program tests can use it too. Needs root (cupsd drops to lp).
#pragma once

#include <arpa/inet.h>
#include <cups/cups.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifndef LUMIRO_SOURCE_DIR
#error "LUMIRO_SOURCE_DIR must name the source tree"
#endif

namespace lumiro::test {

inline std::string ShellQuote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string LabCups() { return std::string(LUMIRO_SOURCE_DIR) + "/tools/netlab/labcups"; }

// A TCP port on 127.0.0.1 that nothing listens on right now.
inline int FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Runs a command through the shell; its standard output.
inline std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        size_t n = 0;
        while ((n = ::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

class PrivateCups {
public:
    // queues: "NAME" or "NAME|MAKE AND MODEL"; port 0: socket only. debian_policy: Debian's default
    // cupsd.conf and SystemGroup lpadmin (labcups --debian-policy), else anybody may do anything.
    PrivateCups(std::filesystem::path dir, int port, const std::vector<std::string>& queues, bool debian_policy = false)
        : m_dir(std::move(dir)) {
        std::string cmd = LabCups() + " start " + ShellQuote(m_dir.string());
        if (debian_policy) cmd += " --debian-policy";
        if (port != 0) cmd += " --listen 127.0.0.1:" + std::to_string(port);
        for (const std::string& q : queues) cmd += " --queue " + ShellQuote(q);
        m_started = std::system((cmd + " >/dev/null").c_str()) == 0;
    }
    ~PrivateCups() { Stop(); }
    PrivateCups(const PrivateCups&) = delete;
    PrivateCups& operator=(const PrivateCups&) = delete;

    bool Started() const { return m_started; }
    std::string Socket() const { return (m_dir / "cups.sock").string(); }
    void Stop() {
        if (m_started) std::system((LabCups() + " stop " + ShellQuote(m_dir.string())).c_str());
        m_started = false;
    }
    // lpstat against this scheduler.
    std::string Lpstat(const std::string& args) const {
        return Capture("CUPS_SERVER=" + ShellQuote(Socket()) + " lpstat " + args + " 2>/dev/null");
    }
    // Waits (bounded) until `lpstat -W completed -o` lists a job of `queue`.
    bool WaitForCompletedJob(const std::string& queue, std::chrono::seconds limit = std::chrono::seconds(60)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (Lpstat("-W completed -o").find(queue + "-") != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

private:
    std::filesystem::path m_dir;
    bool m_started = false;
};

// Two people for a scheduler with Debian's policy (PrivateCups with debian_policy): one outside
// lpadmin and one in it, both with PASSWORD, made with useradd (root) and removed again.
class PrinterPeople {
public:
    static constexpr const char* PASSWORD = "Lumiro-test-4";
    explicit PrinterPeople(const std::string& tag)
        : m_outsider("lm" + tag + std::to_string(::getpid() % 100000) + "o"),
          m_admin("lm" + tag + std::to_string(::getpid() % 100000) + "a") {
        m_made = Quiet("useradd -M -s /usr/sbin/nologin " + m_outsider) == 0 &&
                 Quiet("useradd -M -s /usr/sbin/nologin -G lpadmin " + m_admin) == 0 &&
                 Quiet("printf '%s\\n' '" + m_outsider + ":" + PASSWORD + "' '" + m_admin + ":" + PASSWORD +
                       "' | chpasswd") == 0;
    }
    ~PrinterPeople() {
        Quiet("userdel -f " + m_outsider);
        Quiet("userdel -f " + m_admin);
    }
    PrinterPeople(const PrinterPeople&) = delete;
    PrinterPeople& operator=(const PrinterPeople&) = delete;

    bool Made() const { return m_made; }
    const std::string& Outsider() const { return m_outsider; }
    const std::string& Admin() const { return m_admin; }

private:
    static int Quiet(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }
    std::string m_outsider, m_admin;
    bool m_made = false;
};

// Points libcups (this thread and the ones that follow) at a scheduler's socket.
inline void UseCupsServer(const std::string& socket) {
    ::setenv("CUPS_SERVER", socket.c_str(), 1);
    cupsSetServer(nullptr);
}

}  // namespace lumiro::test
