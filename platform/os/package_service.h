// The desktop's package service (PackageKit) on the system bus: asks it to install one local
// package file and follows the transaction to its end. polkit decides, in the desktop's own
// dialog, whether this person may install it; the service runs the installation as root.
//
// The file's trust is the caller's to establish (a signed statement and the package's fields):
// the transaction is made without "only trusted", as desktop software centres do for a local file
// they have checked themselves. PackageKit reads the file by its name as root, so the caller hands
// over a file in a folder only this user can reach.
//
// Threads: InstallPackageFile blocks its calling thread (a worker, never the window thread) until
// the transaction ends; it opens a private connection of its own and calls `progress` on that
// thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace lumiro::platform {

inline constexpr char PACKAGE_SERVICE_NAME[] = "org.freedesktop.PackageKit";

enum class PackageInstallResult {
    Installed,      // the transaction finished with success and reported no error
    NoService,      // no system bus, or no package service on it
    NotAuthorized,  // polkit refused, or the person cancelled its dialog
    Failed,         // the service refused the file, failed, went away, or did not finish in time
};

const char* PackageInstallResultName(PackageInstallResult result);

struct PackageInstallOutcome {
    PackageInstallResult result = PackageInstallResult::Failed;
    std::uint32_t error_code = 0;  // the last ErrorCode the transaction sent (0: none)
    std::uint32_t exit_code = 0;   // Finished's exit code (0: it never finished)
};

struct PackageInstallLimits {
    // The person may take a while in polkit's dialog, and dpkg a while to install.
    std::chrono::milliseconds whole{30 * 60 * 1000};
    // The service's answer to one method call.
    std::chrono::milliseconds call{60 * 1000};
};

// Called with 0..100 whenever the service gives a percentage it knows.
using PackageProgress = std::function<void(unsigned percentage)>;

// Installs the package file `path` (absolute) through the package service on the system bus
// (DBUS_SYSTEM_BUS_ADDRESS, or the system's own).
PackageInstallOutcome InstallPackageFile(const std::string& path, const PackageProgress& progress,
                                         const PackageInstallLimits& limits = PackageInstallLimits{});

}  // namespace lumiro::platform
