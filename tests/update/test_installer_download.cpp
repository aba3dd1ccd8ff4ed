// The installer download: the URL and file name built from the version text, which texts may be
// used at all, the version check's refusal of the others, and the download thread against
// update-server on loopback — an installer whose signed statement names this program, this version,
// a program to run and the file's size and SHA-256 started through its verified descriptor and the
// process ended with 0, or the failure (no statement, a bad or foreign one, one that says anything
// else, no key, the repository's test key outside the lab, not startable) reported to the page with
// nothing run and nothing left in the temporary folder.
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
#include <vector>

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
#include "tests/testkit/files.h"
#include "tests/testkit/probe_window.h"
#include "update/installer_download.h"
#include "update/update_trust.h"
#include "update/version_check.h"
#include "tests/testkit/state_folder.h"

namespace {

using testkit::ReadAll;

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumiro::labkit::UpdateServerOptions;
using lumiro::labkit::UpdateServerProcess;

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
    return testkit::MakeMessageWindow(L"InstallerDownloadTestPage");
}

// A private state root and runtime folder, an installers folder for update-server, a signing key of
// the test's own (the repository's test key is trusted only inside the lab), and a marker the test
// installer leaves.
class InstallerDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::make_unique<testkit::StateFolder>("installer");
        m_folder->UseRuntimeFolder();
        m_dir = m_folder->Base();
        ASSERT_FALSE(m_dir.empty());
        fs::create_directories(m_dir / "files");
        g_strNewVersion.clear();
        ASSERT_TRUE(lumiro::labkit::WriteFreshSigningKey(SeedFile(), KeyFile()));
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
    std::string SeedFile() const { return (m_dir / "signing.key").string(); }
    std::string KeyFile() const { return (m_dir / "update-signing.pub").string(); }
    // The server signs with the test's own key and the download trusts it, unless `repository_key`:
    // then both use the repository's test key (the one the build put beside the test program).
    void Serve(UpdateServerOptions options, bool repository_key = false) {
        options.files = (m_dir / "files").string();
        if (!repository_key) options.signing_key = SeedFile();
        ASSERT_TRUE(m_server.Start(options)) << m_server.Error();
        lumiro::update::InstallerDownloadSettings settings;
        settings.server = L"127.0.0.1:" + std::to_wstring(m_server.Port());
        settings.pause_ms = 0;
        settings.key_file = repository_key ? "" : KeyFile();
        lumiro::update::SetInstallerDownloadSettings(settings);
    }
    fs::path Temp() const { return m_dir / "state" / "drive_c" / "Temp"; }
    bool TempIsEmpty() const { return !fs::exists(Temp()) || fs::is_empty(Temp()); }

    // Runs the thread to its end in a child process, so that a download that wrongly starts its
    // installer (which ends the process with 0) cannot pass for a failure: the number of
    // WM_DOWNLOAD_FAILED it posted (each with wParam and lParam 0, the thread returning 0), or -1
    // when the child ended any other way.
    int RunFailingDownload() {
        const pid_t child = ::fork();
        if (child < 0) return -1;
        if (child == 0) ::_exit(CHILD_REPORT + CountFailureMessages());
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) < CHILD_REPORT) return -1;
        return WEXITSTATUS(status) - CHILD_REPORT;
    }
    static constexpr int CHILD_REPORT = 100;
    static constexpr int CHILD_WRONG = 50;  // the thread or its message was not as a failure leaves them

    static int CountFailureMessages() {
        const HWND hwnd = MakePageWindow();
        CWnd page;
        page.Attach(hwnd);
        const HANDLE thread = CreateThread(nullptr, 0, InstallerDownloadThread, &page, 0, nullptr);
        if (thread == nullptr || WaitForSingleObject(thread, 60000) != WAIT_OBJECT_0) return CHILD_WRONG;
        DWORD code = 99;
        GetExitCodeThread(thread, &code);
        CloseHandle(thread);
        MSG msg{};
        int failures = 0;
        bool wrong = code != 0;
        while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_DOWNLOAD_FAILED) {
                ++failures;
                wrong = wrong || msg.wParam != 0 || msg.lParam != 0;
            }
        }
        page.Detach();
        DestroyWindow(hwnd);
        return wrong ? CHILD_WRONG : failures;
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

// Nothing runs unless the installer's statement verifies by the trusted key and says what the wizard
// asked for: this program, this very version, a program to run, this file. Whatever went wrong, the
// page hears of it and nothing downloaded stays.
TEST_F(InstallerDownloadTest, AnInstallerWhoseStatementDoesNotVerifyOrSaysSomethingElseIsRemovedAndNeverRun) {
    PutInstaller("1.05", MarkerScript());
    PutInstaller("1.06", "#!/nonexistent/interpreter\n");
    const struct Case {
        const char* name;
        const char* signature;  // update-server --signature
        std::wstring version;
        const char* key_file;   // nullptr: the test's own key
    } cases[] = {
        {"no statement", "none", L"1.05", nullptr},
        {"signed by another key", "other-key", L"1.05", nullptr},
        {"not a statement", "not-base64", L"1.05", nullptr},
        {"signature of 63 bytes", "short", L"1.05", nullptr},
        {"a megabyte of statement", "oversize", L"1.05", nullptr},
        {"the file's bytes signed alone, as any file ever signed was", "file-only", L"1.05", nullptr},
        {"an older installer's statement offered as a newer version", "older-version", L"1.05", nullptr},
        {"a statement for another program", "other-program", L"1.05", nullptr},
        {"a statement with another size", "wrong-size", L"1.05", nullptr},
        {"a statement with another SHA-256", "wrong-hash", L"1.05", nullptr},
        {"a statement that it is a Debian package", "package", L"1.05", nullptr},
        {"no key file", "good", L"1.05", "/nonexistent/update-signing.pub"},
        {"signed, but cannot be started", "good", L"1.06", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateServerOptions options;
        options.signature = c.signature;
        Serve(options);
        if (c.key_file != nullptr) {
            lumiro::update::InstallerDownloadSettings settings = lumiro::update::CurrentInstallerDownloadSettings();
            settings.key_file = c.key_file;
            lumiro::update::SetInstallerDownloadSettings(settings);
        }
        g_strNewVersion = c.version;
        EXPECT_EQ(1, RunFailingDownload());
        EXPECT_TRUE(TempIsEmpty());
        EXPECT_FALSE(fs::exists(m_dir / "marker"));
        m_server.Stop();
    }
}

// Offers that must not even be fetched: a version that is not above ours (whatever the server
// signed for it), and any update while the trusted key is the repository's test key, whose private
// half anyone can read, outside the lab (this test does not run in a lab namespace).
TEST_F(InstallerDownloadTest, NoOlderVersionAndNoTestKeyUpdateOutsideTheLabIsEvenDownloaded) {
    PutInstaller("1.04", MarkerScript());
    PutInstaller("1.03", MarkerScript());
    PutInstaller("1.05", MarkerScript());
    ASSERT_TRUE(lumiro::update::IsRepositoryTestKey(lumiro::update::ProgramKeyFile()))
        << "the test build puts the repository's test key beside its programs";
    EXPECT_FALSE(lumiro::update::IsRepositoryTestKey(KeyFile()));
    const struct Case {
        const char* name;
        std::wstring version;
        bool repository_key;
    } cases[] = {
        {"our own version", L"1.04", false},
        {"an older version", L"1.03", false},
        {"the repository's test key outside the lab", L"1.05", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve({}, c.repository_key);
        g_strNewVersion = c.version;
        EXPECT_EQ(1, RunFailingDownload());
        EXPECT_TRUE(TempIsEmpty());
        EXPECT_FALSE(fs::exists(m_dir / "marker"));
        EXPECT_EQ(0, lumiro::labkit::CountLogLines(m_server.LogPath(), "request")) << lumiro::labkit::ReadLog(m_server.LogPath());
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
