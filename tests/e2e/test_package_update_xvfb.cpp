// The online update of the installed package, for real: the 1.04 package installed with apt-get, a
// private system bus with polkitd and packagekitd of this machine on it, and the lab's download
// server serving a signed lumiro-wizard 1.05 package made by the test from the 1.04 one (its control
// Version and the program's version text changed, nothing else). The installed wizard, run as a
// person in the lab, is offered 1.05; packages of another name, of another architecture, of a lower
// version or of a version other than their statement's are refused with nothing installed; polkit
// refusing gives the failure state, still 1.04; no package service on the bus gives the failure
// state with the page saying so; polkit allowing installs 1.05 through PackageKit: dpkg says 1.05,
// the program says 1.05, its helper still holds cap_net_raw, a wizard that was running meanwhile
// still ends normally, and the next start offers no update. Then the package is purged again.
//
// polkitd runs in a mount namespace of its own whose rules folders are a folder of the test, with
// one rule for the test's person that asks a file of the test what to answer: this machine's polkit
// rules are never touched.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/desktop.h"
#include "tests/e2e/package_kit.h"
#include "tests/e2e/wizard_run.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"
#include "tests/testkit/private_system_bus.h"

namespace {

namespace fs = std::filesystem;
using namespace lumiro::e2e;
using namespace lumiro::e2e::package;
using namespace std::chrono_literals;
using lumiro::labkit::ReadFile;
using lumiro::platform::Surface;

// The update page's "업데이트" button, in page pixels.
constexpr int UPDATE_X = 364, UPDATE_Y = 323;
// The rows of the update page where a packaged wizard's note is painted.
constexpr int NOTE_TOP = 237, NOTE_BOTTOM = 251;
constexpr char SHARED_VARIABLE[] = "LUMIRO_PACKAGE_UPDATE_FOLDER";
constexpr char PEOPLE_VARIABLE[] = "LUMIRO_PACKAGE_UPDATE_PEOPLE";
constexpr char SERVED_NAME[] = "lumiro_network_printer_setup_1.05.exe";
// The one rule: PackageKit's actions for the test's person are answered by the decision file.
constexpr char POLKIT_RULE[] = R"(polkit.addRule(function(action, subject) {
    if (action.id.indexOf("org.freedesktop.packagekit.") != 0 || subject.user != "@PERSON@")
        return null;
    var decision = polkit.spawn(["/bin/cat", "@DECISION@"]).trim();
    return decision == "yes" ? polkit.Result.YES : polkit.Result.NO;
});
)";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

std::string InstalledVersion() { return Sh("dpkg-query -W -f='${Version}' lumiro-wizard").text; }

// The folder both sides share: the served file, the packages made from 1.04, the buses' sockets,
// polkit's rules and decision, the services' logs.
fs::path Shared() {
    const char* dir = std::getenv(SHARED_VARIABLE);
    return dir != nullptr ? fs::path(dir) : fs::path();
}

// ---- the test process: the packages, the buses and services, install and purge ----

std::string WhyNotHere() {
    if (std::string why = WhyNoPackageTest(
            {"apt-get", "useradd", "userdel", "setpriv", "getcap", "dpkg-deb", "dbus-daemon", "unshare"});
        !why.empty())
        return why;
    if (Sh("dpkg --print-architecture").text != "amd64\n")
        return "the lab's download server signs packages for amd64, and this machine is not";
    for (const char* program : {"/usr/libexec/packagekitd", "/usr/lib/polkit-1/polkitd"})
        if (!fs::exists(program)) return std::string(program) + " is not installed (scripts/install-deps)";
    if (Sh("/usr/bin/python3 -c 'import dbus'").status != 0) return "python3-dbus is not installed";
    return "";
}

// The 1.04 package unpacked, changed and built again. The program's version text is compiled in
// (a wide string, four bytes a character): exactly one "1.04" of that form must be in it.
bool MakePackages(const fs::path& dir, std::string* why) {
    const fs::path tree = dir / "tree";
    if (const Output unpacked = Sh("dpkg-deb -R '" + DebPath() + "' '" + tree.string() + "'"); unpacked.status != 0) {
        *why = "dpkg-deb -R: " + unpacked.text;
        return false;
    }
    const fs::path program = tree / "usr/lib/lumiro-wizard/lumiro-wizard";
    std::string bytes = ReadFile(program.string());
    const std::string old_text("1\0\0\0.\0\0\0" "0\0\0\0" "4\0\0\0\0\0\0\0", 20);
    const std::string new_text("1\0\0\0.\0\0\0" "0\0\0\0" "5\0\0\0\0\0\0\0", 20);
    const std::size_t at = bytes.find(old_text);
    if (at == std::string::npos || bytes.find(old_text, at + 1) != std::string::npos) {
        *why = "the program's version text L\"1.04\" is not in it exactly once";
        return false;
    }
    bytes.replace(at, old_text.size(), new_text);
    std::ofstream(program, std::ios::binary | std::ios::trunc) << bytes;
    const std::string control = ReadFile((tree / "DEBIAN/control").string());
    // The package's list of checksums says what the changed program is.
    const std::string sums = (dir / "md5sums").string();
    Sh("cd '" + tree.string() + "' && md5sum usr/lib/lumiro-wizard/lumiro-wizard > '" + sums + "' && "
       "grep -v ' usr/lib/lumiro-wizard/lumiro-wizard$' DEBIAN/md5sums >> '" + sums + "' && mv '" + sums +
       "' DEBIAN/md5sums");
    const struct {
        const char* name;
        std::string control;
    } packages[] = {
        {"good.deb", Replaced(control, "Version: 1.04-1", "Version: 1.05-1")},
        {"other-name.deb", Replaced(Replaced(control, "Version: 1.04-1", "Version: 1.05-1"), "Package: lumiro-wizard",
                                    "Package: lumiro-wizard-other")},
        {"other-arch.deb", Replaced(Replaced(control, "Version: 1.04-1", "Version: 1.05-1"), "Architecture: amd64",
                                    "Architecture: i386")},
        {"lower.deb", Replaced(control, "Version: 1.04-1", "Version: 1.03-1")},
        {"not-its-statement.deb", Replaced(control, "Version: 1.04-1", "Version: 1.06-1")},
    };
    for (const auto& p : packages) {
        if (p.control == control) {
            *why = std::string("the control file did not change for ") + p.name + ":\n" + control;
            return false;
        }
        std::ofstream(tree / "DEBIAN/control", std::ios::trunc) << p.control;
        const Output built = Sh("dpkg-deb --root-owner-group -b '" + tree.string() + "' '" + (dir / p.name).string() + "'");
        if (built.status != 0) {
            *why = std::string("dpkg-deb -b ") + p.name + ": " + built.text;
            return false;
        }
    }
    return true;
}

// A bus, polkitd and packagekitd for the test, ended (by their own ids) when it goes.
class PackageServices {
public:
    explicit PackageServices(const fs::path& dir) : m_dir(dir) {}
    ~PackageServices() {
        for (Child* child : {&m_packagekit, &m_polkit, &m_emptyBus, &m_bus}) child->Terminate();
    }
    PackageServices(const PackageServices&) = delete;
    PackageServices& operator=(const PackageServices&) = delete;

    bool Start(const std::string& person, std::string* why) {
        if (!StartBus(m_bus, "system_bus", why) || !StartBus(m_emptyBus, "empty_bus", why)) return false;
        fs::create_directories(m_dir / "rules");
        std::ofstream(m_dir / "decision") << "no\n";
        std::ofstream(m_dir / "rules/10-lumiro-package-update-test.rules")
            << Replaced(Replaced(POLKIT_RULE, "@PERSON@", person), "@DECISION@", (m_dir / "decision").string());
        const std::string rules = (m_dir / "rules").string();
        const std::string address = "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (m_dir / "system_bus").string();
        // This machine's rules folders, in polkitd's own mount namespace, show the test's rule alone.
        if (!m_polkit.Start({"unshare", "--mount", "--propagation", "private", "--", "/bin/sh", "-c",
                             "mount --bind '" + rules + "' /etc/polkit-1/rules.d && mount --bind '" + rules +
                                 "' /usr/share/polkit-1/rules.d && exec /usr/lib/polkit-1/polkitd --no-debug"},
                            {address}, (m_dir / "polkitd.out").string(), (m_dir / "polkitd.err").string()) ||
            !WaitForName("org.freedesktop.PolicyKit1")) {
            *why = "polkitd did not come up: " + ReadFile((m_dir / "polkitd.err").string());
            return false;
        }
        if (!m_packagekit.Start({"/usr/libexec/packagekitd", "--keep-environment", "--disable-timer"},
                                {address, "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8"},
                                (m_dir / "packagekitd.out").string(), (m_dir / "packagekitd.err").string()) ||
            !WaitForName("org.freedesktop.PackageKit")) {
            *why = "packagekitd did not come up: " + ReadFile((m_dir / "packagekitd.err").string());
            return false;
        }
        return true;
    }
    std::string Logs() const {
        return "polkitd: " + ReadFile((m_dir / "polkitd.err").string()) +
               "\npackagekitd: " + ReadFile((m_dir / "packagekitd.err").string());
    }

private:
    bool StartBus(Child& bus, const std::string& name, std::string* why) {
        const fs::path socket = m_dir / name;
        std::ofstream(m_dir / (name + ".conf")) << testkit::SystemBusConfig(socket.string());
        if (!bus.Start({"dbus-daemon", "--config-file=" + (m_dir / (name + ".conf")).string(), "--nofork", "--nopidfile"},
                       {}, (m_dir / (name + ".out")).string(), (m_dir / (name + ".err")).string()) ||
            !WaitUntil(10s, [&] { return fs::exists(socket); })) {
            *why = "dbus-daemon did not listen at " + socket.string();
            return false;
        }
        // People connect to it as they would to the system's bus.
        fs::permissions(socket, fs::perms::all);
        return true;
    }
    bool WaitForName(const std::string& name) const {
        const std::string ask = "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (m_dir / "system_bus").string() +
                                " dbus-send --system --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus "
                                "org.freedesktop.DBus.NameHasOwner string:" + name;
        return WaitUntil(30s, [&] { return Sh(ask).text.find("boolean true") != std::string::npos; });
    }

    fs::path m_dir;
    Child m_bus, m_emptyBus, m_polkit, m_packagekit;
};

// ---- inside the lab: the person's runs ----

void Serve(const std::string& package) {
    fs::copy_file(Shared() / package, Shared() / "files" / SERVED_NAME, fs::copy_options::overwrite_existing);
}

void Decide(const char* decision) { std::ofstream(Shared() / "decision", std::ios::trunc) << decision << "\n"; }

std::string BusOf(const char* name) { return "DBUS_SYSTEM_BUS_ADDRESS=unix:path=" + (Shared() / name).string(); }

// The person's wizard on the update page; its window, or "" with the failure recorded.
std::string OpenOnTheUpdatePage(const Desktop& desktop, PersonRun& run, const std::string& bus) {
    EXPECT_TRUE(run.Start({}, {bus}));
    const std::string window = desktop.WaitForWindow(WIZARD_TITLE, WINDOW_LIMIT);
    EXPECT_FALSE(window.empty()) << "no main window; the wizard said: " << run.Errors();
    if (window.empty()) return "";
    if (!WaitUntil(30s, [&] { return run.Times("update") >= 1; })) {
        ADD_FAILURE() << "1.05 was not offered: " << run.Pages() << run.Errors();
        return "";
    }
    return window;
}

// The download folder is empty again: the wizard has made its decision and left nothing.
bool DownloadsGone(const PersonRun& run) {
    const fs::path temp = run.StateHome() + "/lumiro-wizard/drive_c/Temp";
    return WaitUntil(10s, [&] { return !fs::exists(temp) || fs::is_empty(temp); });
}

// The n-th picture the program wrote of its pages.
std::string ShotOf(const PersonRun& run, int n, const std::string& page) {
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "%02d-", n);
    return run.Dir() + "/shots/" + prefix + page + ".png";
}

// The line number of the first `page` in the page log; 0 when none.
int LineOf(const PersonRun& run, const std::string& page) {
    std::istringstream lines(run.Pages());
    int n = 0;
    for (std::string line; std::getline(lines, line);) {
        ++n;
        if (line == page) return n;
    }
    return 0;
}

// Update pressed, and the page's failure state with 1.04 still installed and nothing left.
void UpdateFails(const Desktop& desktop, const Person& person, const std::string& what, const std::string& bus,
                 std::string* failed_shot = nullptr) {
    SCOPED_TRACE(what);
    PersonRun run(desktop, person, "update-" + what);
    const std::string window = OpenOnTheUpdatePage(desktop, run, bus);
    ASSERT_FALSE(window.empty());
    Click(desktop, window, UPDATE_X, UPDATE_Y);
    ASSERT_TRUE(WaitUntil(120s, [&] { return run.Times("update-failed") >= 1; })) << run.Pages() << run.Errors();
    EXPECT_EQ("1.04-1", InstalledVersion());
    EXPECT_TRUE(DownloadsGone(run)) << "the refused package stayed";
    EXPECT_TRUE(run.Process().Running());
    if (failed_shot != nullptr) {
        *failed_shot = (Shared() / ("failed-" + what + ".png")).string();
        fs::copy_file(ShotOf(run, LineOf(run, "update-failed"), "update-failed"), *failed_shot,
                      fs::copy_options::overwrite_existing);
    }
    desktop.Xdotool("windowactivate --sync " + window + " key alt+F4");
    EXPECT_EQ(run.Process().WaitExit(15s), 0) << run.Errors();
}

// The rows of the note differ between two pictures of the failure state.
bool NoteDiffers(const std::string& a_png, const std::string& b_png) {
    Surface a, b;
    if (!ReadPng(a_png, &a) || !ReadPng(b_png, &b) || a.width != b.width || a.height != b.height) return false;
    int differing = 0;
    for (int y = NOTE_TOP; y < NOTE_BOTTOM && y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.pixels[y * a.width + x] != b.pixels[y * b.width + x]) ++differing;
    return differing > 50;
}

void UpdateInstalls(const Desktop& desktop, const Person& person, const Person& other) {
    SCOPED_TRACE("polkit allows");
    // Another person's wizard runs on while the package is upgraded under it.
    PersonRun bystander(desktop, other, "bystander");
    ASSERT_TRUE(bystander.Start({}, {BusOf("system_bus")}));
    ASSERT_TRUE(WaitUntil(30s, [&] { return bystander.Times("update") >= 1; })) << bystander.Errors();
    const std::vector<std::string> before = desktop.WindowsNamed(WIZARD_TITLE);

    PersonRun run(desktop, person, "update-installs");
    ASSERT_TRUE(run.Start({}, {BusOf("system_bus")}));
    std::string window;
    ASSERT_TRUE(WaitUntil(WINDOW_LIMIT, [&] {
        for (const std::string& id : desktop.WindowsNamed(WIZARD_TITLE))
            if (std::find(before.begin(), before.end(), id) == before.end()) window = id;
        return !window.empty();
    })) << run.Errors();
    ASSERT_TRUE(WaitUntil(30s, [&] { return run.Times("update") >= 1; })) << run.Pages() << run.Errors();
    Click(desktop, window, UPDATE_X, UPDATE_Y);
    // The download, the checks and the installation; then the wizard ends as after an installer.
    EXPECT_EQ(run.Process().WaitExit(300s), 0) << run.Pages() << run.Errors();
    EXPECT_EQ(run.Times("update-failed"), 0) << run.Pages();
    EXPECT_EQ("1.05-1", InstalledVersion());
    EXPECT_EQ(0u, Sh(std::string(INSTALLED_LINK) + " --version").text.rfind("lumiro-wizard 1.05\n", 0))
        << Sh(std::string(INSTALLED_LINK) + " --version").text;
    EXPECT_TRUE(DownloadsGone(run)) << "the installed package stayed in the download folder";
    // postinst ran in the upgrade: the new helper has the capability, the program none.
    EXPECT_NE(Sh(std::string("getcap ") + INSTALLED_HELPER).text.find("cap_net_raw=ep"), std::string::npos);
    EXPECT_EQ(Sh(std::string("getcap ") + INSTALLED_PROGRAM).text, "");
    // The wizard that ran through the upgrade is still there and ends as ever.
    EXPECT_TRUE(bystander.Process().Running()) << bystander.Errors();
    for (const std::string& id : desktop.WindowsNamed(WIZARD_TITLE))
        desktop.Xdotool("windowactivate --sync " + id + " key alt+F4");
    EXPECT_EQ(bystander.Process().WaitExit(15s), 0) << bystander.Errors();

    SCOPED_TRACE("the next start");
    PersonRun next(desktop, person, "after-update");
    ASSERT_TRUE(next.Start({}, {BusOf("system_bus")}));
    const std::string next_window = desktop.WaitForWindow(WIZARD_TITLE, WINDOW_LIMIT);
    ASSERT_FALSE(next_window.empty()) << next.Errors();
    ASSERT_TRUE(WaitUntil(40s, [&] { return next.Times("device-list") >= 1; })) << next.Pages() << next.Errors();
    EXPECT_EQ(next.Times("update"), 0) << "1.05 offered to 1.05: " << next.Pages();
    desktop.Xdotool("windowactivate --sync " + next_window + " key alt+F4");
    EXPECT_EQ(next.Process().WaitExit(15s), 0) << next.Errors();
}

void PersonUpdatesTheInstalledWizard() {
    std::istringstream names(std::getenv(PEOPLE_VARIABLE) != nullptr ? std::getenv(PEOPLE_VARIABLE) : "");
    People people;
    names >> people.member >> people.outsider >> people.admin;
    const Person person = Lookup(people.outsider), other = Lookup(people.member);
    ASSERT_NE(person.uid, 0u);
    ASSERT_NE(other.uid, 0u);
    LUMIRO_START_DESKTOP(desktop);
    for (const char* refused : {"other-name", "other-arch", "lower", "not-its-statement"}) {
        Serve(std::string(refused) + ".deb");
        Decide("yes");
        UpdateFails(desktop, person, refused, BusOf("system_bus"));
    }
    Serve("good.deb");
    Decide("no");
    std::string refused_shot, no_service_shot;
    UpdateFails(desktop, person, "polkit-refuses", BusOf("system_bus"), &refused_shot);
    Decide("yes");
    UpdateFails(desktop, person, "no-package-service", BusOf("empty_bus"), &no_service_shot);
    // Only the failure for want of a package service says why, above the failure's lines.
    EXPECT_TRUE(NoteDiffers(refused_shot, no_service_shot)) << refused_shot << " " << no_service_shot;
    UpdateInstalls(desktop, person, other);
}

lumiro::labkit::LabSetup UpdateLab() {
    lumiro::labkit::LabSetup setup;
    setup.boxes = lumiro::labkit::ExampleBoxes("demo.boxes");
    setup.update_version = "1.05";
    setup.update_files = (Shared() / "files").string();
    // The good statement of a Debian package for amd64 of the served file.
    setup.update_signature = "package";
    setup.timeout_seconds = 800;
    return setup;
}

void InLab() {
    LUMIRO_LAB_BODY(UpdateLab());
    PersonUpdatesTheInstalledWizard();
}

TEST(PackageXvfb, APackagedWizardIsUpdatedThroughThePackageServiceOnlyWithItsOwnPackage) {
    if (lumiro::labkit::InLabChild()) {
        InLab();
        return;
    }
    if (const std::string why = WhyNotHere(); !why.empty()) GTEST_SKIP() << why;
    char pattern[] = "/tmp/lumiro-package-update-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(pattern));
    const fs::path dir = pattern;
    // Sockets and the decision are reached by people and by polkitd: the folder is readable by all.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(dir / "files");
    ::setenv(SHARED_VARIABLE, pattern, 1);
    std::string why;
    if (!MakePackages(dir, &why)) {
        ADD_FAILURE() << why;
    } else {
        const std::string apt = "DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=300 -y -q ";
        const Output installed = Sh(apt + "install --no-install-recommends " + DebPath());
        ASSERT_EQ(installed.status, 0) << installed.text;
        {
            const std::string tag = "lmu" + std::to_string(::getpid() % 100000);
            const People people{tag + "m", tag + "o", tag + "a"};
            PeopleOnThisMachine made(people);
            PackageServices services(dir);
            if (!made.Make(&why)) {
                ADD_FAILURE() << why;
            } else if (!services.Start(people.outsider, &why)) {
                ADD_FAILURE() << why;
            } else {
                ::setenv(PEOPLE_VARIABLE, (people.member + " " + people.outsider + " " + people.admin).c_str(), 1);
                InLab();
                if (::testing::Test::HasFailure()) std::cerr << services.Logs() << "\n";
            }
        }
        // The machine is left as the test found it: without the package.
        const Output purged = Sh(apt + "purge lumiro-wizard");
        EXPECT_EQ(purged.status, 0) << purged.text;
        EXPECT_FALSE(PackageInstalled());
    }
    ::unsetenv(SHARED_VARIABLE);
    ::unsetenv(PEOPLE_VARIABLE);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
