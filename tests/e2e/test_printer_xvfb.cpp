// Adding a box's printer in the whole wizard: in the network lab with real CUPS on both sides (a
// box-side cupsd on the boxes' addresses, a private cupsd on the computer's side), in a real window
// on a virtual X server, driven with real X input. A double click on a box ends on the printer-added
// page with a queue whose device is the box's printer; the test print completes on the box; back
// and another box adds that one too. Below version 6 the driver prompt is answered by hand first.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/controls/message_box.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/message_box_picture.h"
#include "tests/e2e/wizard_run.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"
#include "tests/testkit/page_reference.h"

namespace {

using namespace lumiro::e2e;
using namespace lumiro::labkit;
using namespace std::chrono_literals;
using lumiro::platform::Surface;

constexpr int ROW = 53;
// In page pixels: the middle of the painted test-print button, and of "< 이전" (233, 194, 54 x 14
// dialog units of 8-point "MS Shell Dlg" at 96 DPI).
constexpr int TEST_PRINT_X = 300, TEST_PRINT_Y = 195;
constexpr int BACK_X = 390, BACK_Y = 326;

// The box-side CUPS folder that a lab with CUPS names (netlab run --cups), or "".
std::string BoxCups() {
    const char* folder = getenv("LUMIRO_LAB_CUPS_BOX");
    return folder != nullptr ? folder : "";
}
std::string BoxJobs() { return CommandOutput(OnBoxCups("lpstat -W completed -o 2>/dev/null")); }

// The whole road for one Windows version: list, double click, printer-added page, test print, back,
// the next box.
void AddTwoPrinters(const std::string& winver) {
    ASSERT_FALSE(BoxCups().empty()) << "LUMIRO_LAB_CUPS_BOX is not set: the lab runs no box-side CUPS";
    LUMIRO_START_DESKTOP(desktop);
    WizardRun wizard(desktop);
    std::vector<std::string> env;
    if (!winver.empty()) env.push_back("LUMIRO_WINVER=" + winver);
    ASSERT_TRUE(wizard.Start("", {}, env));
    const std::string window = desktop.WaitForWindow(WIZARD_TITLE, WINDOW_LIMIT);
    ASSERT_FALSE(window.empty()) << wizard.Errors();
    ASSERT_TRUE(WaitUntil(40s, [&] { return wizard.Times("device-list") >= 2; })) << wizard.Pages();
    int wx = 0, wy = 0, rx = 0, ry = 0;
    ASSERT_TRUE(desktop.WindowPosition(window, &wx, &wy));
    ASSERT_TRUE(WaitUntil(5s, [&] { return FindSelectedRowOnScreen(desktop, wx, wy, &rx, &ry); }));

    const auto prompt_if_old = [&] {
        if (winver.empty()) return;
        // The driver prompt of an older system, answered by a person: OK.
        ASSERT_TRUE(WaitUntil(10s, [&] { return !desktop.WindowsNamed("프린터에 연결").empty(); }));
        const std::string prompt = desktop.WindowsNamed("프린터에 연결").back();
        desktop.Xdotool("windowactivate --sync " + prompt + " key Return");
    };

    DoubleClickAt(desktop, rx + 200, ry + 20);
    prompt_if_old();
    ASSERT_TRUE(WaitUntil(30s, [&] { return wizard.Times("detail") >= 1; })) << wizard.Pages() << wizard.Errors();
    EXPECT_NE(ComputerQueues().find("device for Office_Printer: ipp://192.168.0.1:631/printers/Office%20Printer"), std::string::npos)
        << ComputerQueues();
    ExpectDisplayPathShowsOwnPicture(desktop, window, wizard.Shot(wizard.Times("intro") + wizard.Times("device-list") +
                                                       wizard.Times("searching") + 1, "detail"),
                      ScreenshotPath("printer-added" + winver), 120);

    {
        int wx = 0, wy = 0;
        lumiro::platform::Surface screen;
        ASSERT_TRUE(desktop.WindowPosition(window, &wx, &wy) && desktop.Screenshot(&screen));
        EXPECT_EQ(ComparePageTitles(screen, wx, wy, L"프린터 추가 성공",
                                    L"선택한 Lumiro 제품에 연결된 프린터가 PC에 추가됨"),
                  "");
        // The labels and the values a person reads: the box's address, its printer's model and the
        // queue's name as the box file and the wizard's naming give them.
        EXPECT_EQ(testkit::ComparePageTexts(screen, wx, wy, 210,
                                            testkit::PrinterAddedPageTexts(L"192.168.0.1", L"Acme Laser 200",
                                                                           L"192.168.0.1:631\\Office Printer")),
                  "");
    }
    Click(desktop, window, TEST_PRINT_X, TEST_PRINT_Y);
    const std::string box = OtherWindow(desktop, window);
    ASSERT_FALSE(box.empty()) << "no message after the test print";
    ExpectMessageBoxSays(desktop, box, L"테스트 프린트를 요청하였습니다.", MB_OK, ScreenshotPath("printer-test-print" + winver));
    desktop.Xdotool("windowactivate --sync " + box + " key Return");
    EXPECT_TRUE(WaitUntil(60s, [&] { return BoxJobs().find("Office%20Printer-") != std::string::npos; })) << BoxJobs();

    Click(desktop, window, BACK_X, BACK_Y);
    ASSERT_TRUE(WaitUntil(10s, [&] { return wizard.Times("device-list") >= 3; })) << wizard.Pages();
    DoubleClickAt(desktop, rx + 200, ry + ROW + 20);
    prompt_if_old();
    ASSERT_TRUE(WaitUntil(30s, [&] { return wizard.Times("detail") >= 2; })) << wizard.Pages() << wizard.Errors();
    EXPECT_NE(ComputerQueues().find("device for Colour_Inkjet: ipp://192.168.0.20:6310/printers/Colour%20Inkjet"),
              std::string::npos)
        << ComputerQueues();

    desktop.Xdotool("windowactivate --sync " + window + " key alt+F4");
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
}

TEST(PrinterXvfb, DoubleClickAddsThePrinterTestPrintReachesTheBoxAndBackAddsAnother) {
    LabSetup setup;
    setup.boxes = ExampleBoxes("demo.boxes");
    setup.cups = true;
    LUMIRO_LAB_BODY(setup);
    AddTwoPrinters("");
}

TEST(PrinterXvfb, BelowVersionSixTheDriverPromptComesFirst) {
    LabSetup setup;
    setup.boxes = ExampleBoxes("demo.boxes");
    setup.cups = true;
    LUMIRO_LAB_BODY(setup);
    AddTwoPrinters("5.1");
}

}  // namespace
