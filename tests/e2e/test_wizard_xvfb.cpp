// The whole wizard in the network lab, in a real window on a virtual X server with a window
// manager, driven with real X input: start-up page, version check, the page it hands over to,
// Alt+F4 and the close button, dragging and minimising, a second copy, a start without rights.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/e2e/desktop.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"

namespace {

using namespace lumiro::e2e;
using namespace std::chrono_literals;
using lumiro::platform::Surface;

const std::string TITLE = "Lumiro 네트워크 프린터";
// Title band spots in page pixels: somewhere to grab, the minimise and close buttons.
constexpr int GRAB_X = 200, GRAB_Y = 30;
constexpr int MINIMIZE_X = 497, MINIMIZE_Y = 16;
constexpr int CLOSE_X = 512, CLOSE_Y = 16;
constexpr int DRAG_STEPS = 6;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One wizard process with a private state root, runtime folder and page-picture folder.
class WizardRun {
public:
    explicit WizardRun(const Desktop& desktop, const std::string& tag = "a") : m_desktop(desktop) {
        char pattern[] = "/tmp/lumiro-e2e-XXXXXX";
        m_dir = mkdtemp(pattern);
        m_dir += "/" + tag;
        std::system(("mkdir -p " + m_dir + "/shots " + m_dir + "/state " + m_dir + "/run && chmod 700 " + m_dir +
                     "/run").c_str());
    }
    ~WizardRun() {
        m_process.Terminate();
        std::system(("rm -rf " + m_dir).c_str());
    }
    // runtime: the runtime folder where the single-instance lock lives; copies share one.
    bool Start(const std::string& runtime = "", const std::vector<std::string>& prefix = {}) {
        std::vector<std::string> env = m_desktop.ProgramEnvironment();
        env.push_back("LUMIRO_STATE_DIR=" + m_dir + "/state");
        env.push_back("LUMIRO_PAGE_SHOTS=" + m_dir + "/shots");
        env.push_back("XDG_RUNTIME_DIR=" + (runtime.empty() ? m_dir + "/run" : runtime));
        std::vector<std::string> args = prefix;
        args.push_back(LUMIRO_WIZARD_PATH);
        return m_process.Start(args, env, m_dir + "/out.txt", m_dir + "/err.txt");
    }
    std::string Pages() const { return ReadFile(m_dir + "/shots/pages.log"); }
    bool WaitForPage(const std::string& page, std::chrono::milliseconds limit) const {
        return WaitUntil(limit, [&] { return Pages().find(page + "\n") != std::string::npos; });
    }
    // The page picture the program wrote when it showed its n-th page.
    std::string Shot(int n, const std::string& page) const {
        char name[16];
        std::snprintf(name, sizeof(name), "%02d-", n);
        return m_dir + "/shots/" + name + page + ".png";
    }
    std::string Errors() const { return ReadFile(m_dir + "/err.txt"); }
    const std::string& Dir() const { return m_dir; }
    Child& Process() { return m_process; }

private:
    const Desktop& m_desktop;
    std::string m_dir;
    Child m_process;
};

// The screen shows, at the window's place, the picture the program made of that page.
void ExpectScreenShows(const Desktop& desktop, const std::string& window, const std::string& shot_png,
                       const std::string& screenshot_png) {
    int x = 0, y = 0;
    ASSERT_TRUE(desktop.WindowPosition(window, &x, &y));
    Surface screen, shot;
    ASSERT_TRUE(desktop.Screenshot(&screen, screenshot_png));
    ASSERT_TRUE(ReadPng(shot_png, &shot)) << shot_png;
    EXPECT_EQ(shot.width, 527);
    EXPECT_EQ(shot.height, 347);
    EXPECT_GT(MatchShare(screen, shot, x, y), 0.97) << "screen at " << x << "," << y << " vs " << shot_png
                                                    << " (screenshot: " << screenshot_png << ")";
}

void Click(const Desktop& desktop, const std::string& window, int x, int y) {
    int wx = 0, wy = 0;
    ASSERT_TRUE(desktop.WindowPosition(window, &wx, &wy));
    // The pointer settles first: a press that arrives with the motion can reach the window before
    // it knows where the pointer is.
    desktop.Xdotool("mousemove " + std::to_string(wx + x) + " " + std::to_string(wy + y) + " sleep 0.3 click 1");
}

// The program's window with the same title that is not `main` (a message box), once it shows.
std::string OtherWindow(const Desktop& desktop, const std::string& main) {
    std::string other;
    WaitUntil(10s, [&] {
        for (const std::string& id : desktop.WindowsNamed(TITLE)) {
            if (id != main) other = id;
        }
        return !other.empty();
    });
    return other;
}

std::string ScreenshotPath(const std::string& name) {
    const char* dir = std::getenv("LUMIRO_E2E_SCREENSHOTS");
    return std::string(dir != nullptr ? dir : "/tmp") + "/" + name + ".png";
}

#define START_DESKTOP(desktop)                                        \
    Desktop desktop;                                                  \
    if (std::string why = desktop.Start(); !why.empty()) GTEST_SKIP() << why

TEST(WizardXvfb, StartUpPageThenDeviceListWhenTheServerHasThisVersionAndAltF4Quits) {
    lumiro::labkit::LabSetup setup;
    setup.boxes = lumiro::labkit::ExampleBoxes("demo.boxes");
    setup.update_version = "1.04";
    LUMIRO_LAB_BODY(setup);
    START_DESKTOP(desktop);
    WizardRun wizard(desktop);
    ASSERT_TRUE(wizard.Start());
    const std::string window = desktop.WaitForWindow(TITLE, 10s);
    ASSERT_FALSE(window.empty()) << wizard.Errors();
    ASSERT_TRUE(wizard.WaitForPage("intro", 5s)) << wizard.Pages();
    ExpectScreenShows(desktop, window, wizard.Shot(1, "intro"), ScreenshotPath("wizard-intro"));

    ASSERT_TRUE(wizard.WaitForPage("device-list", 15s)) << wizard.Pages();
    EXPECT_EQ(wizard.Pages(), "intro\ndevice-list\n");
    ExpectScreenShows(desktop, window, wizard.Shot(2, "device-list"), ScreenshotPath("wizard-device-list"));

    desktop.Xdotool("windowactivate --sync " + window + " key alt+F4");
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
    EXPECT_TRUE(desktop.WindowsNamed(TITLE).empty());
}

TEST(WizardXvfb, UpdatePageWhenTheServerOffersANewerVersionAndTheCloseButtonAsksFirst) {
    lumiro::labkit::LabSetup setup;
    setup.update_version = "1.05";
    LUMIRO_LAB_BODY(setup);
    START_DESKTOP(desktop);
    WizardRun wizard(desktop);
    ASSERT_TRUE(wizard.Start());
    const std::string window = desktop.WaitForWindow(TITLE, 10s);
    ASSERT_FALSE(window.empty()) << wizard.Errors();
    ASSERT_TRUE(wizard.WaitForPage("update", 15s)) << wizard.Pages();
    EXPECT_EQ(wizard.Pages(), "intro\nupdate\n");
    ExpectScreenShows(desktop, window, wizard.Shot(2, "update"), ScreenshotPath("wizard-update"));

    // The close button asks first: No keeps the wizard, Yes ends it.
    Click(desktop, window, CLOSE_X, CLOSE_Y);
    std::string question = OtherWindow(desktop, window);
    ASSERT_FALSE(question.empty()) << "no question after the close button";
    // Escape does nothing in a Yes/No question; Tab moves to No.
    desktop.Xdotool("windowactivate --sync " + question + " key Escape sleep 0.3 key Tab sleep 0.2 key Return");
    ASSERT_TRUE(WaitUntil(5s, [&] { return desktop.WindowsNamed(TITLE).size() == 1; }));
    EXPECT_TRUE(wizard.Process().Running());
    Click(desktop, window, CLOSE_X, CLOSE_Y);
    question = OtherWindow(desktop, window);
    ASSERT_FALSE(question.empty());
    desktop.Xdotool("windowactivate --sync " + question + " key Return");  // Yes, the default button
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
}

TEST(WizardXvfb, TitleBandDragsKeysDoNothingAndTheMinimiseButtonMinimises) {
    lumiro::labkit::LabSetup setup;  // no update server: the check fails and the device list follows
    LUMIRO_LAB_BODY(setup);
    START_DESKTOP(desktop);
    WizardRun wizard(desktop);
    ASSERT_TRUE(wizard.Start());
    const std::string window = desktop.WaitForWindow(TITLE, 10s);
    ASSERT_FALSE(window.empty()) << wizard.Errors();
    ASSERT_TRUE(wizard.WaitForPage("device-list", 15s)) << wizard.Pages();

    int x0 = 0, y0 = 0;
    ASSERT_TRUE(desktop.WindowPosition(window, &x0, &y0));
    // A person drags in many small steps; the window follows each one.
    std::string drag = "mousemove " + std::to_string(x0 + GRAB_X) + " " + std::to_string(y0 + GRAB_Y) +
                       " sleep 0.3 mousedown 1 sleep 0.2";
    for (int step = 0; step < DRAG_STEPS; ++step) drag += " mousemove_relative 20 10 sleep 0.1";
    desktop.Xdotool(drag + " sleep 0.3 mouseup 1");
    int x1 = 0, y1 = 0;
    EXPECT_TRUE(WaitUntil(3s, [&] {
        return desktop.WindowPosition(window, &x1, &y1) && x1 == x0 + DRAG_STEPS * 20 && y1 == y0 + DRAG_STEPS * 10;
    })) << "window at " << x1 << "," << y1 << ", was at " << x0 << "," << y0;

    // Enter and Escape neither close a page nor the wizard, nor open anything.
    desktop.Xdotool("windowactivate --sync " + window + " key Return key Escape sleep 1");
    EXPECT_TRUE(wizard.Process().Running());
    EXPECT_EQ(desktop.WindowsNamed(TITLE).size(), 1u);
    EXPECT_EQ(wizard.Pages(), "intro\ndevice-list\n");

    Click(desktop, window, MINIMIZE_X, MINIMIZE_Y);
    EXPECT_TRUE(WaitUntil(5s, [&] { return desktop.WindowsNamed(TITLE).empty(); })) << "still visible";
    EXPECT_TRUE(wizard.Process().Running());
}

TEST(WizardXvfb, ASecondCopySaysTheWizardIsRunningAndLeavesTheFirstAlone) {
    lumiro::labkit::LabSetup setup;
    setup.update_version = "1.04";
    LUMIRO_LAB_BODY(setup);
    START_DESKTOP(desktop);
    WizardRun first(desktop, "first");
    ASSERT_TRUE(first.Start());
    const std::string window = desktop.WaitForWindow(TITLE, 10s);
    ASSERT_FALSE(window.empty()) << first.Errors();

    WizardRun second(desktop, "second");
    ASSERT_TRUE(second.Start(first.Dir() + "/run"));
    const std::string message = OtherWindow(desktop, window);
    ASSERT_FALSE(message.empty()) << second.Errors();
    Surface screen;
    desktop.Xdotool("sleep 0.5");  // the box's first paint
    desktop.Screenshot(&screen, ScreenshotPath("wizard-second-copy"));
    desktop.Xdotool("windowactivate --sync " + message + " key Return");
    EXPECT_EQ(second.Process().WaitExit(10s), 0) << second.Errors();
    EXPECT_EQ(second.Pages(), "");  // it never showed a page

    EXPECT_TRUE(first.Process().Running());
    ASSERT_TRUE(first.WaitForPage("device-list", 15s)) << first.Pages();
    desktop.Xdotool("windowactivate --sync " + window + " key alt+F4");
    EXPECT_EQ(first.Process().WaitExit(15s), 0) << first.Errors();
}

// Without root or CAP_NET_RAW the wizard cannot search: it says so and ends before its window.
TEST(WizardXvfb, WithoutTheRightToCaptureItSaysSoAndEnds) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start the wizard as another user";
    START_DESKTOP(desktop);
    WizardRun wizard(desktop);
    std::system(("chmod 755 " + wizard.Dir() + "/.. " + wizard.Dir() + " && chown -R nobody " + wizard.Dir()).c_str());
    ASSERT_TRUE(wizard.Start("", {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                  "--inh-caps=-all", "--bounding-set=-all"}));
    const std::string message = desktop.WaitForWindow(TITLE, 10s);
    ASSERT_FALSE(message.empty()) << wizard.Errors();
    Surface screen;
    desktop.Xdotool("sleep 0.5");
    desktop.Screenshot(&screen, ScreenshotPath("wizard-no-rights"));
    desktop.Xdotool("windowactivate --sync " + message + " key Return");
    EXPECT_EQ(wizard.Process().WaitExit(10s), 0) << wizard.Errors();
    EXPECT_EQ(wizard.Pages(), "");
}

}  // namespace
