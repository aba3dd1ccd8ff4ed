// A wizard process on the test desktop, and the moves a person makes on its windows.
#include "tests/e2e/wizard_run.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/gdi/gdi.h"
#include "platform/os/text.h"
#include "tests/testkit/page_reference.h"

namespace lumiro::e2e {

using namespace std::chrono_literals;

using labkit::ReadFile;

// Creates a private folder under /tmp with mkdtemp; if that fails, m_top falls back to /tmp
// itself. The run's folder is m_top/tag, with shots, state and run inside, and run is made
// owner-only so it can serve as XDG_RUNTIME_DIR.
WizardRun::WizardRun(const Desktop& desktop, const std::string& tag) : m_desktop(desktop) {
    char pattern[] = "/tmp/lumiro-e2e-XXXXXX";
    const char* top = mkdtemp(pattern);
    m_top = top != nullptr ? top : "/tmp";
    m_dir = m_top + "/" + tag;
    std::system(("mkdir -p " + m_dir + "/shots " + m_dir + "/state " + m_dir + "/run && chmod 700 " + m_dir + "/run")
                    .c_str());
}

WizardRun::~WizardRun() {
    // The process is ended before its folder goes. Only a folder with the mkdtemp prefix is
    // removed, so the /tmp fallback is never deleted.
    m_process.Terminate();
    if (m_top.rfind("/tmp/lumiro-e2e-", 0) == 0) std::system(("rm -rf " + m_top).c_str());
}

bool WizardRun::Start(const std::string& runtime, const std::vector<std::string>& prefix,
                      const std::vector<std::string>& env) {
    std::vector<std::string> all = m_desktop.ProgramEnvironment();
    all.push_back("LUMIRO_STATE_DIR=" + StateRoot());
    all.push_back("LUMIRO_PAGE_SHOTS=" + m_dir + "/shots");
    // An empty runtime gives this run its own runtime folder, so copies that must meet on one lock
    // have to pass the same folder.
    all.push_back("XDG_RUNTIME_DIR=" + (runtime.empty() ? m_dir + "/run" : runtime));
    // SDL's session-bus library leaks at exit; the headless page tests check our own code for leaks.
    all.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1");
    // The caller's entries come after the desktop's and the run's own entries.
    all.insert(all.end(), env.begin(), env.end());
    std::vector<std::string> args = prefix;
    // The wizard's path follows the prefix, so a prefix command such as setpriv gets the wizard as
    // its argument.
    args.push_back(LUMIRO_WIZARD_PATH);
    // Output and errors go to out.txt and err.txt in the run's folder, which Errors reads back.
    return m_process.Start(args, all, m_dir + "/out.txt", m_dir + "/err.txt");
}

std::string WizardRun::Pages() const { return ReadFile(m_dir + "/shots/pages.log"); }

bool WizardRun::WaitForPage(const std::string& page, std::chrono::milliseconds limit) const {
    // The trailing newline means the name counts only as the end of a finished line, so "device"
    // does not match "device-list".
    return WaitUntil(limit, [&] { return Pages().find(page + "\n") != std::string::npos; });
}

int PageTimes(const std::string& log, const std::string& page) {
    // The leading newline lets the first line match like the others, so each match is a whole
    // line. Searching again from at + 1 lets neighbouring lines share their newline:
    // "intro\nintro\n" counts 2 for "intro".
    const std::string lines = "\n" + log;
    const std::string line = "\n" + page + "\n";
    int n = 0;
    for (std::size_t at = lines.find(line); at != std::string::npos; at = lines.find(line, at + 1)) ++n;
    return n;
}

int WizardRun::Times(const std::string& page) const { return PageTimes(Pages(), page); }

int WizardRun::WaitForNote(const std::string& page, int times, std::chrono::milliseconds limit) const {
    // Stays 0 when the page is not logged `times` times within the limit.
    int number = 0;
    WaitUntil(limit, [&] {
        const std::string log = "\n" + Pages();
        if (Times(page) < times) return false;
        // The lines up to the last of them: its picture's number.
        const std::size_t last = log.rfind("\n" + page + "\n");
        number = 0;
        // Counts the newlines up to and including the start of the last match, which gives its
        // 1-based line number. For "\nintro\ndevice-list\n" and "device-list", last is 6, newlines
        // at 0 and 6 give 2, and the picture is Shot(2, "device-list").
        for (std::size_t i = 0; i <= last; ++i) number += log[i] == '\n' ? 1 : 0;
        return true;
    });
    return number;
}

std::string WizardRun::Shot(int n, const std::string& page) const {
    char name[16];
    // Two-digit, zero-padded: Shot(3, "detail") is shots/03-detail.png.
    std::snprintf(name, sizeof(name), "%02d-", n);
    return m_dir + "/shots/" + name + page + ".png";
}

std::string WizardRun::Errors() const { return ReadFile(m_dir + "/err.txt"); }

void ExpectDisplayPathShowsOwnPicture(const Desktop& desktop, const std::string& window, const std::string& shot_png,
                       const std::string& screenshot_png, int rows) {
    int x = 0, y = 0;
    ASSERT_TRUE(desktop.WindowPosition(window, &x, &y));
    platform::Surface screen, shot;
    ASSERT_TRUE(desktop.Screenshot(&screen, screenshot_png));
    ASSERT_TRUE(ReadPng(shot_png, &shot)) << shot_png;
    EXPECT_EQ(shot.width, 527);
    EXPECT_EQ(shot.height, 347);
    // Pixels are stored row by row, so keeping width * rows of them keeps the top rows. A rows
    // value of 0, or one at least the height, compares the whole picture.
    if (rows > 0 && rows < shot.height) {
        shot.height = rows;
        shot.pixels.resize(static_cast<size_t>(shot.width) * static_cast<size_t>(rows));
    }
    // Compares the page picture with the screen at the window's position, and needs more than 97%
    // of it to match.
    EXPECT_GT(MatchShare(screen, shot, x, y), 0.97)
        << "screen at " << x << "," << y << " vs " << shot_png << " (screenshot: " << screenshot_png << ")";
}

std::string ComparePageTitles(const platform::Surface& screen, int wx, int wy, const std::wstring& title,
                              const std::wstring& subtitle) {
    constexpr int BAND_RIGHT = 480;
    std::vector<testkit::PageText> lines = testkit::PageTitles(title.c_str(), subtitle.c_str(), 226);
    // Each line's rows across the page, left of the title buttons.
    for (testkit::PageText& line : lines) line.compared = RECT{0, line.place.top, BAND_RIGHT, line.place.bottom};
    return testkit::ComparePageTexts(screen, wx, wy, 210, lines);
}

namespace {

// Screenshots, each with the window's contents at (x, y), until `differs` finds nothing on one or
// the limit passes; "" or its last answer, naming the last screenshot kept.
std::string LookUntilSame(const Desktop& desktop, const std::string& window, const std::string& screenshot_name,
                          std::chrono::milliseconds limit,
                          const std::function<std::string(const platform::Surface&, int x, int y)>& differs) {
    // Stays the reply when no screenshot succeeds before the limit. A failed position or
    // screenshot just tries again.
    std::string said = "no screenshot of " + window;
    WaitUntil(limit, [&] {
        int x = 0, y = 0;
        platform::Surface screen;
        if (!desktop.WindowPosition(window, &x, &y) || !desktop.Screenshot(&screen, ScreenshotPath(screenshot_name)))
            return false;
        said = differs(screen, x, y);
        return said.empty();
    });
    // The screenshot's path is added only to a failure, so success stays "".
    return said.empty() ? "" : said + " (screenshot: " + ScreenshotPath(screenshot_name) + ")";
}

}  // namespace

std::string ScreenShowsDialog(const Desktop& desktop, const std::string& window, const testkit::DialogLook& look,
                              const std::string& screenshot_name, std::chrono::milliseconds limit) {
    return LookUntilSame(desktop, window, screenshot_name, limit, [&](const platform::Surface& screen, int x, int y) {
        return testkit::CompareDialog(screen, x, y, look);
    });
}

std::string ScreenShowsPageTexts(const Desktop& desktop, const std::string& window, int background,
                                 const std::vector<testkit::PageText>& texts, const std::string& screenshot_name,
                                 std::chrono::milliseconds limit) {
    return LookUntilSame(desktop, window, screenshot_name, limit, [&](const platform::Surface& screen, int x, int y) {
        return testkit::ComparePageTexts(screen, x, y, background, texts);
    });
}

std::string StartToWindow(const Desktop& desktop, WizardRun& wizard) {
    // EXPECT rather than ASSERT so the function still returns its "" and the caller can end the
    // test. The wizard's error output explains a missing window.
    EXPECT_TRUE(wizard.Start());
    const std::string window = desktop.WaitForWindow(WIZARD_TITLE, WINDOW_LIMIT);
    EXPECT_FALSE(window.empty()) << "no main window; the wizard said: " << wizard.Errors();
    return window;
}

bool WaitForSearchEnd(const Desktop& desktop, const WizardRun& wizard, std::chrono::milliseconds limit) {
    // First waits for "searching" to be logged, then for the program to be down to one window,
    // meaning the popup has closed. Each wait has its own limit, so the whole call can take up to
    // twice `limit`.
    return wizard.WaitForPage("searching", limit) &&
           WaitUntil(limit, [&] { return desktop.ProgramWindows().size() == 1; });
}

bool FindSelectedRow(const platform::Surface& screen, int wx, int wy, int* x, int* y) {
    constexpr std::uint32_t SELECTED_ROW = 0xB9BB60;
    // Scans rows 40 to 119 and columns 5 to 59 past the window's corner, row by row, so the hit is
    // the topmost, then leftmost, pixel. Contains skips points off the screen.
    for (int yy = wy + 40; yy < wy + 120; ++yy)
        for (int xx = wx + 5; xx < wx + 60; ++xx)
            if (screen.Contains(xx, yy) && screen.At(xx, yy) == SELECTED_ROW) {
                *x = xx;
                *y = yy;
                return true;
            }
    return false;
}

bool FindSelectedRowOnScreen(const Desktop& desktop, int wx, int wy, int* x, int* y) {
    platform::Surface screen;
    return desktop.Screenshot(&screen) && FindSelectedRow(screen, wx, wy, x, y);
}

void DoubleClickAt(const Desktop& desktop, int x, int y) {
    // The 0.3 s pause settles the pointer, then button 1 clicks twice, 80 ms apart.
    desktop.Xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) +
                    " sleep 0.3 click --repeat 2 --delay 80 1");
}

void Click(const Desktop& desktop, const std::string& window, int x, int y) {
    int wx = 0, wy = 0;
    ASSERT_TRUE(desktop.WindowPosition(window, &wx, &wy));
    // A press that arrives together with the motion can reach the window before it knows where
    // the pointer is.
    desktop.Xdotool("mousemove " + std::to_string(wx + x) + " " + std::to_string(wy + y) + " sleep 0.3 click 1");
}

std::string OtherWindow(const Desktop& desktop, const std::string& main, std::chrono::milliseconds limit) {
    std::string other;
    WaitUntil(limit, [&] {
        for (const std::string& id : desktop.WindowsNamed(WIZARD_TITLE)) {
            // Any listed id other than main is taken; if there are several, the last listed wins.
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

}  // namespace lumiro::e2e
