// What the package's whole-program tests share: the installed package's names, shell commands,
// the people a test makes on this machine (and removes), and the installed wizard started as one of
// them with a clean environment, as a menu would start it.
//
// Ownership: PeopleOnThisMachine removes only the accounts it made, and ends only their processes;
// PersonRun removes its own folder and ends its own wizard.
#pragma once

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/desktop.h"
#include "tests/e2e/wizard_run.h"
#include "tests/labkit/lab.h"

namespace lumiro::e2e::package {

using lumiro::labkit::ReadFile;

inline constexpr const char* PACKAGE = "lumiro-wizard";
inline constexpr const char* INSTALLED_LINK = "/usr/bin/lumiro-wizard";
inline constexpr const char* INSTALLED_PROGRAM = "/usr/lib/lumiro-wizard/lumiro-wizard";
inline constexpr const char* INSTALLED_HELPER = "/usr/lib/lumiro-wizard/lumiro-capture";
inline constexpr const char* NO_CAPABILITY = "0000000000000000";
inline constexpr const char* NET_RAW_ONLY = "0000000000002000";

inline constexpr const char* ADMIN_PASSWORD = "Lumiro-admin-7";

struct Output {
    int status = -1;
    std::string text;
};

// A shell command line's exit status and its standard output and error together.
inline Output Sh(const std::string& command) {
    Output out;
    if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
        char buf[512];
        size_t n = 0;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.text.append(buf, n);
        const int status = pclose(p);
        out.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return out;
}

inline std::string DebPath() {
    if (const char* deb = std::getenv("LUMIRO_PACKAGE_DEB"); deb != nullptr && *deb != '\0') return deb;
    return std::string(LUMIRO_SOURCE_DIR) + "/build-deb/lumiro-wizard_1.04-1_amd64.deb";
}

inline bool PackageInstalled() {
    return Sh(std::string("dpkg-query -W -f='${Status}' ") + PACKAGE).text.find("install ok installed") !=
           std::string::npos;
}

// Why a test that installs the package cannot run here ("" when it can): it needs root, the built
// package, no lumiro-wizard installed already (it is purged afterwards), and each of `tools`.
inline std::string WhyNoPackageTest(std::initializer_list<const char*> tools) {
    if (::geteuid() != 0) return "installing the package and making users needs root (CI runs as root)";
    if (!std::filesystem::exists(DebPath()))
        return "no package at " + DebPath() + " (build it with scripts/package, or set LUMIRO_PACKAGE_DEB)";
    if (PackageInstalled())
        return "lumiro-wizard is installed on this machine already; the test would remove it afterwards";
    for (const char* tool : tools)
        if (FindProgram(tool).empty()) return std::string(tool) + " is not installed";
    return "";
}


// The three people: a member of lpadmin, someone outside it, and the administrator whose password
// the outsider types (a member of lpadmin with a password).
struct People {
    std::string member, outsider, admin;
};

inline People PeopleFor(pid_t pid) {
    const std::string tag = "lmw" + std::to_string(pid % 100000);
    return {tag + "m", tag + "o", tag + "a"};
}

// A process's line of /proc/PID/status that starts with `key` (its value, trimmed); "" when none.
inline std::string StatusField(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + ":", 0) != 0) continue;
        const std::size_t start = line.find_first_not_of(" \t", key.size() + 1);
        return start == std::string::npos ? "" : line.substr(start);
    }
    return "";
}

// The processes whose real user is `uid`.
inline std::vector<pid_t> ProcessesOf(uid_t uid) {
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != 0) continue;
        std::istringstream uids(StatusField(static_cast<pid_t>(pid), "Uid"));
        long real = -1;
        if (uids >> real && real == static_cast<long>(uid)) found.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    return found;
}

// Makes the people and removes them again, with their homes and anything they left running: only
// the accounts this test made (a name that exists already is never touched), and only the
// processes of those accounts' own user ids.
class PeopleOnThisMachine {
public:
    explicit PeopleOnThisMachine(const People& people) : m_people(people) {}
    ~PeopleOnThisMachine() {
        for (const auto& [name, uid] : m_made) {
            EndProcessesOf(uid);
            const Output removed = Sh("userdel -r -- " + name);
            if (removed.status != 0) ADD_FAILURE() << "userdel " << name << ": " << removed.text;
        }
    }
    PeopleOnThisMachine(const PeopleOnThisMachine&) = delete;
    PeopleOnThisMachine& operator=(const PeopleOnThisMachine&) = delete;

    bool Make(std::string* why) {
        const struct {
            const std::string& name;
            bool admin_group;
        } wanted[] = {{m_people.member, true}, {m_people.outsider, false}, {m_people.admin, true}};
        for (const auto& w : wanted) {
            if (::getpwnam(w.name.c_str()) != nullptr) {
                *why = "an account named " + w.name + " exists already; the test makes its own";
                return false;
            }
            const Output made = Sh("useradd -m -s /bin/sh " + std::string(w.admin_group ? "-G lpadmin " : "") + "-- " + w.name);
            const passwd* pw = ::getpwnam(w.name.c_str());
            if (made.status != 0 || pw == nullptr) {
                *why = "useradd " + w.name + ": " + made.text;
                return false;
            }
            m_made.emplace_back(w.name, pw->pw_uid);
        }
        const Output pw = Sh("echo '" + m_people.admin + ":" + ADMIN_PASSWORD + "' | chpasswd");
        if (pw.status != 0) *why = "chpasswd: " + pw.text;
        return pw.status == 0;
    }

private:
    static void EndProcessesOf(uid_t uid) {
        if (uid == 0) return;
        for (int round = 0; round < 100; ++round) {
            const std::vector<pid_t> left = ProcessesOf(uid);
            if (left.empty()) return;
            for (pid_t pid : left) ::kill(pid, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    People m_people;
    std::vector<std::pair<std::string, uid_t>> m_made;
};


struct Person {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
};

inline Person Lookup(const std::string& name) {
    Person p;
    p.name = name;
    if (const passwd* pw = getpwnam(name.c_str())) {
        p.uid = pw->pw_uid;
        p.gid = pw->pw_gid;
        p.home = pw->pw_dir;
    }
    return p;
}


// The installed wizard started as `person` with a clean environment, as a menu would start it;
// the page pictures go to a folder the person owns.
class PersonRun {
public:
    PersonRun(const Desktop& desktop, const Person& person, const std::string& tag) : m_desktop(desktop), m_person(person) {
        m_dir = "/tmp/lumiro-pkg-" + std::to_string(::getpid()) + "-" + tag;
        Sh("rm -rf " + m_dir + " && mkdir -p " + m_dir + "/shots " + m_dir + "/run && chmod 700 " + m_dir +
            "/run && chown -R " + person.name + ": " + m_dir + " && chmod 755 " + m_dir);
    }
    ~PersonRun() {
        m_process.Terminate();
        Sh("rm -rf " + m_dir);
    }
    PersonRun(const PersonRun&) = delete;
    PersonRun& operator=(const PersonRun&) = delete;

    // extra: more setpriv options (--no-new-privs); environment: more VARIABLE=value entries.
    bool Start(const std::vector<std::string>& extra = {}, const std::vector<std::string>& environment = {}) {
        std::vector<std::string> args = {"setpriv", "--reuid=" + std::to_string(m_person.uid),
                                         "--regid=" + std::to_string(m_person.gid), "--init-groups"};
        args.insert(args.end(), extra.begin(), extra.end());
        const char* cups = std::getenv("CUPS_SERVER");
        args.insert(args.end(), {"env", "-i", "HOME=" + m_person.home, "USER=" + m_person.name,
                                 "LOGNAME=" + m_person.name, "LANG=C.UTF-8", "PATH=/usr/local/bin:/usr/bin:/bin",
                                 "XDG_STATE_HOME=" + StateHome(), "XDG_RUNTIME_DIR=" + m_dir + "/run",
                                 "LUMIRO_PAGE_SHOTS=" + m_dir + "/shots", "LUMIRO_LAB_ONLY=1",
                                 std::string("CUPS_SERVER=") + (cups != nullptr ? cups : "")});
        for (const std::string& e : m_desktop.ProgramEnvironment()) args.push_back(e);
        args.insert(args.end(), environment.begin(), environment.end());
        args.push_back(INSTALLED_LINK);
        return m_process.Start(args, {}, m_dir + "/out.txt", m_dir + "/err.txt");
    }
    std::string StateHome() const { return m_person.home + "/.local/state"; }
    std::string Pages() const { return ReadFile(m_dir + "/shots/pages.log"); }
    int Times(const std::string& page) const { return PageTimes(Pages(), page); }
    std::string Errors() const { return ReadFile(m_dir + "/err.txt"); }
    const std::string& Dir() const { return m_dir; }
    Child& Process() { return m_process; }

private:
    const Desktop& m_desktop;
    Person m_person;
    std::string m_dir;
    Child m_process;
};


}  // namespace lumiro::e2e::package
