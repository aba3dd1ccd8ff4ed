// One lumiro-wizard process on the test desktop, with a private state root, runtime folder and
// page-picture folder, and the few moves a person makes on its windows.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/e2e/desktop.h"
#include "tests/labkit/lab.h"
#include "tests/testkit/dialog_reference.h"
#include "tests/testkit/page_reference.h"

namespace lumiro::e2e {

// The title of the main window and of every message box.
inline const std::string WIZARD_TITLE = "Lumiro 네트워크 프린터";
// How long the wizard may take from its start to its main window: a bound for a loaded machine
// running the sanitizers' build, several times slower than the plain one, never a figure.
inline constexpr std::chrono::seconds WINDOW_LIMIT{20};

// How many lines of a page log (LUMIRO_PAGE_SHOTS/pages.log) are `page`.
int PageTimes(const std::string& log, const std::string& page);

// The program is LUMIRO_WIZARD_PATH of the test target. Its pages are reported through
// LUMIRO_PAGE_SHOTS: Pages() is the list of pages shown so far, one name a line ("intro",
// "device-list", "detail", "fail", "update").
class WizardRun {
public:
    explicit WizardRun(const Desktop& desktop, const std::string& tag = "a");
    ~WizardRun();
    WizardRun(const WizardRun&) = delete;
    WizardRun& operator=(const WizardRun&) = delete;

    // runtime: the runtime folder where the single-instance lock lives (copies that must meet share
    // one); prefix: a command the program runs behind (setpriv ...); env: more NAME=value entries.
    bool Start(const std::string& runtime = "", const std::vector<std::string>& prefix = {},
               const std::vector<std::string>& env = {});
    std::string Pages() const;
    bool WaitForPage(const std::string& page, std::chrono::milliseconds limit) const;
    // How many lines of the page log are `page` (a page shown, or a page's state noted).
    int Times(const std::string& page) const;
    // Waits until `page` is in the log `times` times; then the number of its picture (its line in
    // the log, for Shot), else 0.
    int WaitForNote(const std::string& page, int times, std::chrono::milliseconds limit) const;
    // The picture the program wrote when it showed its n-th page (1-based).
    std::string Shot(int n, const std::string& page) const;
    std::string Errors() const;
    const std::string& Dir() const { return m_dir; }
    std::string StateRoot() const { return m_dir + "/state"; }
    Child& Process() { return m_process; }

private:
    const Desktop& m_desktop;
    std::string m_dir;
    std::string m_top;
    Child m_process;
};

// The display path's check: the screen shows, at the window's place, the picture the program made of
// that page (a 527 x 347 PNG): nearly every pixel of its top `rows` rows (all of them when 0) is the
// same. It compares the program with itself, so it catches only faults between the page's pixels and
// the screen (presenting, composing, placing); what the page should show is checked against
// references the tests draw themselves from the page's fixed layout.
void ExpectDisplayPathShowsOwnPicture(const Desktop& desktop, const std::string& window, const std::string& shot_png,
                       const std::string& screenshot_png, int rows = 0);
// The title and subtitle of a page (controls 1056 and 1057 at (11, 7) and (11, 18) in dialog units,
// 17,11 and 17,29 in pixels), as the test draws them from the fixed layout: black on the page
// background (bitmap 210, from the program's resources, which the test binary must embed) in the
// page's font ("MS Shell Dlg" 8 at 96 DPI). Empty when the screen's rows of both lines, left of the
// title buttons, at the window (wx, wy) are those pixel for pixel; else what differs.
std::string ComparePageTitles(const platform::Surface& screen, int wx, int wy, const std::wstring& title,
                              const std::wstring& subtitle);

// Empty once the screen shows, at the place of `window`, the dialog drawn by the test (looked at for
// up to `limit` while the dialog paints); else what still differed. The last screenshot is kept as
// ScreenshotPath(screenshot_name).
std::string ScreenShowsDialog(const Desktop& desktop, const std::string& window, const testkit::DialogLook& look,
                              const std::string& screenshot_name,
                              std::chrono::milliseconds limit = std::chrono::seconds(5));
// The same for page texts drawn on the page background (bitmap `background`) at the window's place.
std::string ScreenShowsPageTexts(const Desktop& desktop, const std::string& window, int background,
                                 const std::vector<testkit::PageText>& texts, const std::string& screenshot_name,
                                 std::chrono::milliseconds limit = std::chrono::seconds(5));

// Starts the wizard and waits for its main window; "" (with the failure recorded) when it does not show.
std::string StartToWindow(const Desktop& desktop, WizardRun& wizard);
// Every arrival on the device list searches: waits for the searching popup to have come and gone.
bool WaitForSearchEnd(const Desktop& desktop, const WizardRun& wizard,
                      std::chrono::milliseconds limit = std::chrono::seconds(30));

// The device list's selected row (0xB9BB60) on the screen: the top-left corner of the first pixel of
// it in the list's part of the window whose contents start at (wx, wy); false when none is there.
bool FindSelectedRow(const platform::Surface& screen, int wx, int wy, int* x, int* y);

// FindSelectedRow on a fresh screenshot.
bool FindSelectedRowOnScreen(const Desktop& desktop, int wx, int wy, int* x, int* y);
// A double click at (x, y) of the screen, the pointer settled first.
void DoubleClickAt(const Desktop& desktop, int x, int y);

// A left click at (x, y) of the window's contents, the pointer settled first.
void Click(const Desktop& desktop, const std::string& window, int x, int y);
// The program's window titled WIZARD_TITLE that is not `main` (a message box), once it shows; "".
std::string OtherWindow(const Desktop& desktop, const std::string& main,
                        std::chrono::milliseconds limit = std::chrono::seconds(10));
// Where a test keeps a screenshot: $LUMIRO_E2E_SCREENSHOTS/NAME.png, else /tmp/NAME.png.
std::string ScreenshotPath(const std::string& name);

}  // namespace lumiro::e2e

// Starts the desktop or skips the test, saying why.
#define LUMIRO_START_DESKTOP(desktop)                            \
    ::lumiro::e2e::Desktop desktop;                              \
    if (std::string lumiro_why_ = desktop.Start(); !lumiro_why_.empty()) GTEST_SKIP() << lumiro_why_

// The opening of a whole-program test: the desktop (or the test is skipped, saying why), the wizard
// process `wizard` started on it, and `window`, its main window's id (or the test fails and ends).
#define LUMIRO_OPEN_WIZARD(desktop, wizard, window)                                 \
    LUMIRO_START_DESKTOP(desktop);                                                  \
    ::lumiro::e2e::WizardRun wizard(desktop);                                       \
    const std::string window = ::lumiro::e2e::StartToWindow(desktop, wizard);      \
    ASSERT_FALSE(window.empty())
