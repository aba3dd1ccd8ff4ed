// The Debian package, installed for real: `apt-get install ./lumiro-wizard_….deb` puts the program
// in place with cap_net_raw on its capture helper alone, and the installed /usr/bin/lumiro-wizard
// runs in the lab as people the test makes (and removes) against a computer-side cupsd with Debian's
// default policy: a member of lpadmin adds a box's printer without a password, the program with no
// capability and its helper with cap_net_raw; someone outside lpadmin is asked for an
// administrator's log-in, and the right one adds the printer while cancelling adds nothing and says
// why; a library named by SDL_DYNAMIC_API runs without the capability; the program whose helper
// cannot get the capability says it needs the rights and opens no page. Then `apt-get purge` and no
// file of the package is left.
//
// It needs root (it installs a package and makes users) and the package built by scripts/package
// (build-deb/ of the source tree, or LUMIRO_PACKAGE_DEB); without either it is skipped, saying why.
// It refuses to run where lumiro-wizard is installed already (it would remove it afterwards).
#include <dirent.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/text.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/wizard_run.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"

namespace {

namespace fs = std::filesystem;
using namespace lumiro::e2e;
using namespace lumiro::labkit;
using namespace std::chrono_literals;
using lumiro::platform::Surface;

constexpr const char* PACKAGE = "lumiro-wizard";
constexpr const char* INSTALLED_LINK = "/usr/bin/lumiro-wizard";
constexpr const char* INSTALLED_PROGRAM = "/usr/lib/lumiro-wizard/lumiro-wizard";
constexpr const char* INSTALLED_HELPER = "/usr/lib/lumiro-wizard/lumiro-capture";
constexpr const char* NO_CAPABILITY = "0000000000000000";
constexpr const char* NET_RAW_ONLY = "0000000000002000";
constexpr const char* AUTH_CAPTION = "인증 필요";
constexpr const char* CONNECT_CAPTION = "프린터에 연결";
constexpr const char* ADMIN_PASSWORD = "Lumiro-admin-7";
constexpr const char* QUEUE_DEVICE = "device for Office_Printer: ipp://192.168.0.1:631/printers/Office%20Printer";
// The people, passed from the test process to its lab child.
constexpr const char* PEOPLE_ENV = "LUMIRO_PACKAGE_TEST_PEOPLE";

struct Output {
    int status = -1;
    std::string text;
};

// A shell command line's exit status and its standard output and error together.
Output Sh(const std::string& command) {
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

std::string DebPath() {
    if (const char* deb = std::getenv("LUMIRO_PACKAGE_DEB"); deb != nullptr && *deb != '\0') return deb;
    return std::string(LUMIRO_SOURCE_DIR) + "/build-deb/lumiro-wizard_1.04-1_amd64.deb";
}

bool PackageInstalled() {
    return Sh(std::string("dpkg-query -W -f='${Status}' ") + PACKAGE).text.find("install ok installed") !=
           std::string::npos;
}

// Why the test cannot run here ("" when it can).
std::string WhyNotHere() {
    if (::geteuid() != 0) return "installing the package and making users needs root (CI runs as root)";
    if (!fs::exists(DebPath()))
        return "no package at " + DebPath() + " (build it with scripts/package, or set LUMIRO_PACKAGE_DEB)";
    if (PackageInstalled())
        return "lumiro-wizard is installed on this machine already; the test would remove it afterwards";
    for (const char* tool : {"apt-get", "useradd", "userdel", "chpasswd", "setpriv", "getcap"})
        if (FindProgram(tool).empty()) return std::string(tool) + " is not installed";
    return "";
}

// The three people: a member of lpadmin, someone outside it, and the administrator whose password
// the outsider types (a member of lpadmin with a password).
struct People {
    std::string member, outsider, admin;
};

People PeopleFor(pid_t pid) {
    const std::string tag = "lmw" + std::to_string(pid % 100000);
    return {tag + "m", tag + "o", tag + "a"};
}

// A process's line of /proc/PID/status that starts with `key` (its value, trimmed); "" when none.
std::string StatusField(pid_t pid, const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(key + ":", 0) != 0) continue;
        const std::size_t start = line.find_first_not_of(" \t", key.size() + 1);
        return start == std::string::npos ? "" : line.substr(start);
    }
    return "";
}

// The processes whose real user is `uid`.
std::vector<pid_t> ProcessesOf(uid_t uid) {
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

// ---- inside the lab ----

struct Person {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string home;
};

Person Lookup(const std::string& name) {
    Person p;
    p.name = name;
    if (const passwd* pw = getpwnam(name.c_str())) {
        p.uid = pw->pw_uid;
        p.gid = pw->pw_gid;
        p.home = pw->pw_dir;
    }
    return p;
}

std::string Queues() { return Sh("lpstat -v").text; }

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

// Starts the wizard as the person and double-clicks the first box once its search is over; the
// main window's id, or "" with the failure recorded.
std::string DoubleClickFirstBox(const Desktop& desktop, PersonRun& run) {
    EXPECT_TRUE(run.Start());
    const std::string window = desktop.WaitForWindow(WIZARD_TITLE, WINDOW_LIMIT);
    EXPECT_FALSE(window.empty()) << "no main window; the wizard said: " << run.Errors();
    if (window.empty()) return "";
    if (!WaitUntil(40s, [&] { return run.Times("device-list") >= 2; })) {
        ADD_FAILURE() << "no device list after the search: " << run.Pages() << run.Errors();
        return "";
    }
    int wx = 0, wy = 0, rx = 0, ry = 0;
    EXPECT_TRUE(desktop.WindowPosition(window, &wx, &wy));
    if (!WaitUntil(5s, [&] { return FindSelectedRowOnScreen(desktop, wx, wy, &rx, &ry); })) {
        ADD_FAILURE() << "no box in the list";
        return "";
    }
    DoubleClickAt(desktop, rx + 200, ry + 20);
    return window;
}

void CloseWizard(const Desktop& desktop, PersonRun& run, const std::string& window) {
    desktop.Xdotool("windowactivate --sync " + window + " key alt+F4");
    EXPECT_EQ(run.Process().WaitExit(15s), 0) << run.Errors();
}

void RemoveQueues() { Sh("lpstat -v | sed -n 's/^device for \\([^:]*\\):.*/\\1/p' | xargs -r -n1 lpadmin -x"); }

// The state and the lock are the person's own.
void ExpectOwnState(const PersonRun& run, const Person& person) {
    struct stat st {};
    const std::string state = run.StateHome() + "/lumiro-wizard";
    ASSERT_EQ(::lstat(state.c_str(), &st), 0) << "no state folder " << state;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, person.uid);
    const std::string lock_folder = run.Dir() + "/run/lumiro-wizard";
    ASSERT_EQ(::lstat(lock_folder.c_str(), &st), 0) << "no lock folder " << lock_folder;
    EXPECT_EQ(st.st_uid, person.uid);
}

// The running wizard's capture helper: its child named lumiro-capture; 0 when none.
pid_t HelperOf(pid_t program) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return 0;
    pid_t found = 0;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != 0) continue;
        if (StatusField(static_cast<pid_t>(pid), "PPid") == std::to_string(program) &&
            StatusField(static_cast<pid_t>(pid), "Name") == "lumiro-capture") {
            found = static_cast<pid_t>(pid);
        }
    }
    ::closedir(proc);
    return found;
}

// The program runs with no capability at all; its helper, with cap_net_raw and nothing else.
void ExpectTheRightOnTheHelperOnly(PersonRun& run) {
    const pid_t program = run.Process().Pid();
    EXPECT_EQ(StatusField(program, "CapEff"), NO_CAPABILITY);
    EXPECT_EQ(StatusField(program, "CapPrm"), NO_CAPABILITY);
    const pid_t helper = HelperOf(program);
    ASSERT_GT(helper, 0) << "no capture helper runs under the wizard";
    EXPECT_EQ(StatusField(helper, "CapEff"), NET_RAW_ONLY);
    EXPECT_EQ(StatusField(helper, "CapPrm"), NET_RAW_ONLY);
}

void MemberAddsWithoutPassword(const Desktop& desktop, const Person& member) {
    SCOPED_TRACE("member of lpadmin");
    PersonRun run(desktop, member, "member");
    const std::string window = DoubleClickFirstBox(desktop, run);
    ASSERT_FALSE(window.empty());
    ExpectTheRightOnTheHelperOnly(run);
    ASSERT_TRUE(WaitUntil(30s, [&] { return run.Times("detail") >= 1; })) << run.Pages() << run.Errors();
    EXPECT_TRUE(desktop.WindowsNamed(AUTH_CAPTION).empty()) << "a member was asked to log in";
    EXPECT_NE(Queues().find(QUEUE_DEVICE), std::string::npos) << Queues();
    ExpectOwnState(run, member);
    CloseWizard(desktop, run, window);
    RemoveQueues();
}

// The outsider's log-in dialog: the name field holds their own name; the administrator's name
// replaces it and the password follows.
void LogInAs(const Desktop& desktop, const std::string& dialog, const std::string& name, const std::string& password) {
    desktop.Xdotool("windowactivate --sync " + dialog + " sleep 0.3 key shift+Tab End shift+Home");
    desktop.Xdotool("type --delay 40 " + name);
    desktop.Xdotool("key Tab");
    desktop.Xdotool("type --delay 40 " + password);
    desktop.Xdotool("key Return");
}

void OutsiderLogsInAsAdministrator(const Desktop& desktop, const Person& outsider, const std::string& admin) {
    SCOPED_TRACE("outside lpadmin, the administrator's password");
    PersonRun run(desktop, outsider, "outsider-ok");
    const std::string window = DoubleClickFirstBox(desktop, run);
    ASSERT_FALSE(window.empty());
    const std::string dialog = desktop.WaitForWindow(AUTH_CAPTION, 30s);
    ASSERT_FALSE(dialog.empty()) << "no log-in dialog: " << run.Pages() << run.Errors();
    EXPECT_EQ(Queues().find(QUEUE_DEVICE), std::string::npos) << "a queue before the log-in: " << Queues();
    // On the screen it is the dialog the test draws: the computer's CUPS, the outsider's own name,
    // the focus in the empty password field.
    const char* cups = std::getenv("CUPS_SERVER");
    const std::wstring server = lumiro::platform::Utf8ToWide(cups != nullptr && *cups != '\0' ? cups : "localhost");
    EXPECT_EQ(ScreenShowsDialog(desktop, dialog,
                                testkit::LogInDialogLook(server, lumiro::platform::Utf8ToWide(outsider.name), false),
                                "package-login"),
              "");
    // A wrong password first: the dialog comes back for another try, nothing is added.
    LogInAs(desktop, dialog, admin, "wrong-password");
    ASSERT_TRUE(WaitUntil(20s, [&] { return desktop.WindowsNamed(AUTH_CAPTION).size() == 1 &&
                                            desktop.WindowsNamed(AUTH_CAPTION)[0] != dialog; }))
        << "no second try after a wrong password";
    EXPECT_EQ(Queues().find(QUEUE_DEVICE), std::string::npos) << Queues();
    // The second try keeps the name typed and says, in red under the fields, why it came back.
    EXPECT_EQ(ScreenShowsDialog(desktop, desktop.WindowsNamed(AUTH_CAPTION)[0],
                                testkit::LogInDialogLook(server, lumiro::platform::Utf8ToWide(admin), true),
                                "package-login-again"),
              "");
    LogInAs(desktop, desktop.WindowsNamed(AUTH_CAPTION)[0], admin, ADMIN_PASSWORD);
    ASSERT_TRUE(WaitUntil(30s, [&] { return run.Times("detail") >= 1; })) << run.Pages() << run.Errors();
    EXPECT_NE(Queues().find(QUEUE_DEVICE), std::string::npos) << Queues();
    // libcups never asked on the terminal (the program has none; its standard input is /dev/null).
    EXPECT_EQ(run.Errors().find("Password for"), std::string::npos) << run.Errors();
    CloseWizard(desktop, run, window);
    RemoveQueues();
}

void OutsiderCancels(const Desktop& desktop, const Person& outsider) {
    SCOPED_TRACE("outside lpadmin, cancelled");
    PersonRun run(desktop, outsider, "outsider-cancel");
    const std::string window = DoubleClickFirstBox(desktop, run);
    ASSERT_FALSE(window.empty());
    const std::string dialog = desktop.WaitForWindow(AUTH_CAPTION, 30s);
    ASSERT_FALSE(dialog.empty()) << "no log-in dialog: " << run.Pages() << run.Errors();
    // The connect dialog may still be on the screen under the log-in; the message is the window of
    // that title that comes after the cancel.
    const std::vector<std::string> before = desktop.WindowsNamed(CONNECT_CAPTION);
    desktop.Xdotool("windowactivate --sync " + dialog + " sleep 0.3 key Escape");
    ASSERT_TRUE(WaitUntil(10s, [&] { return desktop.WindowsNamed(AUTH_CAPTION).empty(); })) << "the log-in stays";
    std::string message;
    WaitUntil(15s, [&] {
        for (const std::string& id : desktop.WindowsNamed(CONNECT_CAPTION))
            if (std::find(before.begin(), before.end(), id) == before.end()) message = id;
        return !message.empty();
    });
    ASSERT_FALSE(message.empty()) << "no message after cancelling: " << run.Pages() << run.Errors();
    Surface screen;
    desktop.Xdotool("sleep 0.5");
    // The message (that adding printers needs the right to administer printers, naming the group)
    // is in this picture.
    desktop.Screenshot(&screen, ScreenshotPath("package-login-cancelled"));
    EXPECT_EQ(Queues().find("device for"), std::string::npos) << "a queue was left: " << Queues();
    desktop.Xdotool("windowactivate --sync " + message + " key Return");
    ASSERT_TRUE(WaitUntil(10s, [&] { return desktop.WindowsNamed(CONNECT_CAPTION).empty(); }));
    EXPECT_EQ(run.Times("detail"), 0) << run.Pages();
    EXPECT_EQ(Queues().find("device for"), std::string::npos) << Queues();
    CloseWizard(desktop, run, window);
}

// SDL loads the library SDL_DYNAMIC_API names, whoever set it: it runs in the program, which holds
// no capability, and the search works as ever through the helper.
void SdlDynamicApiRunsNothingWithTheCapability(const Desktop& desktop, const Person& member) {
    SCOPED_TRACE("SDL_DYNAMIC_API");
    PersonRun run(desktop, member, "dynamic-api");
    const std::string library = run.Dir() + "/loadmark.so";
    const std::string mark = run.Dir() + "/run/loadmark.txt";
    ASSERT_EQ(Sh("cp " + std::string(LUMIRO_LOADMARK_LIBRARY) + " " + library + " && chmod 755 " + library).status, 0);
    ASSERT_TRUE(run.Start({}, {"SDL_DYNAMIC_API=" + library, "LUMIRO_LOADMARK=" + mark}));
    const std::string window = desktop.WaitForWindow(WIZARD_TITLE, WINDOW_LIMIT);
    ASSERT_FALSE(window.empty()) << "no main window; the wizard said: " << run.Errors();
    ASSERT_TRUE(WaitUntil(40s, [&] { return run.Times("device-list") >= 2; })) << run.Pages() << run.Errors();
    ExpectTheRightOnTheHelperOnly(run);
    // Whatever the library recorded of the processes it ran in: no capability in any.
    const std::string marks = ReadFile(mark);
    std::istringstream lines(marks);
    for (std::string line; std::getline(lines, line);) EXPECT_NE(line.find(NO_CAPABILITY), std::string::npos) << line;
    CloseWizard(desktop, run, window);
}

void WithoutTheCapability(const Desktop& desktop, const Person& member) {
    SCOPED_TRACE("without cap_net_raw");
    PersonRun run(desktop, member, "no-capability");
    // With no_new_privs an exec grants no file capability: the helper runs as a copy would on a
    // file system that cannot hold one. (Taking net_raw out of the bounding set instead makes the
    // exec itself fail.)
    ASSERT_TRUE(run.Start({"--no-new-privs"}));
    const std::string box = desktop.WaitForWindow(WIZARD_TITLE, 15s);
    ASSERT_FALSE(box.empty()) << "no message: " << run.Errors();
    Surface screen;
    desktop.Xdotool("sleep 0.5");
    desktop.Screenshot(&screen, ScreenshotPath("package-no-capability"));
    desktop.Xdotool("windowactivate --sync " + box + " key Return");
    EXPECT_EQ(run.Process().WaitExit(15s), 0) << run.Errors();
    EXPECT_EQ(run.Pages(), "") << "pages were shown without the capability";
}

void PeopleUseTheInstalledWizard() {
    const char* names = std::getenv(PEOPLE_ENV);
    ASSERT_NE(names, nullptr);
    std::istringstream in(names);
    People people;
    in >> people.member >> people.outsider >> people.admin;
    const Person member = Lookup(people.member), outsider = Lookup(people.outsider);
    ASSERT_NE(member.uid, 0u);
    ASSERT_NE(outsider.uid, 0u);
    LUMIRO_START_DESKTOP(desktop);
    MemberAddsWithoutPassword(desktop, member);
    OutsiderLogsInAsAdministrator(desktop, outsider, people.admin);
    OutsiderCancels(desktop, outsider);
    SdlDynamicApiRunsNothingWithTheCapability(desktop, member);
    WithoutTheCapability(desktop, member);
}

LabSetup PackageLab() {
    LabSetup setup;
    setup.boxes = ExampleBoxes("demo.boxes");
    setup.cups = true;
    setup.cups_debian_policy = true;
    setup.timeout_seconds = 500;
    return setup;
}

void InLab() {
    LUMIRO_LAB_BODY(PackageLab());
    PeopleUseTheInstalledWizard();
}

// ---- the test process: install, run the lab, purge ----

std::vector<std::string> PackageFiles() {
    std::vector<std::string> files;
    std::istringstream lines(Sh(std::string("dpkg -L ") + PACKAGE).text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] == '/') files.push_back(line);
    return files;
}

void ExpectInstalledLayout() {
    std::error_code ec;
    EXPECT_EQ(fs::read_symlink(INSTALLED_LINK, ec), fs::path("../lib/lumiro-wizard/lumiro-wizard"));
    EXPECT_TRUE(fs::exists("/usr/lib/lumiro-wizard/qrv-npf.sys"));
    EXPECT_TRUE(fs::exists("/usr/share/applications/example.lumiro.wizard.desktop"));
    EXPECT_TRUE(fs::exists("/usr/share/metainfo/example.lumiro.wizard.metainfo.xml"));
    EXPECT_TRUE(fs::exists("/usr/share/man/man1/lumiro-wizard.1.gz"));
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string s = std::to_string(size);
        EXPECT_TRUE(fs::exists("/usr/share/icons/hicolor/" + s + "x" + s + "/apps/example.lumiro.wizard.png")) << s;
    }
    // The capability is on the helper alone.
    const Output program_caps = Sh(std::string("getcap ") + INSTALLED_PROGRAM);
    EXPECT_EQ(program_caps.text, "") << "the program has a capability";
    const Output caps = Sh(std::string("getcap ") + INSTALLED_HELPER);
    EXPECT_NE(caps.text.find("cap_net_raw=ep"), std::string::npos) << "postinst gave the helper no capability: " << caps.text;
    // The helper needs the C library and libpcap and nothing else.
    if (!FindProgram("readelf").empty()) {
        const Output needed = Sh(std::string("readelf -d ") + INSTALLED_HELPER + " | sed -n 's/.*(NEEDED).*\\[\\(.*\\)\\]/\\1/p' | sort");
        EXPECT_EQ(needed.text, "libc.so.6\nlibpcap.so.0.8\n");
    }
    const Output version = Sh(std::string(INSTALLED_LINK) + " --version");
    EXPECT_EQ(version.status, 0);
    // A package built without the maker's key trusts the repository's test key, and says so.
    const bool test_key = ReadFile("/usr/lib/lumiro-wizard/update-signing.pub") ==
                          ReadFile(std::string(LUMIRO_SOURCE_DIR) + "/tools/updateserver/keys/test-update-signing.pub");
    EXPECT_EQ(version.text, test_key ? "lumiro-wizard 1.04\nupdate key: the repository's TEST key (not fit to ship): "
                                       "online updates run only inside the test lab\n"
                                     : "lumiro-wizard 1.04\n");
}

TEST(PackageXvfb, InstalledProgramRunsAsThePersonAndPurgeLeavesNothing) {
    if (InLabChild()) {
        InLab();
        return;
    }
    if (const std::string why = WhyNotHere(); !why.empty()) GTEST_SKIP() << why;

    const std::string apt = "DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -q ";
    const Output installed = Sh(apt + "install --no-install-recommends " + DebPath());
    ASSERT_EQ(installed.status, 0) << installed.text;
    const std::vector<std::string> files = PackageFiles();
    EXPECT_FALSE(files.empty());
    ExpectInstalledLayout();

    {
        const People people = PeopleFor(::getpid());
        PeopleOnThisMachine made(people);
        std::string why;
        if (made.Make(&why)) {
            ::setenv(PEOPLE_ENV, (people.member + " " + people.outsider + " " + people.admin).c_str(), 1);
            InLab();
        } else {
            ADD_FAILURE() << why;
        }
    }

    const Output purged = Sh(apt + "purge " + PACKAGE);
    EXPECT_EQ(purged.status, 0) << purged.text;
    EXPECT_FALSE(PackageInstalled());
    for (const std::string& f : files) {
        // Shared folders such as /usr/share/icons/hicolor/16x16 stay; what the package owned goes.
        std::error_code ec;
        const bool left = fs::exists(fs::symlink_status(f, ec)) && !fs::is_directory(fs::symlink_status(f, ec));
        EXPECT_FALSE(left) << f << " is left after the purge";
    }
    EXPECT_FALSE(fs::exists("/usr/lib/lumiro-wizard")) << "/usr/lib/lumiro-wizard is left after the purge";
}

}  // namespace
