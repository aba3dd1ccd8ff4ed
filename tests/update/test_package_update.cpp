// The download thread of a wizard installed from the package (the installation seam says so),
// against update-server on loopback and a stand-in package service on a private system bus: only a
// signed statement of a Debian package for this architecture, of a file that is this program's
// package of the offered version, reaches the package service; the service's success ends the
// process with 0 as an installer's start does; its refusal, and no service on the bus (said to the
// page), are failures; the downloaded file is gone in every case.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/mfc/wnd.h"
#include "platform/os/debian_package.h"
#include "platform/os/sync.h"
#include "tests/labkit/update_server.h"
#include "tests/testkit/files.h"
#include "tests/testkit/private_system_bus.h"
#include "tests/testkit/state_folder.h"
#include "update/installer_download.h"
#include "update/package_update.h"
#include "update/version_check.h"

namespace {

namespace fs = std::filesystem;
using lumiro::labkit::UpdateServerOptions;
using lumiro::labkit::UpdateServerProcess;

HWND MakePageWindow() {
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = L"PackageUpdateTestPage";
        RegisterClassW(&wc);
        registered = true;
    }
    return CreateWindowExW(0, L"PackageUpdateTestPage", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
}

// How the thread ended, seen from outside its process.
enum class Ending { Installed, Failed, NoPackageService, Wrong };

const char* EndingName(Ending ending) {
    switch (ending) {
        case Ending::Installed: return "Installed";
        case Ending::Failed: return "Failed";
        case Ending::NoPackageService: return "NoPackageService";
        case Ending::Wrong: return "Wrong";
    }
    return "?";
}

class PackageUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_architecture = lumiro::platform::DpkgArchitecture();
        // The download server signs a package's statement for amd64 only.
        if (m_architecture != "amd64") GTEST_SKIP() << "the test server signs packages for amd64";
        m_folder = std::make_unique<testkit::StateFolder>("package-update");
        m_folder->UseRuntimeFolder();
        m_dir = m_folder->Base();
        ASSERT_FALSE(m_dir.empty());
        fs::create_directories(m_dir / "files");
        ASSERT_TRUE(lumiro::labkit::WriteFreshSigningKey((m_dir / "signing.key").string(),
                                                         (m_dir / "update-signing.pub").string()));
        // A private system bus; the stand-in service comes when a case asks for it.
        m_bus = std::make_unique<testkit::PrivateSystemBus>(m_dir);
        ASSERT_TRUE(m_bus->Listening());
        lumiro::platform::SetPackagedInstallationForTesting(true);
        g_strNewVersion = L"1.05";
    }
    void TearDown() override {
        m_bus.reset();
        m_server.Stop();
        lumiro::platform::SetPackagedInstallationForTesting(std::nullopt);
        lumiro::update::ResetInstallerDownloadSettings();
        g_strNewVersion.clear();
        m_folder.reset();
    }

    // The file served as the 1.05 installer: a package built by dpkg-deb.
    void ServePackage(const std::string& name, const std::string& version, const std::string& signature) {
        const fs::path root = m_dir / "root";
        fs::remove_all(root);
        fs::create_directories(root / "DEBIAN");
        std::ofstream(root / "DEBIAN/control") << "Package: " << name << "\nVersion: " << version
                                               << "\nArchitecture: " << m_architecture
                                               << "\nMaintainer: Test <test@lumiro.example>\nDescription: test\n";
        const fs::path installer = m_dir / "files" / "lumiro_network_printer_setup_1.05.exe";
        const std::string command = "dpkg-deb --root-owner-group -Zgzip --build '" + root.string() + "' '" +
                                    installer.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(command.c_str()));
        m_server.Stop();
        UpdateServerOptions options;
        options.files = (m_dir / "files").string();
        options.signing_key = (m_dir / "signing.key").string();
        options.signature = signature;
        ASSERT_TRUE(m_server.Start(options)) << m_server.Error();
        lumiro::update::InstallerDownloadSettings settings;
        settings.server = L"127.0.0.1:" + std::to_wstring(m_server.Port());
        settings.pause_ms = 0;
        settings.key_file = (m_dir / "update-signing.pub").string();
        lumiro::update::SetInstallerDownloadSettings(settings);
    }

    void StartService(const std::string& behaviour) {
        ASSERT_TRUE(m_bus->StartPackageService(LUMIRO_FAKE_PACKAGE_SERVICE, behaviour, Record()))
            << "the stand-in service never came up";
    }

    // Runs the thread in a child process (a success ends the process with 0).
    Ending Run() {
        const pid_t child = ::fork();
        if (child < 0) return Ending::Wrong;
        if (child == 0) ::_exit(ChildReport());
        int status = 0;
        if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return Ending::Wrong;
        switch (WEXITSTATUS(status)) {
            case 0: return Ending::Installed;
            case REPORT_FAILED: return Ending::Failed;
            case REPORT_NO_SERVICE: return Ending::NoPackageService;
            default: return Ending::Wrong;
        }
    }
    static constexpr int REPORT_FAILED = 101;
    static constexpr int REPORT_NO_SERVICE = 102;
    static constexpr int REPORT_WRONG = 50;

    static int ChildReport() {
        const HWND hwnd = MakePageWindow();
        CWnd page;
        page.Attach(hwnd);
        const HANDLE thread = CreateThread(nullptr, 0, InstallerDownloadThread, &page, 0, nullptr);
        if (thread == nullptr || WaitForSingleObject(thread, 60000) != WAIT_OBJECT_0) return REPORT_WRONG;
        CloseHandle(thread);
        MSG msg{};
        int report = REPORT_WRONG;
        int failures = 0;
        while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) {
            if (msg.message != WM_DOWNLOAD_FAILED) continue;
            ++failures;
            report = msg.wParam == DOWNLOAD_FAILED_NO_PACKAGE_SERVICE ? REPORT_NO_SERVICE
                     : msg.wParam == 0                              ? REPORT_FAILED
                                                                    : REPORT_WRONG;
        }
        page.Detach();
        DestroyWindow(hwnd);
        return failures == 1 ? report : REPORT_WRONG;
    }

    fs::path Record() const { return m_dir / "record"; }
    fs::path Temp() const { return m_dir / "state" / "drive_c" / "Temp"; }
    bool TempIsEmpty() const { return !fs::exists(Temp()) || fs::is_empty(Temp()); }

    std::string m_architecture;
    std::unique_ptr<testkit::StateFolder> m_folder;
    fs::path m_dir;
    UpdateServerProcess m_server;
    std::unique_ptr<testkit::PrivateSystemBus> m_bus;
};

TEST_F(PackageUpdateTest, OnlyThisProgramsPackageOfTheOfferedVersionReachesThePackageService) {
    const struct {
        const char* what;
        const char* name;
        const char* version;
        const char* signature;  // update-server --signature: "package" is a good statement of a package
        Ending ending;
    } cases[] = {
        {"a statement of a program to run", "lumiro-wizard", "1.05-1", "good", Ending::Failed},
        {"a package of another name", "lumiro-other", "1.05-1", "package", Ending::Failed},
        {"a package of another version than its statement's", "lumiro-wizard", "1.06-1", "package", Ending::Failed},
        {"a package of a lower version", "lumiro-wizard", "1.03-1", "package", Ending::Failed},
    };
    StartService("success");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ServePackage(c.name, c.version, c.signature);
        EXPECT_STREQ(EndingName(c.ending), EndingName(Run()));
        EXPECT_TRUE(TempIsEmpty());
        EXPECT_FALSE(fs::exists(Record())) << "the package service was asked: " << testkit::ReadAll(Record());
    }
}

TEST_F(PackageUpdateTest, TheServicesAnswerEndsTheUpdateAndTheFileIsGoneInEveryCase) {
    ServePackage("lumiro-wizard", "1.05-1", "package");
    EXPECT_STREQ("NoPackageService", EndingName(Run())) << "no service on the bus";
    EXPECT_TRUE(TempIsEmpty());

    StartService("not-authorized");
    EXPECT_STREQ("Failed", EndingName(Run())) << "polkit refused";
    EXPECT_TRUE(TempIsEmpty());
    // The service was handed the checked download under its package name, readable.
    const std::string package_file = (Temp() / lumiro::update::PACKAGE_FILE_NAME).string();
    EXPECT_EQ("hints interactive=true\nflags 0\nfile " + package_file + "\nstarts !<arch>\n", testkit::ReadAll(Record()));

    StartService("success");
    EXPECT_STREQ("Installed", EndingName(Run()));
    EXPECT_TRUE(TempIsEmpty());
    EXPECT_NE(testkit::ReadAll(Record()).find("file " + package_file), std::string::npos);
}

}  // namespace
