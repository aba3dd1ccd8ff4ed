// The update page on the headless display: its buttons and first picture, Update → downloading →
// failed → Update again with the pictures of each state, the painted texts of each state, Next in
// the offer and the failed state, title buttons that do not light up. The download goes to
// update-server on loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/application.h"
#include "pages/page_manager.h"
#include "pages/update_page.h"
#include "platform/a11y/painted_texts.h"
#include "pagekit/page_frame.h"
#include "platform/core/message_queue.h"
#include "platform/display/headless_display.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/win_app.h"
#include "platform/os/text.h"
#include "tests/labkit/lab.h"
#include "tests/labkit/update_server.h"
#include "tests/testkit/state_folder.h"
#include "update/installer_download.h"
#include "update/package_update.h"
#include "update/version_check.h"

namespace {

namespace fs = std::filesystem;
using lumiro::labkit::UpdateServerOptions;
using lumiro::labkit::UpdateServerProcess;

// Base64 of 32 zero bytes: a well-formed public key no one signs with.
constexpr char OTHER_KEY[] = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";
using lumiro::platform::Surface;

constexpr std::size_t DOWNLOADING_FRAMES = 45;  // picture 235; 234 and 236 are still pictures

// The page's pixels in a rectangle.
std::vector<std::uint32_t> Area(const Surface& page, const RECT& r) {
    std::vector<std::uint32_t> out;
    for (LONG y = r.top; y < r.bottom; ++y)
        for (LONG x = r.left; x < r.right; ++x) out.push_back(page.pixels[static_cast<std::size_t>(y * page.width + x)]);
    return out;
}

// One line the page paints: at (x, y) with TextOut, transparent, in one of its two fonts.
enum class Font { A, B };  // A: Tahoma 13 bold; B: gulim 12
constexpr COLORREF GREY = 0x4B4B4B, BLACK = 0x000000, FOUND = 0x467767;  // COLORREF values
struct PaintedLine {
    int x, y;
    Font font;
    COLORREF colour;
    const wchar_t* text;
};
constexpr int LINE_ROWS = 15;   // a band of rows from a line's y takes in every glyph of both fonts
constexpr int BAND_RIGHT = 480; // left of the title buttons

// Compares the page's rows of each line with the page background (bitmap 233) on which the test
// itself has drawn every given line in its font and colour at its place. A missing, extra, moved
// or different text in those rows fails, naming the line and the first pixel that differs.
::testing::AssertionResult PaintsLines(const Surface& page, const std::vector<PaintedLine>& lines) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP canvas = CreateCompatibleBitmap(dc, PAGE_WIDTH, PAGE_HEIGHT);
    HGDIOBJ old_bitmap = SelectObject(dc, canvas);
    HDC source = CreateCompatibleDC(dc);
    HBITMAP background = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(233));
    HGDIOBJ old_source = SelectObject(source, background);
    BitBlt(dc, 0, 0, PAGE_WIDTH, PAGE_HEIGHT, source, 0, 0, SRCCOPY);
    SelectObject(source, old_source);
    DeleteObject(background);
    DeleteDC(source);
    HFONT a = CreateFontW(13, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, L"Tahoma");
    HFONT b = CreateFontW(12, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, L"gulim");
    HGDIOBJ old_font = SelectObject(dc, a);
    SetBkMode(dc, TRANSPARENT);
    for (const PaintedLine& line : lines) {
        SelectObject(dc, line.font == Font::A ? a : b);
        SetTextColor(dc, line.colour);
        TextOutW(dc, line.x, line.y, line.text, static_cast<int>(std::wcslen(line.text)));
    }
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    for (const PaintedLine& line : lines) {
        int differing = 0;
        POINT first{-1, -1};
        for (int y = line.y; y < line.y + LINE_ROWS; ++y)
            for (int x = 0; x < BAND_RIGHT; ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                const std::uint32_t want = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
                if (page.pixels[static_cast<std::size_t>(y * page.width + x)] == want) continue;
                if (differing++ == 0) first = {x, y};
            }
        if (differing > 0) {
            if (result) result = ::testing::AssertionFailure();
            result << "\n  the rows of (" << line.x << "," << line.y << ") differ from \""
                   << lumiro::platform::WideToUtf8(line.text) << "\" in " << differing << " pixels, first at ("
                   << first.x << "," << first.y << ")";
        }
    }
    SelectObject(dc, old_font);
    DeleteObject(a);
    DeleteObject(b);
    SelectObject(dc, old_bitmap);
    DeleteObject(canvas);
    DeleteDC(dc);
    return result;
}

class UpdatePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = m_state.Base();
        ASSERT_FALSE(m_dir.empty());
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
    }

    void Serve(UpdateServerOptions options) {
        options.files = (m_dir / "files").string();  // no installer in it: every download is 404
        ASSERT_TRUE(m_server.Start(options)) << m_server.Error();
        lumiro::update::InstallerDownloadSettings settings;
        settings.server = L"127.0.0.1:" + std::to_wstring(m_server.Port());
        settings.pause_ms = 0;
        // A key that is not the repository's test key (which outside the lab fails the update
        // before any download): the download then runs as long as the server lets it.
        settings.key_file = (m_dir / "update-signing.pub").string();
        std::ofstream(settings.key_file) << OTHER_KEY << "\n";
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

    testkit::StateFolder m_state{"updpage"};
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
    const Surface offer = Shown();
    Serve({.mode = "silent"});
    Press(IDC_UPDATE_UPDATE);
    const Surface downloading = Shown();
    ASSERT_EQ(UPDATE_STATE_DOWNLOADING, m_page.State());
    m_server.Stop();
    ASSERT_TRUE(PumpUntil([&] { return m_page.State() == UPDATE_STATE_FAILED; }));
    const Surface failed = Shown();

    // What a person reads in each state: the offer's Update and Next hints, the download line
    // alone, the failure line over the Next hint; the heading, the title and both versions in all.
    const std::vector<PaintedLine> always = {
        {24, 75, Font::A, GREY, L"ㆍ기존 버전"},
        {24, 92, Font::A, GREY, L"ㆍ신규 버전"},
        {32, 14, Font::B, BLACK, L"Lumiro 네트워크 프린터 업데이트"},
        {142, 75, Font::B, GREY, L"1.04"},
        {142, 92, Font::B, GREY, L"1.05"},
        {48, 50, Font::B, FOUND, L"Lumiro 네트워크 프린터의 신버전이 발견되었습니다."},
    };
    const PaintedLine update_hint{24, 254, Font::B, GREY, L"업데이트 버튼을 클릭하시면 업데이트를 진행합니다."};
    const PaintedLine next_hint{24, 271, Font::B, GREY,
                                L"업데이트 없이 프로그램을 계속 진행하시려면 다음 버튼을 클릭하시기 바랍니다."};
    const PaintedLine downloading_line{24, 271, Font::B, GREY, L"Lumiro 네트워크 프린터 최신 설치파일을 다운로드 중입니다."};
    const PaintedLine failed_line{24, 254, Font::B, GREY,
                                  L"설치파일 다운로드에 실패하였습니다. 재시도를 하시려면 업데이트 버튼을 클릭하세요."};
    auto with = [&](std::vector<PaintedLine> lines) {
        lines.insert(lines.begin(), always.begin(), always.end());
        return lines;
    };
    EXPECT_TRUE(PaintsLines(offer, with({update_hint, next_hint}))) << "offer";
    EXPECT_TRUE(PaintsLines(downloading, with({downloading_line}))) << "downloading";
    EXPECT_TRUE(PaintsLines(failed, with({failed_line, next_hint}))) << "failed";

    // The new version is the server's text, whatever it says.
    g_strNewVersion = L"1.10";
    m_page.InvalidateRect(nullptr, TRUE);
    std::vector<PaintedLine> lines = with({failed_line, next_hint});
    for (PaintedLine& line : lines)
        if (line.x == 142 && line.y == 92) line.text = L"1.10";
    EXPECT_TRUE(PaintsLines(Shown(), lines)) << "failed, new version 1.10";
}

TEST_F(UpdatePageTest, TitleButtonsKeepThePicturesLookUnderThePointerAndAfterAnotherPagesHover) {
    const Surface rest = Shown();
    const struct {
        const char* name;
        RECT button;
        const int PageChrome::*flag;
    } buttons[] = {
        {"minimise", TITLE_MINIMIZE_BUTTON, &PageChrome::m_bMinHover},
        {"close", TITLE_CLOSE_BUTTON, &PageChrome::m_bCloseHover},
    };
    for (const auto& b : buttons) {
        const int x = (b.button.left + b.button.right) / 2;
        const int y = (b.button.top + b.button.bottom) / 2;
        lumiro::display::MouseMove(m_page.GetSafeHwnd(), x, y);
        Pump();
        // The shared flag follows the pointer (the next page shown reads it); this page does not.
        EXPECT_EQ(1, g_pPrevMgr->m_chrome.*b.flag) << b.name;
        EXPECT_EQ(Area(rest, b.button), Area(Shown(), b.button)) << b.name << " lit under the pointer";
    }
    // Both flags left set by another page, the update page repainted whole: still the picture's.
    g_pPrevMgr->m_chrome.m_bMinHover = 1;
    g_pPrevMgr->m_chrome.m_bCloseHover = 1;
    m_page.InvalidateRect(nullptr, TRUE);
    const Surface after = Shown();
    for (const auto& b : buttons) EXPECT_EQ(Area(rest, b.button), Area(after, b.button)) << b.name;
}

// What a screen reader reads of the painted texts: the lines of the current state (announced when
// they change; the offer's, there when the page opens, are plain lines read with it) and, in every
// state, both versions.
TEST_F(UpdatePageTest, EachStateNamesItsPaintedLinesForScreenReaders) {
    using lumiro::a11y::Liveness;
    const auto named = [&] {
        std::vector<std::pair<std::wstring, Liveness>> out;
        for (const auto& t : lumiro::a11y::detail::PaintedTextsOf(m_page.GetSafeHwnd())) out.emplace_back(t.text, t.live);
        return out;
    };
    const auto has = [](const auto& texts, const std::wstring& text, Liveness live) {
        return std::find(texts.begin(), texts.end(), std::make_pair(text, live)) != texts.end();
    };
    const std::wstring update_hint = L"업데이트 버튼을 클릭하시면 업데이트를 진행합니다.";
    const std::wstring downloading = L"Lumiro 네트워크 프린터 최신 설치파일을 다운로드 중입니다.";
    const std::wstring failed = L"설치파일 다운로드에 실패하였습니다. 재시도를 하시려면 업데이트 버튼을 클릭하세요.";
    const auto offer = named();
    EXPECT_TRUE(has(offer, update_hint, Liveness::Quiet));
    EXPECT_TRUE(has(offer, g_strNewVersion, Liveness::Quiet));
    EXPECT_TRUE(has(offer, L"Lumiro 네트워크 프린터 업데이트", Liveness::Quiet));
    EXPECT_FALSE(has(offer, downloading, Liveness::Polite));

    Serve({.mode = "silent"});
    Press(IDC_UPDATE_UPDATE);
    ASSERT_EQ(UPDATE_STATE_DOWNLOADING, m_page.State());
    const auto during = named();
    EXPECT_TRUE(has(during, downloading, Liveness::Polite));
    EXPECT_FALSE(has(during, update_hint, Liveness::Polite));
    m_server.Stop();
    ASSERT_TRUE(PumpUntil([&] { return m_page.State() == UPDATE_STATE_FAILED; }));
    const auto after = named();
    EXPECT_TRUE(has(after, failed, Liveness::Polite));
    EXPECT_FALSE(has(after, downloading, Liveness::Polite));
    EXPECT_TRUE(has(after, g_strNewVersion, Liveness::Quiet));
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

namespace {

// A packaged wizard's update: the package service's percentage while it installs, painted over the
// downloading line and gone once the state ends; a failure for want of a package service says so
// over the failure's lines, and another failure does not.
TEST_F(UpdatePageTest, APackageUpdateShowsTheServicesProgressAndSaysWhenThereIsNoPackageService) {
    const PaintedLine downloading_line{24, 271, Font::B, GREY, L"Lumiro 네트워크 프린터 최신 설치파일을 다운로드 중입니다."};
    const PaintedLine failed_line{24, 254, Font::B, GREY,
                                  L"설치파일 다운로드에 실패하였습니다. 재시도를 하시려면 업데이트 버튼을 클릭하세요."};
    const PaintedLine installing{24, 237, Font::B, GREY, L"패키지 서비스가 새 버전을 설치하고 있습니다. (45%)"};
    const PaintedLine no_service{24, 237, Font::B, GREY,
                                 L"패키지 서비스(PackageKit)를 찾을 수 없어 새 버전을 설치하지 못했습니다."};
    const PaintedLine nothing{24, 237, Font::B, GREY, L""};
    Serve({.mode = "silent"});
    Press(IDC_UPDATE_UPDATE);
    ASSERT_EQ(UPDATE_STATE_DOWNLOADING, m_page.State());
    EXPECT_TRUE(PaintsLines(Shown(), {nothing, downloading_line})) << "before the service says anything";
    // 101 is PackageKit's "not known": nothing changes.
    for (WPARAM percentage : {WPARAM{45}, WPARAM{101}}) ::PostMessageW(m_page.GetSafeHwnd(), WM_UPDATE_PROGRESS, percentage, 0);
    Pump();
    EXPECT_TRUE(PaintsLines(Shown(), {installing, downloading_line})) << "45%";

    ::PostMessageW(m_page.GetSafeHwnd(), WM_DOWNLOAD_FAILED, DOWNLOAD_FAILED_NO_PACKAGE_SERVICE, 0);
    ASSERT_TRUE(PumpUntil([&] { return m_page.State() == UPDATE_STATE_FAILED; }));
    EXPECT_TRUE(PaintsLines(Shown(), {no_service, failed_line})) << "no package service";
    // A late percentage after the state has ended changes nothing.
    ::PostMessageW(m_page.GetSafeHwnd(), WM_UPDATE_PROGRESS, 60, 0);
    Pump();
    EXPECT_TRUE(PaintsLines(Shown(), {no_service, failed_line})) << "a late percentage";

    // Again, and a failure of another kind: no note.
    Press(IDC_UPDATE_UPDATE);
    ASSERT_EQ(UPDATE_STATE_DOWNLOADING, m_page.State());
    EXPECT_TRUE(PaintsLines(Shown(), {nothing, downloading_line})) << "the second download";
    ::PostMessageW(m_page.GetSafeHwnd(), WM_DOWNLOAD_FAILED, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return m_page.State() == UPDATE_STATE_FAILED; }));
    EXPECT_TRUE(PaintsLines(Shown(), {nothing, failed_line})) << "another failure";
    m_server.Stop();
}

}  // namespace
