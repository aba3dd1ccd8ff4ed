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
#include "tests/e2e/package_kit.h"
#include "tests/e2e/wizard_run.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"

namespace {

namespace fs = std::filesystem;
using namespace lumiro::e2e;
using namespace lumiro::labkit;
using namespace lumiro::e2e::package;
using namespace std::chrono_literals;
using lumiro::platform::Surface;

constexpr const char* AUTH_CAPTION = "인증 필요";
constexpr const char* CONNECT_CAPTION = "프린터에 연결";
constexpr const char* QUEUE_DEVICE = "device for Office_Printer: ipp://192.168.0.1:631/printers/Office%20Printer";
// The people, passed from the test process to its lab child.
constexpr const char* PEOPLE_ENV = "LUMIRO_PACKAGE_TEST_PEOPLE";

// Why the test cannot run here ("" when it can).
std::string WhyNotHere() {
    return WhyNoPackageTest({"apt-get", "useradd", "userdel", "chpasswd", "setpriv", "getcap"});
}

// ---- inside the lab ----

std::string Queues() { return Sh("lpstat -v").text; }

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
