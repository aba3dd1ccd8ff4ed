// A verified update package checked as a package and installed through the package service.
#include "update/package_update.h"

#include <sys/stat.h>
#include <unistd.h>

#include "appkit/wizard_messages.h"
#include "platform/core/message_queue.h"  // PostMessageW
#include "platform/os/debian_package.h"
#include "platform/os/debug_trace.h"
#include "platform/os/package_service.h"

// The trace channel is the same "update" one as the installer download, so both files' messages
// appear together.
LUMIRO_TRACE_CHANNEL(update);

namespace lumiro::update {
namespace {

// Owner read permission only, with no write bits for anyone, applied to the verified file before
// it is handed to the package service.
constexpr mode_t READ_ONLY_FOR_OWNER = S_IRUSR;

// Returns the folder part of `native_file` up to and including its last '/', followed by `name`.
// For example, "/tmp/s/a.exe" with "x.deb" gives "/tmp/s/x.deb". A path without a slash gives
// `name` alone.
std::string BesideFile(const std::string& native_file, const char* name) {
    const std::size_t slash = native_file.rfind('/');
    return (slash == std::string::npos ? std::string() : native_file.substr(0, slash + 1)) + name;
}

// Gives trace text only. Failed, and any value not listed, falls through to "failed".
const char* OutcomeName(lumiro::platform::PackageInstallResult result) {
    switch (result) {
        case lumiro::platform::PackageInstallResult::Installed: return "installed";
        case lumiro::platform::PackageInstallResult::NoService: return "no package service";
        case lumiro::platform::PackageInstallResult::NotAuthorized: return "not authorised";
        case lumiro::platform::PackageInstallResult::Failed: break;
    }
    return "failed";
}

}  // namespace

PackageUpdateResult InstallVerifiedPackage(int fd, const std::string& native_file, const std::string& version,
                                           const std::string& architecture, HWND page) {
    lumiro::platform::ExpectedPackage expected;
    expected.name = lumiro::platform::PACKAGE_NAME;
    expected.version = version;
    expected.architecture = architecture;
    // The package is read through the verified descriptor, so the check covers the very bytes the
    // signed statement described.
    const lumiro::platform::PackageVerdict verdict = lumiro::platform::CheckDebianPackage(fd, expected);
    TRACE("the download as a package of %s %s for %s: %s", expected.name.c_str(), expected.version.c_str(),
          expected.architecture.c_str(), lumiro::platform::PackageVerdictName(verdict));
    // Any verdict other than Accepted closes the descriptor and removes the download, so nothing
    // is asked of the service.
    if (verdict != lumiro::platform::PackageVerdict::Accepted) {
        ::close(fd);
        ::unlink(native_file.c_str());
        return PackageUpdateResult::Refused;
    }
    const std::string package_file = BesideFile(native_file, PACKAGE_FILE_NAME);
    // The mode is changed through the descriptor, then the file is renamed. Rename keeps the same
    // file, so `fd` still refers to what was checked. If the rename fails after fchmod succeeded,
    // the download is still under its old name and is unlinked there.
    if (::fchmod(fd, READ_ONLY_FOR_OWNER) != 0 || ::rename(native_file.c_str(), package_file.c_str()) != 0) {
        ::close(fd);
        ::unlink(native_file.c_str());
        return PackageUpdateResult::Failed;
    }
    TRACE("asking the package service to install %s", package_file.c_str());
    // A null `page` means the progress percentages are dropped rather than posted.
    const lumiro::platform::PackageInstallOutcome outcome = lumiro::platform::InstallPackageFile(
        package_file, [page](unsigned percentage) {
            if (page != nullptr) ::PostMessageW(page, WM_UPDATE_PROGRESS, percentage, 0);
        });
    ::unlink(package_file.c_str());
    ::close(fd);
    TRACE("the package service's answer: %s (error code %u, exit code %u)", OutcomeName(outcome.result),
          outcome.error_code, outcome.exit_code);
    // NotAuthorized and Failed both become Failed. NoService stays separate so the caller can post
    // DOWNLOAD_FAILED_NO_PACKAGE_SERVICE.
    switch (outcome.result) {
        case lumiro::platform::PackageInstallResult::Installed: return PackageUpdateResult::Installed;
        case lumiro::platform::PackageInstallResult::NoService: return PackageUpdateResult::NoService;
        case lumiro::platform::PackageInstallResult::NotAuthorized:
        case lumiro::platform::PackageInstallResult::Failed: break;
    }
    return PackageUpdateResult::Failed;
}

}  // namespace lumiro::update
