// The online update of a wizard installed from the package: the downloaded file, verified against
// its signed statement as a Debian package for this architecture, is checked again as a package
// (its name, version and architecture, read through the verified descriptor) and handed to the
// package service (platform/os/package_service.h), which installs it as root once polkit agrees.
//
// The file PackageKit reads: the download itself, in the private temporary folder under the state
// root (owner-only, the state root 0700 and this user's). PackageKit runs as root and reads it
// there by name; no other user can reach the folder to put another file in its place. It is renamed
// to a ".deb" name first (the service chooses its backend by the file's type, and ".exe" would not
// be taken for a package) and made read-only; the rename keeps the very file that was checked. A
// program running as this person could still change it, but such a program could as well ask the
// package service for any file itself: polkit asks an administrator in either case.
//
// Threads: called on the installer download thread only; it reaches the page by posting messages.
#pragma once

#include <string>

#include "platform/core/types.h"

// WM_DOWNLOAD_FAILED's wParam when the failure is that no package service answers on the system
// bus (the page then says so); every other failure posts 0.
inline constexpr WPARAM DOWNLOAD_FAILED_NO_PACKAGE_SERVICE = 1;

namespace lumiro::update {

// The name the verified package gets beside the download, in the same folder.
inline constexpr char PACKAGE_FILE_NAME[] = "lumiro-wizard-update.deb";

enum class PackageUpdateResult {
    Installed,  // the package service installed it
    Refused,    // the file is not the package it must be: nothing was asked of the service
    NoService,  // no package service on the system bus
    Failed,     // polkit refused, the person cancelled, or the service failed
};

// `fd` is the verified descriptor of the download `native_file`; `version` the offered version
// (UTF-8) and `architecture` this machine's. Checks the package, hands it to the package service,
// posts WM_UPDATE_PROGRESS (wParam: percentage) to `page` while it works, and removes the file and
// closes `fd` in every case.
PackageUpdateResult InstallVerifiedPackage(int fd, const std::string& native_file, const std::string& version,
                                           const std::string& architecture, HWND page);

}  // namespace lumiro::update
