// The whole wizard with the screen reader people use, Orca, driven with the keyboard alone: in the
// network lab with real CUPS on both sides, on a virtual X server with a private D-Bus session and
// the AT-SPI registry. Orca runs without a speech server (nothing is spoken aloud) and writes every
// utterance to its debug log as "SPEECH OUTPUT: '…'", which the test reads after each key.
// Quoted utterances below are Orca's own words for the wizard's windows.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/text.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/wizard_run.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"

namespace {

using namespace lumiro::e2e;
using namespace lumiro::labkit;
using namespace std::chrono_literals;

// Orca's own start-up hook: its debug log line by line (it is block-buffered otherwise), and no
// speech server at all, so that every utterance reaches the log and none the loudspeaker.
constexpr const char* ORCA_CUSTOMIZATIONS = R"(from orca import debug, speechdispatcherfactory
if debug.debugFile is not None:
    debug.debugFile.reconfigure(line_buffering=True)
speechdispatcherfactory.SpeechServer.getSpeechServer = staticmethod(lambda info=None: None)
)";

std::string MissingTools() {
    if (FindProgram("orca").empty()) return "orca";
    if (FindProgram("dbus-daemon").empty()) return "dbus-daemon";
    if (FindProgram("gdbus").empty()) return "gdbus";
    if (access("/usr/libexec/at-spi-bus-launcher", X_OK) != 0) return "at-spi-bus-launcher (at-spi2-core)";
    if (FindProgram("xdotool").empty()) return "xdotool";
    return "";
}

// What Orca said, one utterance an entry, from its debug log.
// Ownership: only the log's path. Threading: any thread (each call reads the file afresh).
class OrcaLog {
public:
    explicit OrcaLog(std::string path) : m_path(std::move(path)) {}

    std::vector<std::string> Said() const {
        std::vector<std::string> out;
        std::ifstream in(m_path);
        const std::string mark = "SPEECH OUTPUT: '";
        for (std::string line; std::getline(in, line);) {
            const std::size_t at = line.find(mark);
            if (at == std::string::npos) continue;
            // "SPEECH OUTPUT: 'text'{voice}", "'text' {voice}" or "'text'[{voice}]": the text ends at the
            // quote before the voice (the voice's own words, "established", must not count as said).
            const std::string rest = line.substr(at + mark.size());
            std::size_t end = std::string::npos;
            for (const char* tail : {"'{", "' {", "'["}) {
                const std::size_t found = rest.rfind(tail);
                if (found != std::string::npos && (end == std::string::npos || found > end)) end = found;
            }
            out.push_back(rest.substr(0, end));
        }
        return out;
    }
    std::size_t Count() const { return Said().size(); }
    // Waits for an utterance after the first `after` that contains `part`.
    bool WaitFor(const std::string& part, std::size_t after, std::chrono::milliseconds limit = 15s) const {
        return WaitUntil(limit, [&] {
            const std::vector<std::string> said = Said();
            for (std::size_t i = after; i < said.size(); ++i) {
                if (said[i].find(part) != std::string::npos) return true;
            }
            return false;
        });
    }
    std::string Since(std::size_t after) const {
        std::string out;
        const std::vector<std::string> said = Said();
        for (std::size_t i = after; i < said.size(); ++i) out += "  '" + said[i] + "'\n";
        return out;
    }

private:
    std::string m_path;
};

// A command's start that runs it as `person` with that person's own group alone.
std::vector<std::string> AsPerson(const std::string& person) {
    const passwd* pw = getpwnam(person.c_str());
    if (pw == nullptr) return {"false"};
    return {"setpriv", "--reuid=" + std::to_string(pw->pw_uid), "--regid=" + std::to_string(pw->pw_gid), "--clear-groups"};
}

struct Step {
    const char* keys;                  // xdotool key names
    std::vector<std::string> said;     // each must be said after the keys
};

// A private session bus that says a screen reader is on, and Orca on it with its debug log.
// Ownership: the bus and Orca processes and their folder, all gone with the object (a stopped Orca
// is let go on first). Threading: the test's thread.
class OrcaSession {
public:
    // Empty when it is up, else why not (the failure is recorded too). `person`: the account the
    // bus and Orca run as (a desktop's session is its person's own), "" for this one.
    std::string Start(const Desktop& desktop, const std::string& person = "") {
        const std::string bus = StartBus(desktop, person);
        return bus.empty() ? StartOrca() : bus;
    }
    // The bus alone, saying a screen reader is on; Orca comes with StartOrca.
    std::string StartBus(const Desktop& desktop, const std::string& person = "") {
        char dir_template[] = "/tmp/lumiro-orca-XXXXXX";
        const char* made = mkdtemp(dir_template);
        if (made == nullptr) return "no temporary folder";
        m_dir = made;
        if (mkdir((m_dir + "/prefs").c_str(), 0700) != 0) return "no prefs folder";
        std::ofstream(m_dir + "/prefs/orca-customizations.py") << ORCA_CUSTOMIZATIONS;
        std::vector<std::string>& as = m_as;
        if (!person.empty()) {
            if (Shell("chown -R '" + person + "' '" + m_dir + "'") != 0) return "the session's folder is not " + person + "'s";
            as = AsPerson(person);
        }
        const auto behind = [&](std::vector<std::string> command) {
            command.insert(command.begin(), as.begin(), as.end());
            return command;
        };
        std::string gdbus_as;
        for (const std::string& word : as) gdbus_as += word + " ";
        m_busAddress = "unix:path=" + m_dir + "/bus";
        if (!m_bus.Start(behind({FindProgram("dbus-daemon"), "--session", "--nofork", "--nopidfile", "--address=" + m_busAddress}),
                         {"DISPLAY=" + desktop.Display(), "XDG_RUNTIME_DIR=" + m_dir, "HOME=" + m_dir},
                         m_dir + "/bus-out.txt",
                         m_dir + "/bus-err.txt")) {
            return "no session bus";
        }
        if (!WaitUntil(10s, [&] {
                struct stat st {};
                return stat((m_dir + "/bus").c_str(), &st) == 0;
            })) {
            return "the session bus never listened";
        }
        // The session says a screen reader is on, as a desktop does when Orca is turned on.
        if (Shell(gdbus_as + "env DBUS_SESSION_BUS_ADDRESS=" + m_busAddress + " gdbus call --session -d org.a11y.Bus -o /org/a11y/bus "
                  "-m org.freedesktop.DBus.Properties.Set org.a11y.Status ScreenReaderEnabled '<true>' >/dev/null") != 0) {
            return "org.a11y.Status did not take the screen reader";
        }
        m_orcaEnvironment = {"DBUS_SESSION_BUS_ADDRESS=" + m_busAddress, "DISPLAY=" + desktop.Display(),
                             "XDG_RUNTIME_DIR=" + m_dir, "AT_SPI_BUS_ADDRESS=", "HOME=" + m_dir};
        return "";
    }
    // Empty when Orca is up, else why not.
    std::string StartOrca() {
        std::vector<std::string> command = m_as;
        const std::vector<std::string> orca = {FindProgram("orca"), "--debug", "--debug-file", m_dir + "/orca.txt", "-u",
                                               m_dir + "/prefs", "-d", "main-window", "-d", "splash-window"};
        command.insert(command.end(), orca.begin(), orca.end());
        // Orca refuses to start while another Orca of the same user runs, and an earlier test's reader
        // may still be going away: wait for every Orca on the machine to be gone, with a bound.
        if (!WaitUntil(20s, [&] { return Shell("pgrep -x orca >/dev/null") != 0; })) return "another Orca still runs";
        if (!m_orca.Start(command, m_orcaEnvironment, m_dir + "/orca-out.txt", m_dir + "/orca-err.txt")) {
            return "orca did not start";
        }
        // Orca ends at once when another of this user's runs anywhere on the machine (it says so on
        // its standard output).
        if (!Log().WaitFor("Screen reader on", 0, 30s)) {
            return "orca never came up: " + ReadFile(m_dir + "/orca-out.txt") + ReadFile(m_dir + "/orca-err.txt");
        }
        return "";
    }
    ~OrcaSession() {
        if (m_orca.Pid() > 0) kill(m_orca.Pid(), SIGCONT);
        m_orca.Terminate();
        m_bus.Terminate();
        if (!m_dir.empty()) Shell("rm -rf '" + m_dir + "'");
    }
    OrcaLog Log() const { return OrcaLog(m_dir + "/orca.txt"); }
    // What the wizard needs to find the bus.
    std::vector<std::string> WizardEnvironment() const { return {"DBUS_SESSION_BUS_ADDRESS=" + m_busAddress, "AT_SPI_BUS_ADDRESS="}; }
    Child& Orca() { return m_orca; }
    const std::string& Dir() const { return m_dir; }

private:
    std::string m_dir;
    std::string m_busAddress;
    std::vector<std::string> m_as;  // the command start that runs a program as the session's person
    std::vector<std::string> m_orcaEnvironment;
    Child m_bus;
    Child m_orca;
};

// Presses each step's keys and expects each of its words said after them.
void ExpectSteps(const Desktop& desktop, const OrcaLog& log, const std::vector<Step>& steps, const std::string& context) {
    for (const Step& step : steps) {
        const std::size_t before = log.Count();
        desktop.Xdotool(std::string("key ") + step.keys);
        for (const std::string& part : step.said) {
            EXPECT_TRUE(log.WaitFor(part, before, 20s))
                << "after " << step.keys << " Orca never said: " << part << "\nsince the key:\n" << log.Since(before)
                << context;
        }
    }
}

TEST(OrcaXvfb, OrcaReadsTheWizardDrivenWithKeysAloneToTheAddedPrinterAndEchoesAndReviews) {
    LabSetup setup;
    setup.boxes = ExampleBoxes("demo.boxes");
    setup.cups = true;
    LUMIRO_LAB_BODY(setup);
    if (const std::string missing = MissingTools(); !missing.empty()) GTEST_SKIP() << "needs " << missing;
    LUMIRO_START_DESKTOP(desktop);

    OrcaSession orca;
    ASSERT_EQ(orca.Start(desktop), "");
    const OrcaLog orca_log = orca.Log();
    WizardRun wizard(desktop);
    ASSERT_TRUE(wizard.Start("", {}, orca.WizardEnvironment()));
    const std::string window = desktop.WaitForWindow(WIZARD_TITLE, WINDOW_LIMIT);
    ASSERT_FALSE(window.empty()) << wizard.Errors();
    auto report = [&] { return "Orca said:\n" + orca_log.Since(0) + "wizard: " + wizard.Errors() + "\npages: " + wizard.Pages(); };

    // The window on its first showing, the start-up line as it changes, the searching popup as a
    // dialog named by its line, then the device list's page and its first box.
    for (const char* part : {"Lumiro 네트워크 프린터 frame", "notification Lumiro 네트워크 프린터 최신 버전을 확인 중입니다",
                             "프린터 서버가 설정된 Lumiro 제품을 검색하고 있습니다. dialog", "Lumiro 검색 리스트 panel",
                             "Lumiro N300 (living-room), IP주소:192.168.0.1"}) {
        EXPECT_TRUE(orca_log.WaitFor(part, 0, 40s)) << "never said: " << part << "\n" << report();
    }
    ASSERT_TRUE(WaitForSearchEnd(desktop, wizard)) << report();

    // Keys alone. Each key is echoed ("tab"), and what it reaches is said. KP_Up is Orca's flat
    // review "current line": the line of the focused button, read from what the page shows.
    const Step steps[] = {
        {"Tab", {"tab", "재 검색 push button"}},
        {"Tab", {"취소 push button"}},
        {"KP_Up", {"선택 프린터 연결 취소"}},
        {"Tab", {"List with 3 items", "Lumiro N300 (living-room)"}},
        {"Down", {"Lumiro NAS2 (서재-nas), IP주소:192.168.0.20"}},
        {"Up", {"Lumiro N300 (living-room), IP주소:192.168.0.1"}},
        {"Tab", {"선택 프린터 연결 push button"}},
        {"space", {"space", "프린터 추가 성공 panel", "선택한 Lumiro 제품에 연결된 프린터가 PC에 추가됨", "< 이전 push button"}},
        {"KP_Up", {"< 이전 마침"}},
    };
    for (const Step& step : steps) {
        const std::size_t before = orca_log.Count();
        desktop.Xdotool(std::string("key ") + step.keys);
        for (const std::string& part : step.said) {
            EXPECT_TRUE(orca_log.WaitFor(part, before, 40s))
                << "after " << step.keys << " Orca never said: " << part << "\nsince the key:\n" << orca_log.Since(before)
                << report();
        }
    }
    // Flat review upwards (KP_Home, "previous line") reaches the address read with its caption.
    bool address_read = false;
    for (int line = 0; line < 6 && !address_read; ++line) {
        const std::size_t before = orca_log.Count();
        desktop.Xdotool("key KP_Home");
        address_read = orca_log.WaitFor("IP주소 192.168.0.1", before, 3s);
    }
    EXPECT_TRUE(address_read) << "flat review never read the address with its caption\n" << report();
    const Step quit_steps[] = {
        {"Tab", {"마침 push button"}},
        // The painted test-print button is the next stop, and the space bar presses it.
        {"Tab", {"테스트 페이지 인쇄 push button"}},
        {"space", {"alert Lumiro 네트워크 프린터", "테스트 프린트를 요청하였습니다."}},
        // The message closed, the page follows the job: its status line is said as it changes.
        {"Return", {"notification 테스트 페이지를"}},
        {"shift+Tab", {"마침 push button"}},
        {"space", {"alert Lumiro 네트워크 프린터", "종료하시겠습니까?", "예 push button"}},
        {"Tab", {"아니요 push button"}},
        // The question closes and the focus is back where it was, said as such.
        {"Return", {"마침 push button"}},
    };
    for (const Step& step : quit_steps) {
        const std::size_t before = orca_log.Count();
        desktop.Xdotool(std::string("key ") + step.keys);
        for (const std::string& part : step.said) {
            EXPECT_TRUE(orca_log.WaitFor(part, before, 20s))
                << "after " << step.keys << " Orca never said: " << part << "\nsince the key:\n" << orca_log.Since(before)
                << report();
        }
    }
    // The printer was really added, through the keys alone.
    EXPECT_NE(ComputerQueues().find("ipp://192.168.0.1:631/printers/Office%20Printer"), std::string::npos);

    // A reader that hangs: the wizard still answers the keyboard (each key waits at most half a
    // second for the reader, and then not at all for a while).
    ASSERT_TRUE(WaitUntil(10s, [&] { return desktop.WindowsNamed(WIZARD_TITLE).size() == 1; })) << report();
    ASSERT_EQ(kill(orca.Orca().Pid(), SIGSTOP), 0);
    desktop.Xdotool("windowactivate --sync " + window + " key space");
    const std::string question = OtherWindow(desktop, window, 10s);
    EXPECT_FALSE(question.empty()) << "the quit question never came with the reader hung\n" << report();
    desktop.Xdotool("windowactivate --sync " + question + " key Return");
    EXPECT_EQ(wizard.Process().WaitExit(20s), 0) << report();
    std::printf("%s", orca_log.Since(0).c_str());
}

// The update page with Orca: the offer read when the page comes, then the download line and the
// failure line said as they come (the lab's server has no installer to give).
TEST(OrcaXvfb, OrcaReadsTheUpdateOfferItsDownloadAndItsFailure) {
    const std::string empty = "/tmp/lumiro-orca-no-installer";
    mkdir(empty.c_str(), 0755);
    LabSetup setup;
    setup.update_version = "1.05";
    setup.update_files = empty;
    LUMIRO_LAB_BODY(setup);
    if (const std::string missing = MissingTools(); !missing.empty()) GTEST_SKIP() << "needs " << missing;
    LUMIRO_START_DESKTOP(desktop);
    OrcaSession orca;
    ASSERT_EQ(orca.Start(desktop), "");
    const OrcaLog log = orca.Log();
    WizardRun wizard(desktop);
    ASSERT_TRUE(wizard.Start("", {}, orca.WizardEnvironment()));
    ASSERT_FALSE(desktop.WaitForWindow(WIZARD_TITLE, WINDOW_LIMIT).empty()) << wizard.Errors();
    ASSERT_TRUE(wizard.WaitForPage("update", 30s)) << wizard.Pages();
    const std::string context = "\nOrca said:\n" + log.Since(0);
    // The page, its lines with the offer, then the focused button.
    for (const char* part : {"Lumiro 네트워크 프린터 업데이트 panel", "Lumiro 네트워크 프린터의 신버전이 발견되었습니다",
                             "업데이트 버튼을 클릭하시면 업데이트를 진행합니다.",
                             "업데이트 없이 프로그램을 계속 진행하시려면 다음 버튼을 클릭하시기 바랍니다.", "업데이트 push button"}) {
        EXPECT_TRUE(log.WaitFor(part, 0, 20s)) << "never said: " << part << "\nOrca said:\n" << log.Since(0);
    }
    ExpectSteps(desktop, log,
                {{"space", {"space", "notification Lumiro 네트워크 프린터 최신 설치파일을 다운로드 중입니다",
                            "notification 설치파일 다운로드에 실패하였습니다"}}},
                context);
    EXPECT_GT(wizard.WaitForNote("update-failed", 1, 10s), 0) << wizard.Pages();
    std::printf("%s", log.Since(0).c_str());
}

// A reader started while the wizard already shows finds it and says its window; then the connect
// dialog of an older system, which stays in sight with its driver question, read by Orca.
TEST(OrcaXvfb, OrcaStartedLaterFindsTheWizardAndReadsTheConnectDialog) {
    LabSetup setup;
    setup.boxes = ExampleBoxes("demo.boxes");
    setup.cups = true;
    LUMIRO_LAB_BODY(setup);
    if (const std::string missing = MissingTools(); !missing.empty()) GTEST_SKIP() << "needs " << missing;
    LUMIRO_START_DESKTOP(desktop);
    OrcaSession orca;
    ASSERT_EQ(orca.StartBus(desktop), "");
    WizardRun wizard(desktop);
    ASSERT_TRUE(wizard.Start("", {}, {orca.WizardEnvironment()[0], orca.WizardEnvironment()[1], "LUMIRO_WINVER=5.1"}));
    ASSERT_FALSE(desktop.WaitForWindow(WIZARD_TITLE, WINDOW_LIMIT).empty()) << wizard.Errors();
    ASSERT_TRUE(WaitForSearchEnd(desktop, wizard)) << wizard.Pages() << wizard.Errors();
    ASSERT_EQ(orca.StartOrca(), "");
    const OrcaLog log = orca.Log();
    const std::string context = "\nwizard: " + wizard.Errors();
    for (const char* part : {"Lumiro 네트워크 프린터 frame", "선택 프린터 연결 push button"}) {
        EXPECT_TRUE(log.WaitFor(part, 0, 20s)) << "the reader that came later never said: " << part << "\nOrca said:\n"
                                               << log.Since(0) << context;
    }
    // The connect dialog asks its question about the driver in a box of its own, read as an alert
    // with its caption and the question; answered, the printer is added.
    ExpectSteps(desktop, log,
                {{"space", {"alert 프린터에 연결", "이 프린터에 맞는 드라이버를 설치해야 합니다. 계속하시겠습니까?", "확인 push button"}},
                 {"Return", {"프린터 추가 성공 panel"}}},
                context);
    // The title band's close with the keyboard, through Orca's flat review: up to the title band's
    // line, along it to the close button, and Orca's left click on it asks the quit question.
    bool on_title_band = false;
    for (int line = 0; line < 10 && !on_title_band; ++line) {
        const std::size_t before = log.Count();
        desktop.Xdotool("key KP_Home");
        on_title_band = log.WaitFor("닫기", before, 3s);
    }
    ASSERT_TRUE(on_title_band) << "flat review never reached the title band\n" << log.Since(0);
    bool on_close = false;
    for (int word = 0; word < 12 && !on_close; ++word) {
        const std::size_t before = log.Count();
        desktop.Xdotool("key KP_Right");
        on_close = WaitUntil(3s, [&] {
            const std::vector<std::string> said = log.Said();
            for (std::size_t i = before; i < said.size(); ++i)
                if (said[i].rfind("닫기", 0) == 0) return true;
            return false;
        });
    }
    ASSERT_TRUE(on_close) << "flat review never reached the close button\n" << log.Since(0);
    ExpectSteps(desktop, log, {{"KP_Divide", {"alert Lumiro 네트워크 프린터", "종료하시겠습니까?"}}}, context);
    std::printf("%s", log.Since(0).c_str());
}

// The log-in dialog read by Orca. The wizard and the whole session belong to someone outside
// lpadmin (nobody, with the capture right the package gives), so the lab's CUPS with Debian's
// policy refuses the add and the wizard asks for a log-in.
TEST(OrcaXvfb, OrcaReadsTheLogInDialogItsFieldsAndThePasswordWithoutItsText) {
    LabSetup setup;
    setup.boxes = ExampleBoxes("demo.boxes");
    setup.cups_debian_policy = true;
    LUMIRO_LAB_BODY(setup);
    if (const std::string missing = MissingTools(); !missing.empty()) GTEST_SKIP() << "needs " << missing;
    if (FindProgram("setpriv").empty() || getpwnam("nobody") == nullptr) GTEST_SKIP() << "needs setpriv and nobody";
    LUMIRO_START_DESKTOP(desktop);
    OrcaSession orca;
    ASSERT_EQ(orca.Start(desktop, "nobody"), "");
    const OrcaLog log = orca.Log();
    WizardRun wizard(desktop);
    ASSERT_EQ(Shell("chmod 755 '" + wizard.Dir() + "/..' && chown -R nobody '" + wizard.Dir() + "'"), 0);
    std::vector<std::string> as = AsPerson("nobody");
    as.insert(as.end(), {"--inh-caps=+net_raw", "--ambient-caps=+net_raw"});
    std::vector<std::string> env = orca.WizardEnvironment();
    env.push_back("HOME=" + wizard.Dir());
    ASSERT_TRUE(wizard.Start("", as, env));
    ASSERT_FALSE(desktop.WaitForWindow(WIZARD_TITLE, WINDOW_LIMIT).empty()) << wizard.Errors();
    ASSERT_TRUE(WaitForSearchEnd(desktop, wizard)) << wizard.Pages() << wizard.Errors();
    ASSERT_TRUE(log.WaitFor("선택 프린터 연결 push button", 0, 20s))
        << "wizard: " << wizard.Errors() << "\nOrca said:\n" << log.Since(0) << ReadFile(orca.Dir() + "/orca-err.txt") << ReadFile(orca.Dir() + "/bus-err.txt");
    const std::string context = "\nwizard: " + wizard.Errors();

    // The first box chosen, its printer added: CUPS refuses nobody and the log-in dialog comes,
    // read as a dialog with its prompt; the name is filled in, so the password field has the focus
    // and is read as one.
    ExpectSteps(desktop, log,
                {{"space", {"인증 필요 dialog 프린터를 추가하려면 프린터를 관리할 수 있는 사용자의 이름과 암호가 필요합니다.",
                            "암호: password text"}}},
                context);
    // On the screen it is the dialog the test draws: the wizard's CUPS as the server, the person's
    // name, the focus in the empty password field.
    const std::vector<std::string> login = desktop.WindowsNamed("인증 필요");
    ASSERT_EQ(login.size(), 1u);
    const char* cups_server = std::getenv("CUPS_SERVER");
    const std::wstring server = lumiro::platform::Utf8ToWide(cups_server != nullptr && *cups_server != '\0' ? cups_server : "localhost");
    EXPECT_EQ(ScreenShowsDialog(desktop, login[0], testkit::LogInDialogLook(server, L"nobody", false), "orca-login"), "");
    // What is typed there is never said, neither as it is typed nor when the field is read again.
    const std::size_t typed = log.Count();
    desktop.Xdotool("type --delay 100 qzxjw");
    ExpectSteps(desktop, log, {{"shift+Tab", {"사용자 이름: entry nobody"}}, {"Tab", {"암호: password text"}}}, context);
    const std::vector<std::string> said = log.Said();
    for (std::size_t i = typed; i < said.size(); ++i) {
        const std::string word = said[i].substr(0, said[i].find_last_not_of(' ') + 1);
        EXPECT_EQ(word.find("qzxjw"), std::string::npos) << "the password was said: " << said[i];
        EXPECT_TRUE(word.size() != 1 || std::string("qzxjw").find(word) == std::string::npos)
            << "a letter of the password was echoed: " << said[i] << "\n" << log.Since(typed);
    }
    std::printf("%s", log.Since(0).c_str());
}

}  // namespace
