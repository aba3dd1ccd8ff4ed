// The printer-added page follows its test page to the end, and a box that moved has its queue
// repaired by the wizard's next search: the whole wizard in the network lab with real CUPS on both
// sides, in a real window on a virtual X server, driven with real X input.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/controls/message_box.h"
#include "tests/e2e/desktop.h"
#include "tests/e2e/message_box_picture.h"
#include "tests/e2e/wizard_run.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"
#include "tests/testkit/page_reference.h"
#include "platform/gdi/gdi.h"

namespace {

using namespace lumiro::e2e;
using namespace lumiro::labkit;
using namespace std::chrono_literals;
using lumiro::platform::Surface;

constexpr int TEST_PRINT_X = 300, TEST_PRINT_Y = 195;
constexpr int BACK_X = 390, BACK_Y = 326;
// The status line's band on the printer-added page, in page pixels.
constexpr int STATUS_TOP = 244, STATUS_BOTTOM = 262;

// The 1-based place of the last line `page` in the pages' log (0 when absent): the number of its picture.
int LastShot(const WizardRun& wizard, const std::string& page) {
    std::istringstream lines(wizard.Pages());
    int n = 0, found = 0;
    for (std::string line; std::getline(lines, line);) {
        ++n;
        if (line == page) found = n;
    }
    return found;
}

void DoubleClickFirstRow(const Desktop& desktop, const std::string& window) {
    int wx = 0, wy = 0, rx = 0, ry = 0;
    ASSERT_TRUE(desktop.WindowPosition(window, &wx, &wy));
    ASSERT_TRUE(WaitUntil(5s, [&] { return FindSelectedRowOnScreen(desktop, wx, wy, &rx, &ry); }));
    DoubleClickAt(desktop, rx + 200, ry + 20);
}

// Pixels of the status band that differ between two pictures of the page.
int StatusBandDifference(const std::string& a_png, const std::string& b_png) {
    Surface a, b;
    if (!ReadPng(a_png, &a) || !ReadPng(b_png, &b)) return -1;
    int differ = 0;
    for (int y = STATUS_TOP; y < STATUS_BOTTOM; ++y)
        for (int x = 0; x < 527; ++x) differ += a.At(x, y) != b.At(x, y) ? 1 : 0;
    return differ;
}

// The status band of the wizard's window on the screen against `line`: the line centred between
// (17, 244) and (510, 262) in the page's font, grey, ending in "…" where it is too long for the band,
// drawn by the test on the page background (bitmap 210); the band's rows compared across the whole
// page, looked at while the page paints.
std::string ScreenStatusLine(const Desktop& desktop, const std::string& window, const std::wstring& line,
                             const std::string& screenshot) {
    return ScreenShowsPageTexts(desktop, window, 210,
                                {testkit::BandLine({17, STATUS_TOP, 510, STATUS_BOTTOM}, line, RGB(105, 105, 105),
                                                   DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX |
                                                       DT_END_ELLIPSIS)},
                                screenshot);
}

// Presses the painted test-print button and answers its message box.
void PressTestPrint(const Desktop& desktop, const std::string& window) {
    Click(desktop, window, TEST_PRINT_X, TEST_PRINT_Y);
    const std::string box = OtherWindow(desktop, window);
    ASSERT_FALSE(box.empty()) << "no message after the test print";
    ExpectMessageBoxSays(desktop, box, L"테스트 프린트를 요청하였습니다.", MB_OK, ScreenshotPath("test-print-requested"));
    desktop.Xdotool("windowactivate --sync " + box + " key Return");
}

TEST(TestPageXvfb, TheStatusLineReachesPrintedAndShowsWhyWhenTheBoxsQueueIsStopped) {
    LabSetup setup;
    setup.boxes = ExampleBoxes("demo.boxes");
    setup.cups = true;
    LUMIRO_LAB_BODY(setup);
    LUMIRO_START_DESKTOP(desktop);
    WizardRun wizard(desktop);
    const std::string window = StartToWindow(desktop, wizard);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitUntil(40s, [&] { return wizard.Times("device-list") >= 2; })) << wizard.Pages();
    DoubleClickFirstRow(desktop, window);
    ASSERT_TRUE(WaitUntil(30s, [&] { return wizard.Times("detail") >= 1; })) << wizard.Pages() << wizard.Errors();
    const std::string detail = wizard.Shot(LastShot(wizard, "detail"), "detail");

    PressTestPrint(desktop, window);
    ASSERT_TRUE(WaitUntil(60s, [&] { return wizard.Times("test-page-printed") >= 1; })) << wizard.Pages();
    const std::string printed = wizard.Shot(LastShot(wizard, "test-page-printed"), "test-page-printed");
    EXPECT_GT(StatusBandDifference(detail, printed), 100) << "no status line drawn";
    ExpectDisplayPathShowsOwnPicture(desktop, window, printed, ScreenshotPath("test-page-printed"));
    EXPECT_EQ(ScreenStatusLine(desktop, window, L"테스트 페이지를 인쇄하였습니다.", "status-printed"), "");
    EXPECT_NE(CommandOutput(OnBoxCups("lpstat -W completed -o")).find("Office%20Printer-"), std::string::npos);

    // The box's queue is stopped: the next test print says so, with the box's own words.
    ASSERT_EQ(Shell(OnBoxCups("cupsdisable -r 'Stopped for the test' 'Office Printer'")), 0);
    PressTestPrint(desktop, window);
    ASSERT_TRUE(WaitUntil(60s, [&] { return wizard.Times("test-page-not-printed") >= 1; })) << wizard.Pages();
    const std::string stopped = wizard.Shot(LastShot(wizard, "test-page-not-printed"), "test-page-not-printed");
    EXPECT_GT(StatusBandDifference(printed, stopped), 100);
    ExpectDisplayPathShowsOwnPicture(desktop, window, stopped, ScreenshotPath("test-page-not-printed"));
    EXPECT_EQ(ScreenStatusLine(desktop, window,
                               L"테스트 페이지를 인쇄하지 못하였습니다. 프린터가 중지되어 있습니다. (Stopped for the test)",
                               "status-stopped"),
              "");

    // Enabled again, the box prints the waiting page, and the line the page still follows says so.
    ASSERT_EQ(Shell(OnBoxCups("cupsenable 'Office Printer'")), 0);
    ASSERT_TRUE(WaitUntil(60s, [&] { return wizard.Times("test-page-printed") >= 2; })) << wizard.Pages();
    EXPECT_EQ(ScreenStatusLine(desktop, window, L"테스트 페이지를 인쇄하였습니다.", "status-enabled-again"), "");


    // Leaving the page ends the following; coming back shows no status line.
    Click(desktop, window, BACK_X, BACK_Y);
    ASSERT_TRUE(WaitUntil(10s, [&] { return wizard.Times("device-list") >= 3; })) << wizard.Pages();
    DoubleClickFirstRow(desktop, window);
    ASSERT_TRUE(WaitUntil(30s, [&] { return wizard.Times("detail") >= 2; })) << wizard.Pages() << wizard.Errors();
    const std::string again = wizard.Shot(LastShot(wizard, "detail"), "detail");
    EXPECT_EQ(StatusBandDifference(detail, again), 0) << "coming back, the page still shows a status line";

    // The box's CUPS stopped: the next test print cannot reach the printer; the line ends with the
    // local CUPS's own words, cut to the band with "…".
    const std::string labcups = NetlabPath().substr(0, NetlabPath().rfind('/')) + "/labcups";
    ASSERT_EQ(Shell(labcups + " stop \"$LUMIRO_LAB_CUPS_BOX\""), 0);
    PressTestPrint(desktop, window);
    ASSERT_TRUE(WaitUntil(90s, [&] { return wizard.Times("test-page-not-printed") >= 2; })) << wizard.Pages();
    EXPECT_EQ(ScreenStatusLine(desktop, window, L"테스트 페이지를 인쇄하지 못하였습니다. 프린터에 연결할 수 없습니다. "
                               L"(The printer may not exist or is unavailable at this time.)",
                               "status-unreachable"),
              "");
    desktop.Xdotool("windowactivate --sync " + window + " key alt+F4");
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
}

TEST(TestPageXvfb, ABoxThatMovedHasItsQueueRepairedBySearchingAgainWithAMessage) {
    LabSetup setup;
    setup.boxes = BoxFileText({DemoNasAt("192.168.0.20")});
    setup.boxes2 = BoxFileText({DemoNasAt("192.168.0.21")});
    setup.cups = true;
    LUMIRO_LAB_BODY(setup);
    ASSERT_EQ(Shell("ip link set pc1 down"), 0);
    LUMIRO_START_DESKTOP(desktop);
    WizardRun wizard(desktop);
    const std::string window = StartToWindow(desktop, wizard);
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(WaitUntil(40s, [&] { return wizard.Times("device-list") >= 2; })) << wizard.Pages();
    DoubleClickFirstRow(desktop, window);
    ASSERT_TRUE(WaitUntil(30s, [&] { return wizard.Times("detail") >= 1; })) << wizard.Pages() << wizard.Errors();
    ASSERT_NE(ComputerQueues().find("device for Colour_Inkjet: ipp://192.168.0.20:6310/"), std::string::npos) << ComputerQueues();

    Click(desktop, window, BACK_X, BACK_Y);
    ASSERT_TRUE(WaitUntil(10s, [&] { return wizard.Times("device-list") >= 3; })) << wizard.Pages();
    // The box comes back elsewhere (pc0 gone, the same MAC on pc1 at another address).
    ASSERT_EQ(Shell("ip link set pc0 down && ip link set pc1 up && ip route replace default via 10.78.0.1 dev pc1"), 0);
    // "재 검색" follows the focused "선택 프린터 연결".
    desktop.Xdotool("windowactivate --sync " + window + " key Tab sleep 0.2 key space");
    ASSERT_TRUE(WaitUntil(15s, [&] { return wizard.Times("searching") >= 2; })) << wizard.Pages();
    const std::string message = OtherWindow(desktop, window, 20s);
    ASSERT_FALSE(message.empty()) << "no message about the repaired queue";
    // Read by its text: the queue and both of the box's addresses.
    ExpectMessageBoxSays(desktop, message,
                         L"프린터 서버의 주소가 바뀌어 프린터 'Colour_Inkjet'의 주소를 새 주소로 바꾸었습니다.\n"
                         L"이전 주소: 192.168.0.20:6310\n새 주소: 192.168.0.21:6310",
                         MB_OK, ScreenshotPath("queue-repaired"));
    EXPECT_NE(ComputerQueues().find("device for Colour_Inkjet: ipp://192.168.0.21:6310/printers/Colour%20Inkjet"), std::string::npos)
        << ComputerQueues();
    desktop.Xdotool("windowactivate --sync " + message + " key Return");

    // The double click on the box reuses its queue.
    ASSERT_TRUE(WaitUntil(10s, [&] { return desktop.WindowsNamed(WIZARD_TITLE).size() == 1; }));
    DoubleClickFirstRow(desktop, window);
    ASSERT_TRUE(WaitUntil(30s, [&] { return wizard.Times("detail") >= 2; })) << wizard.Pages() << wizard.Errors();
    EXPECT_EQ(CommandOutput("lpstat -v 2>/dev/null | grep -c Colour_Inkjet"), "1\n") << ComputerQueues();
    desktop.Xdotool("windowactivate --sync " + window + " key alt+F4");
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
}

}  // namespace
