// The installer download: the URL and file name built from the version text, which texts may be
// used at all, the version check's refusal of the others, and the download thread against
// update-server on loopback — a signed installer started through its verified descriptor and the
// process ended with 0, or the failure (unsigned, a bad or foreign signature, no key, not startable)
// reported to the page with nothing run and nothing left in the temporary folder.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <memory>

#include "app/application.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/mfc/wnd.h"
#include "platform/os/single_instance.h"
#include "platform/os/sync.h"
#include "platform/os/text.h"
#include "tests/labkit/lab.h"
#include "tests/labkit/update_server.h"
#include "tests/platform/child_process.h"
#include "update/installer_download.h"
#include "update/version_check.h"
#include "tests/testkit/state_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumiro::labkit::UpdateServerOptions;
using lumiro::labkit::UpdateServerProcess;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ---- names ------------------------------------------------------------------------------------

TEST(InstallerNamesTest, FileNameDropsTheTrailingSeparatorTurnsBackslashesAndKeepsTheVersionAsItIs) {
    const struct Case {
        const wchar_t* temp_folder;
        const wchar_t* version;
        const wchar_t* file;
    } cases[] = {
        {L"C:\\Temp\\", L"1.05", L"C:/Temp/lumiro_network_printer_1.05.exe"},
        {L"C:\\Users\\kim\\AppData\\Local\\Temp\\", L"1.05", L"C:/Users/kim/AppData/Local/Temp/lumiro_network_printer_1.05.exe"},
        // Only the text up to the last backslash is kept, whatever follows it.
        {L"C:\\Temp", L"1.05", L"C:/lumiro_network_printer_1.05.exe"},
        {L"C:/mixed/Temp\\", L"1.05", L"C:/mixed/Temp/lumiro_network_printer_1.05.exe"},
        {L"relative", L"1.05", L"relative/lumiro_network_printer_1.05.exe"},
        // Extra characters after the number go into the name unchanged.
        {L"C:\\Temp\\", L"  1.1abc", L"C:/Temp/lumiro_network_printer_  1.1abc.exe"},
        {L"C:\\Temp\\", L"1.05 \r\n", L"C:/Temp/lumiro_network_printer_1.05 \r\n.exe"},
        {L"C:\\Temp\\", L"1.06-베타", L"C:/Temp/lumiro_network_printer_1.06-베타.exe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(lumiro::platform::WideToUtf8(c.temp_folder) + " + " + lumiro::platform::WideToUtf8(c.version));
        EXPECT_EQ(std::wstring(c.file), InstallerFilePath(c.temp_folder, c.version));
    }
}

TEST(InstallerNamesTest, UrlIsAPlainWebAddressOnTheDownloadServerWithTheVersionUnchanged) {
    EXPECT_EQ(L"http://download.lumiro.example/online_upgrade/lumiro_network_printer_setup_1.05.exe",
              InstallerUrl(DOWNLOAD_SERVER_HOST, L"1.05"));
    EXPECT_EQ(L"http://127.0.0.1:8080/online_upgrade/lumiro_network_printer_setup_  1.1abc\r\n.exe",
              InstallerUrl(L"127.0.0.1:8080", L"  1.1abc\r\n"));
}

TEST(InstallerNamesTest, OnlyATextThatCanBeAFileNameInTheTemporaryFolderIsUsable) {
    const struct Case {
        std::wstring version;
        bool usable;
    } cases[] = {
        {L"1.05", true},
        {L"  1.1abc", true},
        {L"1.05 beta", true},
        {L"1.06-베타", true},
        {L"1.05.1", true},
        {std::wstring(VERSION_TEXT_LIMIT, L'1'), true},
        {std::wstring(VERSION_TEXT_LIMIT + 1, L'1'), false},
        {L"1.0" + std::wstring(VERSION_TEXT_LIMIT / 3, L'베'), false},  // three bytes each in UTF-8
        {L"", false},
        {L"1.05/../../../etc/x", false},
        {L"1.05\\..\\..\\Windows\\x", false},
        {L"1.05/x", false},
        {L"1.05\\x", false},
        {L"1.05..", false},
        {L"1.05\r\n", false},
        {L"1.05\n", false},
        {L"1.05\t", false},
        {std::wstring(L"1.05\0x", 6), false},
        {L"1.05\x7f", false},
        {L"1.05\x85", false},
        {L"1.05:stream", false},
        {L"1.05*", false},
        {L"1.05?", false},
        {L"1.05\"", false},
        {L"1.05<", false},
        {L"1.05>", false},
        {L"1.05|", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << lumiro::platform::WideToUtf8(c.version) << "\"");
        EXPECT_EQ(c.usable, IsUsableVersionText(c.version));
    }
}

// ---- the thread against a real server -----------------------------------------------------------

HWND MakePageWindow() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"InstallerDownloadTestPage";
        RegisterClassW(&wc);
        registered = true;
    }
    return CreateWindowExW(0, L"InstallerDownloadTestPage", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// A private state root and runtime folder, an installers folder for update-server, and a marker the
// test installer leaves.
class InstallerDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::make_unique<testkit::StateFolder>("installer");
        m_folder->UseRuntimeFolder();
        m_dir = m_folder->Base();
        ASSERT_FALSE(m_dir.empty());
        fs::create_directories(m_dir / "files");
        g_strNewVersion.clear();
    }
    void TearDown() override {
        m_server.Stop();
        lumiro::update::ResetInstallerDownloadSettings();
        lumiro::update::ResetVersionCheckSettings();
        g_strNewVersion.clear();
        m_folder.reset();
    }

    void PutInstaller(const std::string& version, const std::string& text) const {
        std::ofstream(m_dir / "files" / ("lumiro_network_printer_setup_" + version + ".exe"), std::ios::binary) << text;
    }
    std::string MarkerScript() const {
        const std::string marker = (m_dir / "marker").string();
        return "#!/bin/sh\necho \"installer $0\" > " + marker + ".tmp\nmv " + marker + ".tmp " + marker + "\n";
    }
    void Serve(UpdateServerOptions options) {
        options.files = (m_dir / "files").string();
        ASSERT_TRUE(m_server.Start(options)) << m_server.Error();
        lumiro::update::InstallerDownloadSettings settings;
        settings.server = L"127.0.0.1:" + std::to_wstring(m_server.Port());
        settings.pause_ms = 0;
        lumiro::update::SetInstallerDownloadSettings(settings);
    }
    fs::path Temp() const { return m_dir / "state" / "drive_c" / "Temp"; }
    bool TempIsEmpty() const { return !fs::exists(Temp()) || fs::is_empty(Temp()); }

    // Runs the thread to its end on this process; the number of WM_DOWNLOAD_FAILED it posted.
    int RunFailingDownload() {
        const HWND hwnd = MakePageWindow();
        CWnd page;
        page.Attach(hwnd);
        const HANDLE thread = CreateThread(nullptr, 0, InstallerDownloadThread, &page, 0, nullptr);
        EXPECT_NE(thread, nullptr);
        EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
        DWORD code = 99;
        GetExitCodeThread(thread, &code);
        EXPECT_EQ(0u, code);
        CloseHandle(thread);
        MSG msg{};
        int failures = 0;
        while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_DOWNLOAD_FAILED) {
                ++failures;
                EXPECT_EQ(0u, msg.wParam);
                EXPECT_EQ(0, msg.lParam);
            }
        }
        page.Detach();
        DestroyWindow(hwnd);
        return failures;
    }

    std::unique_ptr<testkit::StateFolder> m_folder;
    fs::path m_dir;
    UpdateServerProcess m_server;
};

TEST_F(InstallerDownloadTest, ASuccessfulDownloadStartsTheInstallerAndEndsTheProcessWithZero) {
    PutInstaller("1.05", MarkerScript());
    Serve({});
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The wizard as it runs: holding its single-instance name, with the version the check found.
        g_hInstanceMutex = CreateMutexW(nullptr, TRUE, L"Lumiro 네트워크 프린터");
        g_strNewVersion = L"1.05";
        InstallerDownloadThread(nullptr);
        ::_exit(3);  // only a failed download comes back
    }
    int status = 0;
    ASSERT_TRUE(lumiro::test::WaitChildWithin(child, 60s, &status)) << "the download and its installer did not end within 60 s";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));

    const fs::path installer = Temp() / "lumiro_network_printer_1.05.exe";
    for (int i = 0; i < 250 && !fs::exists(m_dir / "marker"); ++i) std::this_thread::sleep_for(20ms);
    // The script ran from the descriptor that was verified, not from its name.
    EXPECT_EQ(0u, ReadAll(m_dir / "marker").rfind("installer /dev/fd/", 0)) << ReadAll(m_dir / "marker");
    EXPECT_EQ(MarkerScript(), ReadAll(installer));
    EXPECT_FALSE(fs::exists(Temp() / "lumiro_network_printer_1.05.exe.sig")) << "the signature is read and removed";
    EXPECT_EQ(fs::perms(0700), fs::status(installer).permissions());
    EXPECT_EQ(fs::perms(0700), fs::status(Temp()).permissions());
    EXPECT_EQ(1, lumiro::labkit::CountLogLines(m_server.LogPath(), "status=200",
                                               "name=\"lumiro_network_printer_setup_1.05.exe\""));
    EXPECT_EQ(1, lumiro::labkit::CountLogLines(m_server.LogPath(), "answer signature status=200",
                                               "name=\"lumiro_network_printer_setup_1.05.exe.sig\""));
}

// Nothing runs unless the installer's signature verifies by the trusted key; whatever went wrong,
// the page hears of it and nothing downloaded stays.
TEST_F(InstallerDownloadTest, AnInstallerWhoseSignatureDoesNotVerifyIsRemovedAndNeverRun) {
    PutInstaller("1.05", MarkerScript());
    PutInstaller("1.06", "#!/nonexistent/interpreter\n");
    const struct Case {
        const char* name;
        const char* signature;  // update-server --signature
        std::wstring version;
        std::string key_file;   // empty: the build's, beside the test program
    } cases[] = {
        {"unsigned", "none", L"1.05", ""},
        {"signed by another key", "other-key", L"1.05", ""},
        {"signature not base64", "not-base64", L"1.05", ""},
        {"signature of 63 bytes", "short", L"1.05", ""},
        {"a megabyte of signature", "oversize", L"1.05", ""},
        {"no key file", "good", L"1.05", "/nonexistent/update-signing.pub"},
        {"signed, but cannot be started", "good", L"1.06", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateServerOptions options;
        options.signature = c.signature;
        Serve(options);
        lumiro::update::InstallerDownloadSettings settings = lumiro::update::CurrentInstallerDownloadSettings();
        settings.key_file = c.key_file;
        lumiro::update::SetInstallerDownloadSettings(settings);
        g_strNewVersion = c.version;
        EXPECT_EQ(1, RunFailingDownload());
        EXPECT_TRUE(TempIsEmpty());
        EXPECT_FALSE(fs::exists(m_dir / "marker"));
        m_server.Stop();
    }
}

TEST_F(InstallerDownloadTest, AFailedDownloadIsReportedToThePageAndLeavesNothingBehind) {
    PutInstaller("1.05", MarkerScript() + std::string(200000, '#'));
    PutInstaller("1.06", MarkerScript());
    const struct Case {
        const char* name;
        std::wstring version;
        long long cut_after;
    } cases[] = {
        {"missing installer", L"1.07", -1},
        {"connection cut in the middle", L"1.05", 1000},
        {"text with a line end", L"1.06\r\n", -1},
        {"text that climbs out", L"1.06/../../../x", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateServerOptions options;
        options.cut_after = c.cut_after;
        Serve(options);
        g_strNewVersion = c.version;
        EXPECT_EQ(1, RunFailingDownload());
        EXPECT_TRUE(TempIsEmpty());
        EXPECT_FALSE(fs::exists(m_dir / "marker"));
        m_server.Stop();
    }
}

TEST(InstallerDownloadSettingsTest, ProductionValuesAreTheFixedOnes) {
    lumiro::update::ResetInstallerDownloadSettings();
    const lumiro::update::InstallerDownloadSettings settings = lumiro::update::CurrentInstallerDownloadSettings();
    EXPECT_EQ(L"", settings.server);  // the download server
    EXPECT_EQ(2000u, settings.pause_ms);
    EXPECT_EQ(0x0BD0u, WM_DOWNLOAD_FAILED);
    EXPECT_EQ(512u, TEMP_PATH_BUFFER);
}

// ---- the version check keeps unusable texts out ------------------------------------------------

TEST_F(InstallerDownloadTest, TheVersionCheckOffersNoUpdateForATextThatCannotBeAFileName) {
    const struct Case {
        const char* version;  // as update-server takes it: \r, \n and \\ escaped
        WPARAM newer;
    } cases[] = {
        {"1.05", 1},
        {"  1.1abc", 1},
        {"1.05\\n", 1},      // a version file saved by an editor
        {"1.05\\r\\n", 1},
        {"1.05\\n\\n", 0},  // only one line break goes
        {"1.05\\r\\n\\r\\n", 0},
        {"1.05 \\n", 1},
        {"1.05/../../x", 0},
        {"1.05\\\\..\\\\x", 0},
        {"1.05:x", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        g_strNewVersion.clear();
        UpdateServerOptions options;
        options.version = c.version;
        Serve(options);
        lumiro::update::VersionCheckSettings settings;
        settings.host = L"127.0.0.1";
        settings.port = static_cast<unsigned short>(m_server.Port());
        settings.pause_ms = 0;
        lumiro::update::SetVersionCheckSettings(settings);

        const HWND hwnd = MakePageWindow();
        CWnd page;
        page.Attach(hwnd);
        const HANDLE thread = CreateThread(nullptr, 0, VersionCheckThread, &page, 0, nullptr);
        ASSERT_NE(thread, nullptr);
        EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
        CloseHandle(thread);
        MSG msg{};
        WPARAM seen = 99;
        while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE))
            if (msg.message == WM_VERSION_CHECK_DONE) seen = msg.wParam;
        page.Detach();
        DestroyWindow(hwnd);
        EXPECT_EQ(c.newer, seen);
        EXPECT_EQ(c.newer != 0, !g_strNewVersion.empty());
        EXPECT_EQ(std::wstring::npos, g_strNewVersion.find_first_of(L"\r\n"));
        m_server.Stop();
    }
}

}  // namespace
