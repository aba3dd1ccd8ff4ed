// The update page on the headless display: its buttons and first picture, Update → downloading →
// failed → Update again with the pictures of each state, the painted texts of each state, Next in
// the offer and the failed state, title buttons that do not light up. The download goes to
// update-server on loopback.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "app/application.h"
#include "pagekit/page_manager.h"
#include "pages/update_page.h"
#include "pagekit/page_frame.h"
#include "platform/core/message_queue.h"
#include "platform/display/headless_display.h"
#include "tests/labkit/lab.h"
#include "tests/labkit/update_server.h"
#include "update/installer_download.h"
#include "update/version_check.h"

namespace {

namespace fs = std::filesystem;
using lumiro::labkit::UpdateServerOptions;
using lumiro::labkit::UpdateServerProcess;
using lumiro::platform::Surface;

constexpr std::size_t DOWNLOADING_FRAMES = 45;  // picture 235; 234 and 236 are still pictures

// A band of the page's pixels, rows [top, bottom) across the whole page.
std::vector<std::uint32_t> Band(const Surface& page, int top, int bottom) {
    std::vector<std::uint32_t> out;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < page.width; ++x) out.push_back(page.pixels[static_cast<std::size_t>(y * page.width + x)]);
    return out;
}

// The page's pixels in a rectangle.
std::vector<std::uint32_t> Area(const Surface& page, const RECT& r) {
    std::vector<std::uint32_t> out;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) out.push_back(page.pixels[static_cast<std::size_t>(y * page.width + x)]);
    return out;
}

class UpdatePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/lumiro-updpage-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        m_dir = pattern;
        ::setenv("LUMIRO_STATE_DIR", (m_dir / "state").c_str(), 1);
        m_app = std::make_unique<CVODiriApp>(CaptureRightsCheck::Skipped);
        // The page manager without page windows: Next switches its current page and shows nothing,
        // so no search starts.
        g_pPrevMgr = new CPrevMgr;
        g_pPrevMgr->m_nCurPage = PAGE_UPDATE;
        g_strNewVersion = L"1.05";
        ASSERT_TRUE(m_main.CreateEx(0, L"#32770", L"main", WS_POPUP | WS_VISIBLE, 0, 0, PAGE_WIDTH, PAGE_HEIGHT, nullptr, nullptr));
        ASSERT_TRUE(m_page.Create(IDD_UPDATE, &m_main));
        m_page.MoveWindow(0, 0, PAGE_WIDTH, PAGE_HEIGHT, TRUE);
        m_page.ShowWindow(SW_SHOW);
        Pump();
    }
    void TearDown() override {
        m_server.Stop();
        // A failed download may still be on its way back to the page.
        PumpUntil([&] { return m_page.State() != UPDATE_STATE_DOWNLOADING; });
        m_page.DestroyWindow();
        m_main.DestroyWindow();
        Pump();
        delete g_pPrevMgr;
        g_pPrevMgr = nullptr;
        m_app.reset();
        lumiro::update::ResetInstallerDownloadSettings();
        g_strNewVersion.clear();
        ::unsetenv("LUMIRO_STATE_DIR");
        fs::remove_all(m_dir);
    }

    void Serve(UpdateServerOptions options) {
        options.files = (m_dir / "files").string();  // no installer in it: every download is 404
        ASSERT_TRUE(m_server.Start(options)) << m_server.Error();
        lumiro::update::InstallerDownloadSettings settings;
        settings.server = L"127.0.0.1:" + std::to_wstring(m_server.Port());
        settings.pause_ms = 0;
        lumiro::update::SetInstallerDownloadSettings(settings);
    }
    static void Pump() { lumiro::display::DispatchPending(); }
    template <typename Done>
    static bool PumpUntil(Done done) {
        for (int i = 0; i < 1000; ++i) {  // ten seconds at most: a hang, not a measure
            Pump();
            if (done()) return true;
            Sleep(10);
        }
        return false;
    }
    HWND Button(int id) const { return ::GetDlgItem(m_page.GetSafeHwnd(), id); }
    bool ButtonsEnabled() const { return IsWindowEnabled(Button(IDC_UPDATE_UPDATE)) && IsWindowEnabled(Button(IDC_UPDATE_NEXT)); }
    bool ButtonsDisabled() const { return !IsWindowEnabled(Button(IDC_UPDATE_UPDATE)) && !IsWindowEnabled(Button(IDC_UPDATE_NEXT)); }
    void Press(int id) {
        lumiro::display::ClickCenter(Button(id));
        Pump();
    }
    Surface Shown() {
        Pump();
        Surface s;
        EXPECT_TRUE(lumiro::display::CaptureWindow(m_page.GetSafeHwnd(), &s));
        EXPECT_EQ(PAGE_WIDTH, s.width);
        EXPECT_EQ(PAGE_HEIGHT, s.height);
        return s;
    }
    bool ShowsStillPicture() const { return m_page.Picture().IsReady() && m_page.Picture().HasStillPicture(); }
    bool ShowsDownloadingPicture() const { return m_page.Picture().GetFrameCount() == DOWNLOADING_FRAMES; }

    fs::path m_dir;
    std::unique_ptr<CVODiriApp> m_app;
    CWnd m_main;
    CUPDate m_page;
    UpdateServerProcess m_server;
};

TEST_F(UpdatePageTest, OffersWithBothButtonsAndTheStillOfferPicture) {
    std::wstring text;
    CWnd* update = m_page.GetDlgItem(IDC_UPDATE_UPDATE);
    CWnd* next = m_page.GetDlgItem(IDC_UPDATE_NEXT);
    ASSERT_NE(update, nullptr);
    ASSERT_NE(next, nullptr);
    update->GetWindowText(text);
    EXPECT_EQ(L"업데이트", text);
    next->GetWindowText(text);
    EXPECT_EQ(L"다음 >", text);
    EXPECT_EQ(UPDATE_STATE_OFFER, m_page.State());
    EXPECT_TRUE(ButtonsEnabled());
    EXPECT_TRUE(ShowsStillPicture());
    EXPECT_EQ(0u, m_page.Picture().GetFrameCount());
}

TEST_F(UpdatePageTest, UpdateDownloadsFailsAndCanBeTriedAgainWithThePictureOfEachState) {
    // A server that takes the request and answers nothing keeps the download going until it stops.
    Serve({.mode = "silent"});
    Press(IDC_UPDATE_UPDATE);
    EXPECT_EQ(UPDATE_STATE_DOWNLOADING, m_page.State());
    EXPECT_TRUE(ButtonsDisabled());
    EXPECT_TRUE(ShowsDownloadingPicture());
    // A disabled Next is not reached by a click.
    Press(IDC_UPDATE_NEXT);
    EXPECT_EQ(PAGE_UPDATE, g_pPrevMgr->m_nCurPage);
    EXPECT_EQ(UPDATE_STATE_DOWNLOADING, m_page.State());

    m_server.Stop();  // the connection ends without an answer
    ASSERT_TRUE(PumpUntil([&] { return m_page.State() == UPDATE_STATE_FAILED; }));
    EXPECT_TRUE(ButtonsEnabled());
    EXPECT_TRUE(ShowsStillPicture());

    // Again, and this time the download fails as soon as the server is gone.
    Serve({.mode = "silent"});
    Press(IDC_UPDATE_UPDATE);
    EXPECT_EQ(UPDATE_STATE_DOWNLOADING, m_page.State());
    EXPECT_TRUE(ButtonsDisabled());
    EXPECT_TRUE(ShowsDownloadingPicture());
    m_server.Stop();
    ASSERT_TRUE(PumpUntil([&] { return m_page.State() == UPDATE_STATE_FAILED; }));
    EXPECT_TRUE(ButtonsEnabled());
    EXPECT_TRUE(ShowsStillPicture());
}

TEST_F(UpdatePageTest, EachStatePaintsItsLinesAndEveryStateBothVersions) {
    // Rows of the state lines: the first at y 254, the second at y 271; the versions at y 75 and 92.
    constexpr int FIRST_LINE = 254, SECOND_LINE = 271, LINE_HEIGHT = 14;
    constexpr RECT VERSIONS = {142, 75, 330, 92 + LINE_HEIGHT};
    const Surface offer = Shown();

    Serve({.mode = "silent"});
    Press(IDC_UPDATE_UPDATE);
    const Surface downloading = Shown();
    ASSERT_EQ(UPDATE_STATE_DOWNLOADING, m_page.State());
    m_server.Stop();
    ASSERT_TRUE(PumpUntil([&] { return m_page.State() == UPDATE_STATE_FAILED; }));
    const Surface failed = Shown();

    // The offer: Update hint and Next hint. Downloading: only the second row. Failed: the failure
    // line in the first row, the same Next hint as the offer in the second.
    EXPECT_NE(Band(offer, FIRST_LINE, FIRST_LINE + LINE_HEIGHT), Band(failed, FIRST_LINE, FIRST_LINE + LINE_HEIGHT));
    EXPECT_EQ(Band(offer, SECOND_LINE, SECOND_LINE + LINE_HEIGHT), Band(failed, SECOND_LINE, SECOND_LINE + LINE_HEIGHT));
    EXPECT_NE(Band(offer, SECOND_LINE, SECOND_LINE + LINE_HEIGHT), Band(downloading, SECOND_LINE, SECOND_LINE + LINE_HEIGHT));
    // While downloading the first row is bare page: what the offer shows there is gone.
    EXPECT_NE(Band(offer, FIRST_LINE, FIRST_LINE + LINE_HEIGHT), Band(downloading, FIRST_LINE, FIRST_LINE + LINE_HEIGHT));
    EXPECT_NE(Band(failed, FIRST_LINE, FIRST_LINE + LINE_HEIGHT), Band(downloading, FIRST_LINE, FIRST_LINE + LINE_HEIGHT));

    // Both versions in every state, and the new one is the server's text.
    EXPECT_EQ(Area(offer, VERSIONS), Area(downloading, VERSIONS));
    EXPECT_EQ(Area(offer, VERSIONS), Area(failed, VERSIONS));
    g_strNewVersion = L"1.10";
    m_page.InvalidateRect(nullptr, TRUE);
    EXPECT_NE(Area(failed, VERSIONS), Area(Shown(), VERSIONS));
    g_strNewVersion = L"1.05";
    m_page.InvalidateRect(nullptr, TRUE);
    EXPECT_EQ(Area(failed, VERSIONS), Area(Shown(), VERSIONS));
}

TEST_F(UpdatePageTest, TitleButtonsKeepThePicturesLookUnderThePointerAndAfterAnotherPagesHover) {
    const Surface rest = Shown();
    const struct {
        const char* name;
        RECT button;
        const int CPrevMgr::*flag;
    } buttons[] = {
        {"minimise", TITLE_MINIMIZE_BUTTON, &CPrevMgr::m_bMinHover},
        {"close", TITLE_CLOSE_BUTTON, &CPrevMgr::m_bCloseHover},
    };
    for (const auto& b : buttons) {
        const int x = (b.button.left + b.button.right) / 2;
        const int y = (b.button.top + b.button.bottom) / 2;
        lumiro::display::MouseMove(m_page.GetSafeHwnd(), x, y);
        Pump();
        // The shared flag follows the pointer (the next page shown reads it); this page does not.
        EXPECT_EQ(1, g_pPrevMgr->*b.flag) << b.name;
        EXPECT_EQ(Area(rest, b.button), Area(Shown(), b.button)) << b.name << " lit under the pointer";
    }
    // Both flags left set by another page, the update page repainted whole: still the picture's.
    g_pPrevMgr->m_bMinHover = 1;
    g_pPrevMgr->m_bCloseHover = 1;
    m_page.InvalidateRect(nullptr, TRUE);
    const Surface after = Shown();
    for (const auto& b : buttons) EXPECT_EQ(Area(rest, b.button), Area(after, b.button)) << b.name;
}

TEST_F(UpdatePageTest, NextGoesToTheDeviceListFromTheOfferAndFromTheFailedState) {
    Press(IDC_UPDATE_NEXT);
    EXPECT_EQ(PAGE_DEVICE_LIST, g_pPrevMgr->m_nCurPage);

    g_pPrevMgr->m_nCurPage = PAGE_UPDATE;
    Serve({});
    Press(IDC_UPDATE_UPDATE);
    ASSERT_TRUE(PumpUntil([&] { return m_page.State() == UPDATE_STATE_FAILED; }));
    Press(IDC_UPDATE_NEXT);
    EXPECT_EQ(PAGE_DEVICE_LIST, g_pPrevMgr->m_nCurPage);
    // That download asked for the installer of the version the check found, which the server lacks.
    EXPECT_EQ(1, lumiro::labkit::CountLogLines(m_server.LogPath(), "status=404", "lumiro_network_printer_setup_1.05.exe"));
}

}  // namespace
