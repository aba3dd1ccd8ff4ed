// The online update as a person meets it: the whole wizard in the network lab, in a real window on
// a virtual X server, driven with real X input, against the lab's download server. "업데이트"
// downloads the installer whose statement the lab's (the repository's test) key signed, starts it
// (its marker appears) and the wizard ends with 0; an installer without a statement, or with one
// that is another key's, malformed, of an older version (an old installer offered again as a newer
// one) or a signature of the file alone, gives the failure state with nothing run and nothing left; a missing
// installer gives the failure state, which can be retried; "다음 >" goes on to the device list,
// which searches.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/desktop.h"
#include "tests/e2e/wizard_run.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"
#include "tests/testkit/page_reference.h"

namespace {

namespace fs = std::filesystem;
using namespace lumiro::e2e;
using lumiro::labkit::ReadFile;
using namespace std::chrono_literals;
using lumiro::platform::Surface;

// The update page's buttons, in page pixels: the middle of "업데이트" and of "다음 >".
constexpr int UPDATE_X = 364, UPDATE_Y = 323;
constexpr int NEXT_X = 466, NEXT_Y = 323;
// Rows of the page that change with its state: the two state lines, and the buttons.
constexpr int STATE_LINES_TOP = 245, STATE_LINES_BOTTOM = 300;
constexpr int BUTTONS_TOP = 305, BUTTONS_BOTTOM = 340;

constexpr char SHARED_FOLDER_VARIABLE[] = "LUMIRO_UPDATE_E2E_FOLDER";

// A folder that the test's two sides share: the parent makes it before the lab starts (the lab's
// download server serves installers from files/ in it), the child inside the lab finds it through
// the environment and looks for the installer's marker there. The parent removes it at the end.
class SharedFolder {
public:
    SharedFolder() {
        if (const char* dir = std::getenv(SHARED_FOLDER_VARIABLE); dir != nullptr && lumiro::labkit::InLabChild()) {
            m_path = dir;
            return;
        }
        char pattern[] = "/tmp/lumiro-update-e2e-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        m_path = pattern;
        m_owner = true;
        fs::create_directories(m_path / "files");
        ::setenv(SHARED_FOLDER_VARIABLE, pattern, 1);
    }
    ~SharedFolder() {
        if (!m_owner) return;
        ::unsetenv(SHARED_FOLDER_VARIABLE);
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    std::string Files() const { return (m_path / "files").string(); }
    fs::path Marker() const { return m_path / "marker"; }
    // The installer of `version` on the download server: a script that leaves the marker.
    void PutInstaller(const std::string& version) const {
        const std::string marker = Marker().string();
        const fs::path file = m_path / "files" / ("lumiro_network_printer_setup_" + version + ".exe");
        std::ofstream(file) << "#!/bin/sh\necho \"installed from $0\" > " << marker << ".tmp\nmv " << marker << ".tmp "
                            << marker << "\n";
    }

private:
    fs::path m_path;
    bool m_owner = false;
};

// The rows [top, bottom) of the program's picture of a page are on the screen where the window is,
// now or, given a limit, at some moment within it (for a state that lasts only a while: the screen
// is looked at until it shows it, not once at a moment a slower machine may miss).
void ExpectScreenRowsShow(const Desktop& desktop, const std::string& window, const std::string& shot_png, int top,
                          int bottom, const std::string& screenshot_name,
                          std::chrono::milliseconds limit = std::chrono::milliseconds(0)) {
    int x = 0, y = 0;
    ASSERT_TRUE(desktop.WindowPosition(window, &x, &y));
    Surface shot;
    ASSERT_TRUE(ReadPng(shot_png, &shot)) << shot_png;
    Surface rows;
    rows.width = shot.width;
    rows.height = bottom - top;
    rows.pixels.assign(shot.pixels.begin() + top * shot.width, shot.pixels.begin() + bottom * shot.width);
    double share = 0;
    WaitUntil(limit, [&] {
        Surface screen;
        share = desktop.Screenshot(&screen, ScreenshotPath(screenshot_name)) ? MatchShare(screen, rows, x, y + top) : 0;
        return share > 0.97;
    });
    EXPECT_GT(share, 0.97) << "rows " << top << "-" << bottom << " of " << shot_png
                           << " (screenshot: " << ScreenshotPath(screenshot_name) << ")";
}

// The update page's offer as a person reads it, drawn by the test from the page's fixed layout on the
// page background (bitmap 233): the heading, the title, both versions and the two hints, each in
// its font, colour and place.
std::vector<testkit::PageText> OfferLines(const wchar_t* new_version) {
    constexpr COLORREF GREY = RGB(0x4B, 0x4B, 0x4B), BLACK = RGB(0, 0, 0), FOUND = RGB(0x67, 0x77, 0x46);
    const auto a = [](int x, int y, COLORREF c, const wchar_t* text) {
        return testkit::PaintedLine(x, y, L"Tahoma", 13, FW_BOLD, c, text);
    };
    const auto b = [](int x, int y, COLORREF c, const wchar_t* text) {
        return testkit::PaintedLine(x, y, L"gulim", 12, FW_NORMAL, c, text);
    };
    return {a(24, 75, GREY, L"ㆍ기존 버전"),
            a(24, 92, GREY, L"ㆍ신규 버전"),
            b(32, 14, BLACK, L"Lumiro 네트워크 프린터 업데이트"),
            b(142, 75, GREY, L"1.04"),
            b(142, 92, GREY, new_version),
            b(48, 50, FOUND, L"Lumiro 네트워크 프린터의 신버전이 발견되었습니다."),
            b(24, 254, GREY, L"업데이트 버튼을 클릭하시면 업데이트를 진행합니다."),
            b(24, 271, GREY, L"업데이트 없이 프로그램을 계속 진행하시려면 다음 버튼을 클릭하시기 바랍니다.")};
}

// The failed download's state: the failure and the way on, in the place of the offer's two hints.
std::vector<testkit::PageText> FailedLines() {
    constexpr COLORREF GREY = RGB(0x4B, 0x4B, 0x4B);
    return {testkit::PaintedLine(24, 254, L"gulim", 12, FW_NORMAL, GREY,
                                 L"설치파일 다운로드에 실패하였습니다. 재시도를 하시려면 업데이트 버튼을 클릭하세요."),
            testkit::PaintedLine(24, 271, L"gulim", 12, FW_NORMAL, GREY,
                                 L"업데이트 없이 프로그램을 계속 진행하시려면 다음 버튼을 클릭하시기 바랍니다.")};
}

// Empty once the screen shows `lines` on the update page (background bitmap 233) at the window's
// place, looked at while the page paints (up to 10 s); else what still differed.
std::string ScreenShowsUpdateLines(const Desktop& desktop, const std::string& window,
                                   const std::vector<testkit::PageText>& lines) {
    return ScreenShowsPageTexts(desktop, window, 233, lines, "update-lines", 10s);
}

TEST(UpdateXvfb, UpdateDownloadsAndStartsTheInstallerAndTheWizardEndsWithZero) {
    SharedFolder shared;
    shared.PutInstaller("1.05");
    lumiro::labkit::LabSetup setup;
    setup.update_version = "1.05";
    setup.update_files = shared.Files();
    LUMIRO_LAB_BODY(setup);
    LUMIRO_OPEN_WIZARD(desktop, wizard, window);
    ASSERT_TRUE(wizard.WaitForPage("update", 15s)) << wizard.Pages();
    ExpectDisplayPathShowsOwnPicture(desktop, window, wizard.Shot(2, "update"), ScreenshotPath("update-offer"));
    EXPECT_EQ(ScreenShowsUpdateLines(desktop, window, OfferLines(L"1.05")), "");
    EXPECT_FALSE(fs::exists(shared.Marker()));

    Click(desktop, window, UPDATE_X, UPDATE_Y);
    // The page turns to its downloading state (the download waits 2 s before it starts).
    EXPECT_EQ(3, wizard.WaitForNote("update-downloading", 1, 5s)) << wizard.Pages();
    EXPECT_TRUE(WaitUntil(30s, [&] { return fs::exists(shared.Marker()); })) << "the installer did not run";
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
    EXPECT_TRUE(desktop.WindowsNamed(WIZARD_TITLE).empty());
    // The installer ran from the descriptor that was verified, not from its name.
    EXPECT_EQ(0u, ReadFile(shared.Marker().string()).rfind("installed from /dev/fd/", 0)) << ReadFile(shared.Marker().string());
    EXPECT_EQ(1, lumiro::labkit::CountLogLines(lumiro::labkit::ThisLab().update_log, "status=200",
                                               "lumiro_network_printer_setup_1.05.exe\" size="));
    EXPECT_EQ(1, lumiro::labkit::CountLogLines(lumiro::labkit::ThisLab().update_log, "answer signature status=200",
                                               "lumiro_network_printer_setup_1.05.exe.sig"));
    // Nothing else of the program ran on the way out: no other page was shown.
    EXPECT_EQ("intro\nupdate\nupdate-downloading\n", wizard.Pages());
}

// The statement the download server serves beside the installer, and what the wizard must do.
class UpdateSignatureXvfb : public ::testing::TestWithParam<const char*> {};

TEST_P(UpdateSignatureXvfb, AnInstallerWithoutAGoodSignatureGivesTheFailureStateAndNothingRuns) {
    SharedFolder shared;
    shared.PutInstaller("1.05");
    lumiro::labkit::LabSetup setup;
    setup.update_version = "1.05";
    setup.update_files = shared.Files();
    setup.update_signature = GetParam();
    LUMIRO_LAB_BODY(setup);
    LUMIRO_OPEN_WIZARD(desktop, wizard, window);
    ASSERT_TRUE(wizard.WaitForPage("update", 15s)) << wizard.Pages();

    Click(desktop, window, UPDATE_X, UPDATE_Y);
    const int failed = wizard.WaitForNote("update-failed", 1, 30s);
    ASSERT_GT(failed, 0) << wizard.Pages() << wizard.Errors();
    ExpectDisplayPathShowsOwnPicture(desktop, window, wizard.Shot(failed, "update-failed"),
                      ScreenshotPath(std::string("update-signature-") + GetParam()));
    EXPECT_TRUE(wizard.Process().Running());
    // The installer came, and went again without running.
    EXPECT_EQ(1, lumiro::labkit::CountLogLines(lumiro::labkit::ThisLab().update_log, "status=200",
                                               "lumiro_network_printer_setup_1.05.exe\" size="));
    // The downloaded file removed is the sign that the wizard has passed its decision; only then
    // does the missing marker say that nothing ran.
    const fs::path temp = wizard.StateRoot() + "/drive_c/Temp";
    EXPECT_TRUE(WaitUntil(10s, [&] { return !fs::exists(temp) || fs::is_empty(temp); })) << "the refused file stayed";
    EXPECT_FALSE(fs::exists(shared.Marker()));
    desktop.Xdotool("windowactivate --sync " + window + " key alt+F4");
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
}

INSTANTIATE_TEST_SUITE_P(Signatures, UpdateSignatureXvfb,
                         ::testing::Values("none", "other-key", "not-base64", "short", "oversize", "older-version",
                                           "file-only"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST(UpdateXvfb, AMissingInstallerGivesTheFailureStateThatCanBeRetriedThenNextSearches) {
    SharedFolder shared;  // no installer in it: the server answers 404
    lumiro::labkit::LabSetup setup;
    setup.boxes = lumiro::labkit::ExampleBoxes("demo.boxes");
    setup.update_version = "1.05";
    setup.update_files = shared.Files();
    LUMIRO_LAB_BODY(setup);
    LUMIRO_OPEN_WIZARD(desktop, wizard, window);
    ASSERT_TRUE(wizard.WaitForPage("update", 15s)) << wizard.Pages();

    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        Click(desktop, window, UPDATE_X, UPDATE_Y);
        const int downloading = wizard.WaitForNote("update-downloading", attempt, 5s);
        ASSERT_GT(downloading, 0) << wizard.Pages();
        // Buttons greyed and the downloading line, as the program drew them.
        ExpectScreenRowsShow(desktop, window, wizard.Shot(downloading, "update-downloading"), STATE_LINES_TOP,
                             BUTTONS_BOTTOM, "update-downloading-" + std::to_string(attempt), 5s);
        const int failed = wizard.WaitForNote("update-failed", attempt, 15s);
        ASSERT_GT(failed, 0) << wizard.Pages();
        ExpectDisplayPathShowsOwnPicture(desktop, window, wizard.Shot(failed, "update-failed"), ScreenshotPath("update-failed-" + std::to_string(attempt)));
        ExpectScreenRowsShow(desktop, window, wizard.Shot(failed, "update-failed"), BUTTONS_TOP, BUTTONS_BOTTOM,
                             "update-failed-buttons-" + std::to_string(attempt));
        EXPECT_EQ(ScreenShowsUpdateLines(desktop, window, FailedLines()), "");
    }
    EXPECT_EQ(2, lumiro::labkit::CountLogLines(lumiro::labkit::ThisLab().update_log, "status=404",
                                               "lumiro_network_printer_setup_1.05.exe"));
    EXPECT_TRUE(wizard.Process().Running());

    Click(desktop, window, NEXT_X, NEXT_Y);
    ASSERT_TRUE(wizard.WaitForPage("device-list", 30s)) << wizard.Pages();
    // The device list searches on arrival: the popup comes, goes, and the boxes have heard it.
    EXPECT_TRUE(WaitForSearchEnd(desktop, wizard)) << wizard.Pages();
    EXPECT_GT(lumiro::labkit::CountLogLines(lumiro::labkit::ThisLab().log, "recv"), 0);
    desktop.Xdotool("windowactivate --sync " + window + " key alt+F4");
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
}

TEST(UpdateXvfb, NextOnTheOfferGoesToTheDeviceListWhichSearches) {
    lumiro::labkit::LabSetup setup;
    setup.boxes = lumiro::labkit::ExampleBoxes("demo.boxes");
    setup.update_version = "1.05";
    LUMIRO_LAB_BODY(setup);
    LUMIRO_OPEN_WIZARD(desktop, wizard, window);
    ASSERT_TRUE(wizard.WaitForPage("update", 15s)) << wizard.Pages();

    Click(desktop, window, NEXT_X, NEXT_Y);
    ASSERT_TRUE(wizard.WaitForPage("device-list", 30s)) << wizard.Pages();
    // The device list searches on arrival: the popup comes, goes, and the boxes have heard it.
    EXPECT_TRUE(WaitForSearchEnd(desktop, wizard)) << wizard.Pages();
    EXPECT_EQ(wizard.Pages().find("update-downloading"), std::string::npos);
    EXPECT_GT(lumiro::labkit::CountLogLines(lumiro::labkit::ThisLab().log, "recv"), 0);
    desktop.Xdotool("windowactivate --sync " + window + " key alt+F4");
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
}

TEST(UpdateXvfb, AVersionTextThatWouldLeaveTheTemporaryFolderOffersNoUpdate) {
    lumiro::labkit::LabSetup setup;
    setup.update_version = "1.05/../../../../tmp/x";
    LUMIRO_LAB_BODY(setup);
    LUMIRO_OPEN_WIZARD(desktop, wizard, window);
    ASSERT_TRUE(wizard.WaitForPage("device-list", 30s)) << wizard.Pages();
    EXPECT_EQ(wizard.Pages().find("update"), std::string::npos) << wizard.Pages();
    desktop.Xdotool("windowactivate --sync " + window + " key alt+F4");
    EXPECT_EQ(wizard.Process().WaitExit(15s), 0) << wizard.Errors();
}

}  // namespace
