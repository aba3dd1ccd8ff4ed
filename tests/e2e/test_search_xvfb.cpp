// Searching and the device list in the whole wizard: in the network lab, in a real window on a
// virtual X server, driven with real X input. The start-up page and a failed version check (no
// download server) lead to the device list, which searches at once: the searching popup shows
// with its animation, then the list with one row per box and adapter; "재 검색" searches again;
// with no box the no-device state keeps the focus on "재 검색"; dragging the popup drags the wizard;
// quitting from the popup in the middle of a search ends the program cleanly.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/desktop.h"
#include "tests/e2e/wizard_run.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"
#include "tests/testkit/device_row_reference.h"
#include "tests/testkit/page_reference.h"
#include "platform/gdi/gdi.h"

namespace {

using namespace lumiro::e2e;
using namespace lumiro::labkit;
using namespace std::chrono_literals;
using lumiro::platform::Surface;

constexpr int GRAB_X = 200, GRAB_Y = 30;
constexpr int CLOSE_X = 512, CLOSE_Y = 16;
constexpr int DRAG_STEPS = 5;
constexpr int ROW = 53;  // item height
constexpr std::uint32_t SELECTED_ROW = 0xB9BB60;
// The popup's animation strip, in page pixels.
constexpr int ANIMATION_LEFT = 12, ANIMATION_TOP = 70, ANIMATION_RIGHT = 515, ANIMATION_BOTTOM = 128;
// Below the strip: the popup's three lines, which the device list under it does not show.
constexpr int POPUP_LINES_BOTTOM = 240;

// Rows (of the first four) that show an icon: some pixel of the icon's middle differs from the row.
int RowsWithIcons(const Surface& screen, int x, int y) {
    int rows = 0;
    for (int r = 0; r < 4; ++r) {
        const int top = y + r * ROW;
        const std::uint32_t row_colour = screen.At(x + 2, top + 2);
        bool icon = false;
        for (int yy = top + 20; yy < top + 30 && !icon; ++yy)
            for (int xx = x + 16; xx < x + 48 && !icon; ++xx) icon = screen.At(xx, yy) != row_colour;
        rows += icon ? 1 : 0;
    }
    return rows;
}

// The animation strip of the window at (wx, wy).
std::vector<std::uint32_t> Strip(const Surface& screen, int wx, int wy) {
    std::vector<std::uint32_t> out;
    for (int y = wy + ANIMATION_TOP; y < wy + ANIMATION_BOTTOM; ++y)
        for (int x = wx + ANIMATION_LEFT; x < wx + ANIMATION_RIGHT; ++x) out.push_back(screen.At(x, y));
    return out;
}

// Where the popup (the program's untitled window) is, for messages.
std::string PopupAt(const Desktop& desktop) {
    std::string out;
    for (const std::string& id : desktop.WindowsNamed("")) {
        int x = 0, y = 0;
        if (desktop.WindowPosition(id, &x, &y)) out += "; popup at " + std::to_string(x) + "," + std::to_string(y);
    }
    return out;
}

// The demo's boxes that name a printer, as their rows must read: the literal texts of the
// description's row format with the boxes' answers (tools/devicesim/boxes/demo.boxes).
const std::wstring DEMO_ROWS[][3] = {
    {L"Lumiro N300 (living-room)", L"IP주소:192.168.0.1", L"USB 포트에 연결된 프린터: Acme Laser 200"},
    {L"Lumiro NAS2 (서재-nas)", L"IP주소:192.168.0.20", L"USB 포트에 연결된 프린터: Inkwell Photo 9"},
    {L"Lumiro A2004 (upstairs)", L"IP주소:192.168.0.30", L"USB 포트에 연결된 프린터: Stik L4"},
};

// Each of the first three rows on the screen, the selected one at (rx, ry) first, is one of the
// demo's rows drawn by the test (the boxes answer in an order of their own), each box once.
void ExpectDemoRows(const Surface& screen, int rx, int ry) {
    int width = 0;
    while (screen.Contains(rx + width, ry) && (screen.At(rx + width, ry) & 0xFFFFFF) == SELECTED_ROW) ++width;
    HICON wired = static_cast<HICON>(
        LoadImageW(nullptr, MAKEINTRESOURCEW(213), IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(wired, nullptr);
    bool used[3] = {false, false, false};
    for (int r = 0; r < 3; ++r) {
        std::string said;
        bool found = false;
        for (int j = 0; j < 3 && !found; ++j) {
            if (used[j]) continue;
            testkit::DeviceRowExpectation row{width, r, r == 0, wired, {DEMO_ROWS[j][0], DEMO_ROWS[j][1], DEMO_ROWS[j][2]}};
            const std::string differs = testkit::CompareDeviceRow(screen, rx, ry + r * ROW, row);
            found = differs.empty();
            used[j] = found;
            said += "\n  " + differs;
        }
        EXPECT_TRUE(found) << "row " << r << " is none of the demo's rows:" << said;
    }
    DestroyIcon(wired);
}

struct Started {
    std::string window;
    int x = 0, y = 0;
};

// Starts the wizard and waits for its first searching popup.
void StartToSearch(const Desktop& desktop, WizardRun& wizard, Started* out) {
    ASSERT_TRUE(wizard.Start());
    out->window = desktop.WaitForWindow(WIZARD_TITLE, WINDOW_LIMIT);
    ASSERT_FALSE(out->window.empty()) << wizard.Errors();
    ASSERT_TRUE(wizard.WaitForNote("searching", 1, 20s) > 0) << wizard.Pages();
    ASSERT_TRUE(desktop.WindowPosition(out->window, &out->x, &out->y));
}

TEST(SearchXvfb, PopupWithItsAnimationThenOneRowPerBoxAndSearchAgainSearches) {
    LabSetup setup;
    setup.boxes = ExampleBoxes("demo.boxes");  // three boxes name a printer, one of them answers twice
    LUMIRO_LAB_BODY(setup);
    LUMIRO_START_DESKTOP(desktop);
    WizardRun wizard(desktop);
    Started s;
    StartToSearch(desktop, wizard, &s);
    EXPECT_EQ(wizard.Pages(), "intro\ndevice-list\nsearching\n");
    // The popup covers the wizard and animates.
    ExpectDisplayPathShowsOwnPicture(desktop, s.window, wizard.Shot(3, "searching"), ScreenshotPath("search-popup"));
    // Two pictures of the strip, each taken while the popup's lines below it are on the screen:
    // the strip of a popup that has gone would differ too, and prove nothing.
    Surface shot;
    ASSERT_TRUE(ReadPng(wizard.Shot(3, "searching"), &shot));
    Surface lines;
    lines.Resize(shot.width, POPUP_LINES_BOTTOM - ANIMATION_BOTTOM);
    for (int y = 0; y < lines.height; ++y)
        for (int x = 0; x < lines.width; ++x) lines.At(x, y) = shot.At(x, ANIMATION_BOTTOM + y);
    Surface a, b;
    ASSERT_TRUE(desktop.Screenshot(&a));
    desktop.Xdotool("sleep 0.6");
    ASSERT_TRUE(desktop.Screenshot(&b));
    ASSERT_GT(MatchShare(a, lines, s.x, s.y + ANIMATION_BOTTOM), 0.97) << "the popup was not up for the first picture";
    ASSERT_GT(MatchShare(b, lines, s.x, s.y + ANIMATION_BOTTOM), 0.97) << "the popup went before the second picture";
    EXPECT_NE(Strip(a, s.x, s.y), Strip(b, s.x, s.y)) << "the searching picture does not move";
    // Its titles and lines as a person reads them, against the ones the test draws, on the screen:
    // looked at while the popup is up (the main window and it), what differed on the last look.
    std::string popup_differs = "the popup went before its texts were looked at";
    WaitUntil(5s, [&] {
        Surface screen;
        if (desktop.ProgramWindows().size() < 2 || !desktop.Screenshot(&screen, ScreenshotPath("search-popup-texts")))
            return desktop.ProgramWindows().size() < 2;
        const std::string differs = testkit::ComparePageTexts(screen, s.x, s.y, 210, testkit::SearchingPopupTexts());
        if (desktop.ProgramWindows().size() < 2) return true;  // gone meanwhile: that look proves nothing
        popup_differs = differs;
        return differs.empty();
    });
    EXPECT_EQ(popup_differs, "") << ScreenshotPath("search-popup-texts");

    ASSERT_TRUE(wizard.WaitForNote("device-list", 2, 15s) > 0) << wizard.Pages();
    EXPECT_EQ(wizard.Pages(), "intro\ndevice-list\nsearching\ndevice-list\n");
    ExpectDisplayPathShowsOwnPicture(desktop, s.window, wizard.Shot(4, "device-list"), ScreenshotPath("search-list"));
    Surface list;
    ASSERT_TRUE(desktop.Screenshot(&list));
    int rx = 0, ry = 0;
    ASSERT_TRUE(FindSelectedRow(list, s.x, s.y, &rx, &ry)) << "no selected first row";
    EXPECT_EQ(RowsWithIcons(list, rx, ry), 3);
    ExpectDemoRows(list, rx, ry);
    EXPECT_EQ(ComparePageTitles(list, s.x, s.y, L"Lumiro 검색 리스트", L"프린터 서버가 설정된 Lumiro 리스트"), "");

    // "재 검색" is the next button after the focused "선택 프린터 연결"; Space presses it.
    desktop.Xdotool("windowactivate --sync " + s.window + " key Tab sleep 0.2 key space");
    ASSERT_TRUE(wizard.WaitForNote("searching", 2, 10s) > 0) << wizard.Pages();
    ASSERT_TRUE(wizard.WaitForNote("device-list", 3, 15s) > 0) << wizard.Pages();
    ASSERT_TRUE(desktop.Screenshot(&list));
    ASSERT_TRUE(FindSelectedRow(list, s.x, s.y, &rx, &ry));
    EXPECT_EQ(RowsWithIcons(list, rx, ry), 3);

    desktop.Xdotool("windowactivate --sync " + s.window + " key alt+F4");
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
}

// A hundred boxes (a hundred and one answer; the table holds a hundred): the wheel scrolls the list
// under the pointer, End selects the last row and brings it into view, Home the first.
TEST(SearchXvfb, AHundredBoxesScrollWithTheWheelAndTheKeys) {
    LabSetup setup;
    setup.boxes = ExampleBoxes("hundred.boxes");
    LUMIRO_LAB_BODY(setup);
    LUMIRO_START_DESKTOP(desktop);
    WizardRun wizard(desktop);
    Started s;
    StartToSearch(desktop, wizard, &s);
    ASSERT_TRUE(wizard.WaitForNote("device-list", 2, 20s) > 0) << wizard.Pages();
    ExpectDisplayPathShowsOwnPicture(desktop, s.window, wizard.Shot(4, "device-list"), ScreenshotPath("search-hundred"));
    Surface screen;
    ASSERT_TRUE(desktop.Screenshot(&screen));
    int rx = 0, ry = 0;
    ASSERT_TRUE(FindSelectedRow(screen, s.x, s.y, &rx, &ry));
    const int top_row_y = ry;
    EXPECT_EQ(RowsWithIcons(screen, rx, ry), 4);

    // One notch down over the list: the selected first row leaves the view.
    desktop.Xdotool("mousemove " + std::to_string(rx + 200) + " " + std::to_string(ry + 60) + " sleep 0.3 click 5");
    EXPECT_TRUE(WaitUntil(3s, [&] {
        return desktop.Screenshot(&screen) && screen.At(rx + 2, top_row_y + 2) != SELECTED_ROW;
    })) << "the wheel did not scroll the list";
    EXPECT_EQ(RowsWithIcons(screen, rx, top_row_y), 4);

    // Back up with the wheel, then End and Home on the list.
    desktop.Xdotool("click 4 sleep 0.3");
    EXPECT_TRUE(WaitUntil(3s, [&] { return desktop.Screenshot(&screen) && screen.At(rx + 2, top_row_y + 2) == SELECTED_ROW; }));
    desktop.Xdotool("click 1 sleep 0.3 key End");  // a click on a row gives the list the focus
    EXPECT_TRUE(WaitUntil(3s, [&] {
        if (!desktop.Screenshot(&screen) || screen.At(rx + 2, top_row_y + 2) == SELECTED_ROW) return false;
        for (int y = top_row_y; y < top_row_y + 4 * ROW; ++y)
            if (screen.At(rx + 2, y) == SELECTED_ROW) return true;  // the last row, selected, in view
        return false;
    })) << "End did not show the last row selected";
    desktop.Xdotool("key Home");
    EXPECT_TRUE(WaitUntil(3s, [&] { return desktop.Screenshot(&screen) && screen.At(rx + 2, top_row_y + 2) == SELECTED_ROW; }));
    desktop.Xdotool("windowactivate --sync " + s.window + " key alt+F4");
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
}

// One box behind each of two adapters, the same box: it is listed twice, once per adapter.
TEST(SearchXvfb, ABoxSeenThroughTwoAdaptersIsListedTwice) {
    LabSetup setup;
    setup.boxes = BoxFileText({PrinterBox(1)});
    setup.boxes2 = BoxFileText({PrinterBox(1)});
    LUMIRO_LAB_BODY(setup);
    LUMIRO_START_DESKTOP(desktop);
    WizardRun wizard(desktop);
    Started s;
    StartToSearch(desktop, wizard, &s);
    ASSERT_TRUE(wizard.WaitForNote("device-list", 2, 20s) > 0) << wizard.Pages();
    ExpectDisplayPathShowsOwnPicture(desktop, s.window, wizard.Shot(4, "device-list"), ScreenshotPath("search-twice"));
    Surface list;
    ASSERT_TRUE(desktop.Screenshot(&list));
    int rx = 0, ry = 0;
    ASSERT_TRUE(FindSelectedRow(list, s.x, s.y, &rx, &ry));
    EXPECT_EQ(RowsWithIcons(list, rx, ry), 2);
    desktop.Xdotool("windowactivate --sync " + s.window + " key alt+F4");
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
}

// No box answers: the no-device state, with the focus on "재 검색"; dragging the popup of the next
// search takes the wizard along.
TEST(SearchXvfb, NoBoxLeavesTheNoDeviceStateAndDraggingThePopupMovesTheWizard) {
    LabSetup setup;
    setup.pairs = 2;  // two adapters: a search of about seven seconds, time enough for a drag
    LUMIRO_LAB_BODY(setup);
    LUMIRO_START_DESKTOP(desktop);
    WizardRun wizard(desktop);
    Started s;
    StartToSearch(desktop, wizard, &s);

    std::string drag = "mousemove " + std::to_string(s.x + GRAB_X) + " " + std::to_string(s.y + GRAB_Y) +
                       " sleep 0.3 mousedown 1 sleep 0.2";
    for (int step = 0; step < DRAG_STEPS; ++step) drag += " mousemove_relative 20 10 sleep 0.1";
    desktop.Xdotool(drag + " sleep 0.3 mouseup 1");
    EXPECT_EQ(wizard.Times("device-list"), 1) << "the search ended before the drag: " << wizard.Pages();
    // The wizard follows the popup to wherever the drag left it. (The exact distance is the display
    // layer's business, checked with the main window's own drag; with two windows moving, a step
    // can come out short under Xvfb.)
    int x1 = 0, y1 = 0;
    EXPECT_TRUE(WaitUntil(3s, [&] {
        return desktop.WindowPosition(s.window, &x1, &y1) && x1 >= s.x + 40 && y1 >= s.y + 20 &&
               PopupAt(desktop) == "; popup at " + std::to_string(x1) + "," + std::to_string(y1);
    })) << "wizard at " << x1 << "," << y1 << ", was at " << s.x << "," << s.y << PopupAt(desktop);

    ASSERT_TRUE(wizard.WaitForNote("device-list", 2, 20s) > 0) << wizard.Pages();
    ExpectDisplayPathShowsOwnPicture(desktop, s.window, wizard.Shot(4, "device-list"), ScreenshotPath("search-nothing"));
    Surface screen;
    ASSERT_TRUE(desktop.Screenshot(&screen));
    int rx = 0, ry = 0;
    EXPECT_FALSE(FindSelectedRow(screen, x1, y1, &rx, &ry)) << "a row is shown";
    // The focus is on "재 검색": Space searches again.
    desktop.Xdotool("windowactivate --sync " + s.window + " key space");
    EXPECT_TRUE(wizard.WaitForNote("searching", 2, 10s) > 0) << wizard.Pages();
    ASSERT_TRUE(wizard.WaitForNote("device-list", 3, 20s) > 0) << wizard.Pages();
    desktop.Xdotool("windowactivate --sync " + s.window + " key alt+F4");
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
}

// The close button of the popup, answered Yes, while the worker still searches: the wizard ends,
// with exit status 0 and no sanitizer report.
TEST(SearchXvfb, QuitFromThePopupDuringTheSearchEndsTheWizard) {
    LabSetup setup;
    setup.boxes = BoxFileText({PrinterBox(1)});
    setup.boxes2 = BoxFileText({PrinterBox(2)});
    LUMIRO_LAB_BODY(setup);
    LUMIRO_START_DESKTOP(desktop);
    WizardRun wizard(desktop);
    Started s;
    StartToSearch(desktop, wizard, &s);
    Click(desktop, s.window, CLOSE_X, CLOSE_Y);
    const std::string question = OtherWindow(desktop, s.window);
    ASSERT_FALSE(question.empty()) << "no question after the popup's close button";
    desktop.Xdotool("windowactivate --sync " + question + " key Return");  // Yes
    EXPECT_EQ(wizard.Process().WaitExit(20s), 0) << wizard.Errors();
    EXPECT_EQ(wizard.Times("device-list"), 1) << wizard.Pages();
    EXPECT_TRUE(desktop.WindowsNamed(WIZARD_TITLE).empty());
    EXPECT_EQ(wizard.Errors().find("ERROR"), std::string::npos) << wizard.Errors();
}

}  // namespace
