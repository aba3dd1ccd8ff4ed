// The installer download of the update page: the installer's URL and file name, the check that a
// version text may be put into them, and the thread that downloads and starts the installer.
//
// Threads: InstallerDownloadThread runs on an operating-system thread of its own, one per press of
// the Update button (the page disables the button while one runs). It reads g_strNewVersion, which
// the version check wrote before the update page was shown, and reaches the page only by posting
// WM_DOWNLOAD_FAILED. On success it never returns: it starts the installer and ends the process.
#pragma once

#include <cstddef>
#include <string>

#include "appkit/wizard_messages.h"  // WM_DOWNLOAD_FAILED, posted to the update page on failure
#include "platform/core/types.h"

// The installer's path on the download server and its file name in the temporary folder; %s is
// the new version's text.
inline constexpr wchar_t INSTALLER_URL_PATH[] = L"/online_upgrade/lumiro_network_printer_setup_%s.exe";
inline constexpr wchar_t INSTALLER_FILE_FORMAT[] = L"%s\\lumiro_network_printer_%s.exe";

// The installer's signed statement (platform/os/update_statement.h: this program, the version, a
// program to run, its size and SHA-256) is fetched from the installer's URL with this appended, into
// the file name with it appended (removed once read).
inline constexpr wchar_t SIGNATURE_SUFFIX[] = L".sig";
// The trusted public key, a file in the program's own folder (signed_program.h has its format).
inline constexpr char UPDATE_SIGNING_KEY_FILE[] = "update-signing.pub";

// The buffer the temporary folder is read into, in wide characters.
inline constexpr DWORD TEMP_PATH_BUFFER = 512;

// The longest version text, in UTF-8 bytes, that still leaves the installer's names within a file
// name's 255 bytes ("lumiro_network_printer_setup_" and ".exe" around it).
inline constexpr std::size_t VERSION_TEXT_LIMIT = 255 - 29 - 4;

// True when `version` can become part of a file name in the temporary folder without leaving it:
// not empty, at most VERSION_TEXT_LIMIT bytes, and free of path separators ('/', '\'), "..",
// control characters (line ends included) and the characters a Windows file name cannot hold
// (< > : " | ? *). The version check offers no update for any other text.
bool IsUsableVersionText(const std::wstring& version);

// "http://" + server + the installer's path with `version` in it, unchanged.
std::wstring InstallerUrl(const std::wstring& server, const std::wstring& version);

// The installer's file: `temp_folder` up to its last backslash (the trailing separator dropped),
// then "\lumiro_network_printer_<version>.exe", with every backslash of the result turned into a
// forward slash. The version is put in unchanged.
std::wstring InstallerFilePath(const std::wstring& temp_folder, const std::wstring& version);

// Thread entry: `page` is the update page (a CWnd*). Pauses, downloads the installer of
// g_strNewVersion into the temporary folder and its statement (SIGNATURE_SUFFIX), and verifies the
// statement against the trusted key (UPDATE_SIGNING_KEY_FILE in the program's folder): signed by it,
// naming this program (update_trust.h), g_strNewVersion exactly, a program to run (for a wizard
// installed from the package: a Debian package for this machine's architecture), and the file's
// size and SHA-256. When all of that holds, starts the verified file through its descriptor (a
// packaged wizard: checks the package and has the package service install it, update/package_update.h)
// and ends the process with exit code 0 (the single-instance mutex closed first, so the installer may
// start the program anew). Nothing is downloaded when g_strNewVersion is not above our own version,
// or when the key is the repository's test key outside the lab (update_trust.h). On any failure
// (download, no key, no or a malformed statement, one that does not verify or says anything else,
// an installer that cannot be started, a package refused by its fields, by polkit or by the package
// service) the downloaded file is removed, nothing has run,
// WM_DOWNLOAD_FAILED is posted to the page and the thread returns 0.
DWORD InstallerDownloadThread(LPVOID page);

namespace lumiro::update {

// Test seam: where the installer is fetched from and how long the thread pauses first. Production
// code never changes it; tests point it at a local server and shorten the pause.
struct InstallerDownloadSettings {
    std::wstring server;  // host[:port]; empty means the download server, DOWNLOAD_SERVER_HOST
    DWORD pause_ms = 2000;
    std::string key_file;  // the trusted key file; empty means UPDATE_SIGNING_KEY_FILE beside the program
};

InstallerDownloadSettings CurrentInstallerDownloadSettings();
void SetInstallerDownloadSettings(const InstallerDownloadSettings& settings);
void ResetInstallerDownloadSettings();

}  // namespace lumiro::update
