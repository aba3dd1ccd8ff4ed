// The installer download: names built from the new version, the download, and the hand-over to the
// installer.
#include "update/installer_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "appkit/process_state.h"
#include "platform/core/message_queue.h"  // Sleep, PostMessageW
#include "platform/core/window_styles.h"  // SW_SHOW
#include "platform/mfc/wnd.h"
#include "platform/os/debian_package.h"
#include "platform/os/paths.h"
#include "platform/os/process_exit.h"
#include "platform/os/shell_execute.h"
#include "platform/os/signed_program.h"
#include "platform/os/single_instance.h"  // CreateMutexW
#include "platform/os/sync.h"
#include "platform/os/temp_path.h"
#include "platform/os/text.h"
#include "platform/os/url_download.h"
#include "update/package_update.h"
#include "update/update_trust.h"
#include "update/version_check.h"  // g_strNewVersion, DOWNLOAD_SERVER_HOST, IsNewerVersion
#include "platform/os/debug_trace.h"

LUMIRO_TRACE_CHANNEL(update);

namespace lumiro::update {
namespace {

// Written by tests before a download starts and read by the download thread.
std::mutex g_settingsLock;
InstallerDownloadSettings g_settings;

}  // namespace

InstallerDownloadSettings CurrentInstallerDownloadSettings() {
    std::lock_guard<std::mutex> hold(g_settingsLock);
    return g_settings;
}

void SetInstallerDownloadSettings(const InstallerDownloadSettings& settings) {
    std::lock_guard<std::mutex> hold(g_settingsLock);
    g_settings = settings;
}

void ResetInstallerDownloadSettings() { SetInstallerDownloadSettings(InstallerDownloadSettings{}); }

}  // namespace lumiro::update

namespace {

constexpr UINT INSTALLER_EXIT_CODE = 0;
constexpr wchar_t NOT_IN_A_FILE_NAME[] = L"/\\<>:\"|?*";

// Every "%s" of `format` replaced by `value`, in order.
std::wstring Format(const std::wstring& format, const std::wstring& first, const std::wstring& second) {
    std::wstring out;
    int used = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == L'%' && i + 1 < format.size() && format[i + 1] == L's') {
            out += used++ == 0 ? first : second;
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

bool IsControl(wchar_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

// The statement file as downloaded: its text, bounded, and the file itself removed.
std::string TakeStatementText(const std::string& native_file) {
    std::string text;
    const int fd = ::open(native_file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        char buffer[lumiro::platform::SIGNED_PROGRAM_TEXT_LIMIT + 1];
        ssize_t got = 0;
        while ((got = ::read(fd, buffer, sizeof buffer - text.size())) != 0) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) break;
            text.append(buffer, static_cast<std::size_t>(got));
            if (text.size() >= sizeof buffer) break;
        }
        ::close(fd);
    }
    ::unlink(native_file.c_str());
    return text;
}

std::string TrustedKeyFile(const lumiro::update::InstallerDownloadSettings& settings) {
    return settings.key_file.empty() ? lumiro::update::ProgramKeyFile() : settings.key_file;
}

// What this installation takes as an update: a program to run for a build from source; a Debian
// package of this program for this machine's architecture for a wizard installed from the package.
struct UpdateForm {
    lumiro::platform::UpdateKind kind = lumiro::platform::UpdateKind::Program;
    std::string architecture;
};

UpdateForm ThisInstallationsForm() {
    UpdateForm form;
    if (lumiro::platform::IsPackagedInstallation()) {
        form.kind = lumiro::platform::UpdateKind::DebianPackage;
        form.architecture = lumiro::platform::DpkgArchitecture();
    }
    return form;
}

// The downloaded installer, checked against its signed statement by the trusted key: that it is
// this program's installer of `version` in this installation's form, with the statement's size
// and SHA-256. Its verified descriptor, or -1 with the installer removed.
int VerifyInstaller(const std::wstring& url, const std::wstring& file, const std::wstring& version,
                    const std::string& key_file, const UpdateForm& form) {
    const std::string native = lumiro::platform::MapPath(lumiro::platform::WideToUtf8(file));
    const std::wstring statement_file = file + SIGNATURE_SUFFIX;
    lumiro::platform::UrlDownloadLimits limits = lumiro::platform::CurrentUrlDownloadLimits();
    limits.max_bytes = lumiro::platform::SIGNED_PROGRAM_TEXT_LIMIT;
    std::string statement;
    if (lumiro::platform::DownloadUrlToFile(url + SIGNATURE_SUFFIX, statement_file, limits) == S_OK)
        statement = TakeStatementText(lumiro::platform::MapPath(lumiro::platform::WideToUtf8(statement_file)));
    lumiro::platform::ExpectedUpdate expected;
    expected.program = lumiro::update::UPDATE_PROGRAM_NAME;
    expected.version = lumiro::platform::WideToUtf8(version);
    expected.kind = form.kind;
    expected.architecture = form.architecture;
    lumiro::platform::SignatureVerdict verdict{};
    const int fd = lumiro::platform::OpenVerifiedProgram(native, statement, key_file, expected, &verdict);
    TRACE("signed statement (%zu bytes) checked for %s %s: %s", statement.size(),
          form.kind == lumiro::platform::UpdateKind::DebianPackage ? "a package for" : "a program",
          form.architecture.c_str(), lumiro::platform::SignatureVerdictName(verdict));
    if (fd < 0) ::unlink(native.c_str());
    return fd;
}

bool DownloadInstaller(const std::wstring& url, const std::wstring& file) {
    TRACE("downloading %s", lumiro::platform::TraceWide(url).c_str());
    const bool downloaded = URLDownloadToFileW(nullptr, url.c_str(), file.c_str(), 0, nullptr) == S_OK;
    TRACE("download %s", downloaded ? "complete" : "failed");
    return downloaded;
}

HWND PageWindow(LPVOID page) {
    const CWnd* wnd = static_cast<const CWnd*>(page);
    return wnd != nullptr ? wnd->m_hWnd : nullptr;
}

void ReportFailure(LPVOID page, WPARAM why) {
    if (HWND window = PageWindow(page)) ::PostMessageW(window, WM_DOWNLOAD_FAILED, why, 0);
}

// Hands over to the installer, through the descriptor that was verified: the single-instance name
// is released so that the installer, and the copy it installs, may start; then this process ends
// without any close sequence. Returns only when the installer could not be started: the name is
// taken back (when no one else took it meanwhile) and the installer removed.
void StartInstaller(int fd, const std::wstring& file) {
    const std::string native = lumiro::platform::MapPath(lumiro::platform::WideToUtf8(file));
    CloseInstanceMutex();
    if (lumiro::platform::StartProgramDescriptor(fd, native, nullptr, "") == 0) ExitProcess(INSTALLER_EXIT_CODE);
    ::close(fd);
    ::unlink(native.c_str());
    HANDLE mutex = CreateMutexW(nullptr, TRUE, APP_TITLE);
    if (mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        mutex = nullptr;
    }
    g_hInstanceMutex = mutex;
}

}  // namespace

bool IsUsableVersionText(const std::wstring& version) {
    if (version.empty() || version.find(L"..") != std::wstring::npos) return false;
    if (lumiro::platform::WideToUtf8(version).size() > VERSION_TEXT_LIMIT) return false;
    return std::none_of(version.begin(), version.end(), [](wchar_t c) {
        return IsControl(c) || std::wstring_view(NOT_IN_A_FILE_NAME).find(c) != std::wstring_view::npos;
    });
}

std::wstring InstallerUrl(const std::wstring& server, const std::wstring& version) {
    return L"http://" + server + Format(INSTALLER_URL_PATH, version, L"");
}

std::wstring InstallerFilePath(const std::wstring& temp_folder, const std::wstring& version) {
    std::wstring folder = temp_folder;
    if (const std::size_t last = folder.rfind(L'\\'); last != std::wstring::npos) folder.resize(last);
    std::wstring file = Format(INSTALLER_FILE_FORMAT, folder, version);
    std::replace(file.begin(), file.end(), L'\\', L'/');
    return file;
}

DWORD InstallerDownloadThread(LPVOID page) {
    // Nothing may leave a thread entry by exception: any failure is a failed download.
    WPARAM why = 0;
    try {
        const lumiro::update::InstallerDownloadSettings settings = lumiro::update::CurrentInstallerDownloadSettings();
        const std::wstring version = g_strNewVersion;
        const std::wstring url = InstallerUrl(settings.server.empty() ? DOWNLOAD_SERVER_HOST : settings.server, version);
        wchar_t temp_folder[TEMP_PATH_BUFFER] = {};
        const DWORD length = GetTempPathW(TEMP_PATH_BUFFER, temp_folder);
        const std::wstring file = InstallerFilePath(temp_folder, version);
        ::Sleep(settings.pause_ms);
        const std::string key_file = TrustedKeyFile(settings);
        // The version text is checked where it arrives; this second look keeps a text that could
        // leave the temporary folder out of the file name whatever path led here, and an offer of
        // our own version or an older one from running at all. A key whose private half is public
        // (the repository's test key) is trusted only inside the lab.
        if (length > 0 && length < TEMP_PATH_BUFFER && IsUsableVersionText(version) && IsNewerVersion(version) &&
            lumiro::update::UpdatesMayRunWith(key_file) &&
            DownloadInstaller(url, file)) {
            DeleteUrlCacheEntryW(url.c_str());
            // Nothing runs or is installed unless its signed statement says it is this program's
            // installer of this version in this installation's form, and the file is the one the
            // statement describes.
            const UpdateForm form = ThisInstallationsForm();
            const int fd = VerifyInstaller(url, file, version, key_file, form);
            if (fd >= 0 && form.kind == lumiro::platform::UpdateKind::Program) {
                TRACE("starting the verified installer");
                StartInstaller(fd, file);
            }
            if (fd >= 0 && form.kind == lumiro::platform::UpdateKind::DebianPackage) {
                const std::string native = lumiro::platform::MapPath(lumiro::platform::WideToUtf8(file));
                switch (lumiro::update::InstallVerifiedPackage(fd, native, lumiro::platform::WideToUtf8(version),
                                                               form.architecture, PageWindow(page))) {
                    case lumiro::update::PackageUpdateResult::Installed:
                        // The new version is installed: this one ends as it does once an installer
                        // has started, and the next start is the new version.
                        CloseInstanceMutex();
                        ExitProcess(INSTALLER_EXIT_CODE);
                    case lumiro::update::PackageUpdateResult::NoService: why = DOWNLOAD_FAILED_NO_PACKAGE_SERVICE; break;
                    case lumiro::update::PackageUpdateResult::Refused:
                    case lumiro::update::PackageUpdateResult::Failed: break;
                }
            }
        }
    } catch (...) {
    }
    ReportFailure(page, why);
    return 0;
}
