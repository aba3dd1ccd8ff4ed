// The whole wizard in the network lab, in a real window on a virtual X server with a window
// manager, driven with real X input: start-up page, version check, the page it hands over to,
// Alt+F4 and the close button, dragging and minimising, a second copy and a start without rights
// (each box compared with the box that says its text).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/controls/message_box.h"
#include "platform/os/text.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/message_box_picture.h"
#include "tests/e2e/wizard_run.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"

namespace {

using namespace lumiro::e2e;
using namespace std::chrono_literals;
using lumiro::platform::Surface;

// Title band spots in page pixels: somewhere to grab, the minimise and close buttons.
constexpr int GRAB_X = 200, GRAB_Y = 30;
constexpr int MINIMIZE_X = 497, MINIMIZE_Y = 16;
constexpr int CLOSE_X = 512, CLOSE_Y = 16;
constexpr int DRAG_STEPS = 6;
constexpr int TITLE_BAND_ROWS = 50;

TEST(WizardXvfb, StartUpPageThenDeviceListWhenTheServerHasThisVersionAndAltF4Quits) {
    lumiro::labkit::LabSetup setup;
    setup.boxes = lumiro::labkit::ExampleBoxes("demo.boxes");
    setup.update_version = "1.04";
    LUMIRO_LAB_BODY(setup);
    LUMIRO_OPEN_WIZARD(desktop, wizard, window);
    ASSERT_TRUE(wizard.WaitForPage("intro", 5s)) << wizard.Pages();
    ExpectDisplayPathShowsOwnPicture(desktop, window, wizard.Shot(1, "intro"), ScreenshotPath("wizard-intro"));

    ASSERT_TRUE(wizard.WaitForPage("device-list", 15s)) << wizard.Pages();
    // The device list searches on arrival; once the popup has gone its title band is on the screen.
    ASSERT_TRUE(WaitForSearchEnd(desktop, wizard)) << wizard.Pages();
    EXPECT_EQ(wizard.Pages(), "intro\ndevice-list\nsearching\n");
    ExpectDisplayPathShowsOwnPicture(desktop, window, wizard.Shot(2, "device-list"), ScreenshotPath("wizard-device-list"),
                      TITLE_BAND_ROWS);

    desktop.Xdotool("windowactivate --sync " + window + " key alt+F4");
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
    EXPECT_TRUE(desktop.WindowsNamed(WIZARD_TITLE).empty());
    // Start-up installed the driver file; the close left the packet driver service registered.
    EXPECT_EQ(access((wizard.StateRoot() + "/drive_c/Windows/system32/drivers/qrv-npf.sys").c_str(), F_OK), 0);
    EXPECT_EQ(access((wizard.StateRoot() + "/services/npf").c_str(), F_OK), 0);
}

TEST(WizardXvfb, UpdatePageWhenTheServerOffersANewerVersionAndTheCloseButtonAsksFirst) {
    lumiro::labkit::LabSetup setup;
    setup.update_version = "1.05";
    LUMIRO_LAB_BODY(setup);
    LUMIRO_OPEN_WIZARD(desktop, wizard, window);
    ASSERT_TRUE(wizard.WaitForPage("update", 15s)) << wizard.Pages();
    EXPECT_EQ(wizard.Pages(), "intro\nupdate\n");
    ExpectDisplayPathShowsOwnPicture(desktop, window, wizard.Shot(2, "update"), ScreenshotPath("wizard-update"));

    // The close button asks first: No keeps the wizard, Yes ends it.
    Click(desktop, window, CLOSE_X, CLOSE_Y);
    std::string question = OtherWindow(desktop, window);
    ASSERT_FALSE(question.empty()) << "no question after the close button";
    // Escape does nothing in a Yes/No question; Tab moves to No.
    desktop.Xdotool("windowactivate --sync " + question + " key Escape sleep 0.3 key Tab sleep 0.2 key Return");
    ASSERT_TRUE(WaitUntil(5s, [&] { return desktop.WindowsNamed(WIZARD_TITLE).size() == 1; }));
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
    LUMIRO_OPEN_WIZARD(desktop, wizard, window);
    ASSERT_TRUE(WaitForSearchEnd(desktop, wizard)) << wizard.Pages();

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
    })) << "window at " << x1 << "," << y1 << ", was at " << x0 << "," << y0 << "; the wizard "
        << (wizard.Process().Running() ? std::string("runs")
                                       : "ended with status " + std::to_string(wizard.Process().WaitExit(0s)))
        << "; it said: " << wizard.Errors();

    // Enter and Escape neither close a page nor the wizard, nor open anything.
    desktop.Xdotool("windowactivate --sync " + window + " key Return key Escape sleep 1");
    EXPECT_TRUE(wizard.Process().Running());
    EXPECT_EQ(desktop.WindowsNamed(WIZARD_TITLE).size(), 1u);
    const std::string pages = wizard.Pages();
    EXPECT_EQ(pages.find("searching"), pages.rfind("searching")) << "a key started another search: " << pages;

    Click(desktop, window, MINIMIZE_X, MINIMIZE_Y);
    EXPECT_TRUE(WaitUntil(5s, [&] { return desktop.WindowsNamed(WIZARD_TITLE).empty(); })) << "still visible";
    EXPECT_TRUE(wizard.Process().Running());
}

TEST(WizardXvfb, ASecondCopySaysTheWizardIsRunningAndLeavesTheFirstAlone) {
    lumiro::labkit::LabSetup setup;
    setup.update_version = "1.04";
    LUMIRO_LAB_BODY(setup);
    LUMIRO_OPEN_WIZARD(desktop, first, window);

    WizardRun second(desktop, "second");
    ASSERT_TRUE(second.Start(first.Dir() + "/run"));
    const std::string message = OtherWindow(desktop, window);
    ASSERT_FALSE(message.empty()) << second.Errors();
    ExpectMessageBoxSays(desktop, message, L"Lumiro 네트워크 프린터가 이미 실행 중 입니다.", MB_OK,
                         ScreenshotPath("wizard-second-copy"));
    desktop.Xdotool("windowactivate --sync " + message + " key Return");
    EXPECT_EQ(second.Process().WaitExit(10s), 0) << second.Errors();
    EXPECT_EQ(second.Pages(), "");  // it never showed a page

    EXPECT_TRUE(first.Process().Running());
    ASSERT_TRUE(WaitForSearchEnd(desktop, first)) << first.Pages();
    desktop.Xdotool("windowactivate --sync " + window + " key alt+F4");
    EXPECT_EQ(first.Process().WaitExit(15s), 0) << first.Errors();
}

// A state folder that is a link: the wizard says which folder and why, ends before its window, and
// writes nothing where the link points.
TEST(WizardXvfb, AStateFolderThatIsALinkIsRefusedWithAMessageAndNothingIsWrittenInItsTarget) {
    lumiro::labkit::LabSetup setup;
    setup.update_version = "1.04";
    LUMIRO_LAB_BODY(setup);
    LUMIRO_START_DESKTOP(desktop);
    WizardRun wizard(desktop);
    const std::string target = wizard.Dir() + "/elsewhere";
    ASSERT_EQ(std::system(("rmdir " + wizard.StateRoot() + " && mkdir " + target + " && ln -s " + target + " " +
                           wizard.StateRoot()).c_str()),
              0);
    ASSERT_TRUE(wizard.Start());
    const std::string message = desktop.WaitForWindow(WIZARD_TITLE, WINDOW_LIMIT);
    ASSERT_FALSE(message.empty()) << wizard.Errors();
    ExpectMessageBoxSays(desktop, message,
                         L"프로그램의 상태 폴더를 사용할 수 없습니다. 다른 사용자의 폴더이거나 링크인 폴더는 사용하지 "
                         L"않습니다.\n\nthe state folder '" + lumiro::platform::Utf8ToWide(wizard.StateRoot()) +
                             L"' is a symbolic link; it must be a real folder",
                         MB_OK | MB_ICONERROR, ScreenshotPath("wizard-state-link"));
    desktop.Xdotool("windowactivate --sync " + message + " key Return");
    EXPECT_EQ(wizard.Process().WaitExit(10s), 0) << wizard.Errors();
    EXPECT_EQ(wizard.Pages(), "");
    EXPECT_EQ(lumiro::labkit::CommandOutput("ls -A " + target), "") << "the refused wizard wrote into the link's target";
}

// Without root or CAP_NET_RAW the wizard cannot search: it says so and ends before its window.
TEST(WizardXvfb, WithoutTheRightToCaptureItSaysSoAndEnds) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to start the wizard as another user";
    LUMIRO_START_DESKTOP(desktop);
    WizardRun wizard(desktop);
    std::system(("chmod 755 " + wizard.Dir() + "/.. " + wizard.Dir() + " && chown -R nobody " + wizard.Dir()).c_str());
    ASSERT_TRUE(wizard.Start("", {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                  "--inh-caps=-all", "--bounding-set=-all"}));
    const std::string message = desktop.WaitForWindow(WIZARD_TITLE, 10s);
    ASSERT_FALSE(message.empty()) << wizard.Errors();
    ExpectMessageBoxSays(desktop, message,
                         L"Lumiro 네트워크 프린터는 관리자 권한이 필요합니다.\n관리자 권한으로 다시 실행해 주십시오.",
                         MB_OK | MB_ICONWARNING, ScreenshotPath("wizard-no-rights"));
    desktop.Xdotool("windowactivate --sync " + message + " key Return");
    EXPECT_EQ(wizard.Process().WaitExit(10s), 0) << wizard.Errors();
    EXPECT_EQ(wizard.Pages(), "");
}

}  // namespace
