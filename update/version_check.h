// The version check of the start-up page: one raw TCP exchange with the download server, the
// comparison with our own version, and the thread that reports the outcome to the page.
//
// Threads: VersionCheckThread runs once, on an operating-system thread of its own that the start-up
// page starts and forgets. It writes g_strNewVersion (only when a newer version was named) before it
// posts WM_VERSION_CHECK_DONE; the user-interface thread reads g_strNewVersion only after that
// message, so the message is the hand-over and no lock guards the string.
#pragma once

#include <cstddef>
#include <string>

#include "appkit/wizard_messages.h"  // WM_VERSION_CHECK_DONE, posted to the start-up page when the check is over
#include "platform/core/messages.h"
#include "platform/core/types.h"

class CWnd;

// Our own version: the reference of the comparison, shown on the start-up and update pages.
inline constexpr wchar_t APP_VERSION[] = L"1.04";

// The maker's download server: the version check's TCP peer and the installer's web server.
inline constexpr wchar_t DOWNLOAD_SERVER_HOST[] = L"download.lumiro.example";

// The raw request for the newest version: no protocol version, no header lines.
inline constexpr wchar_t VERSION_REQUEST[] = L"GET /online_upgrade/lumiro_network_printer_setup.version\r\n\r\n";

// The reply is read until the server closes; one that grows past this many bytes fails the check,
// so that a server that never stops sending cannot use up our memory.
inline constexpr std::size_t VERSION_REPLY_LIMIT = 64 * 1024;

// The newest version's text as the server sent it (one final line break dropped); empty unless the check found it newer.
extern std::wstring g_strNewVersion;

// Sends `request` to the download server and collects the whole reply into `reply`. 0 when the
// server closed the connection after its reply; -1 on any failure (name not resolved, no socket,
// not connected within the connect time-out, send failed, a receive failed or timed out, the whole
// reply took longer than its total limit, the reply grew past VERSION_REPLY_LIMIT), with `reply` left
// empty.
int FetchVersionText(const std::wstring& request, std::wstring& reply);

// The runtime's conversion of a version text to a number: white space skipped, then the longest
// prefix that is a decimal number (sign, digits with an optional point, exponent); 0 without one.
double VersionNumber(const std::wstring& text);

// `reply` without one final line break ("\n" or "\r\n"); any other text unchanged.
std::wstring WithoutFinalLineBreak(const std::wstring& reply);

// True when `reply` names a version newer than APP_VERSION: its number is not 0 and greater.
bool IsNewerVersion(const std::wstring& reply);

// Thread entry: `page` is the start-up page (a CWnd*). Pauses, asks the server, sets
// g_strNewVersion on a newer version, posts WM_VERSION_CHECK_DONE to the page's window. Returns 0.
DWORD VersionCheckThread(LPVOID page);

namespace lumiro::update {

// Test seam: where the check connects and how long it waits. Production code never changes it;
// tests point it at a local update server and shorten the waits.
struct VersionCheckSettings {
    std::wstring host = DOWNLOAD_SERVER_HOST;
    unsigned short port = 80;
    DWORD pause_ms = 2000;             // before the exchange
    DWORD connect_timeout_ms = 15000;  // until the socket is writable
    DWORD io_timeout_ms = 20000;       // each send and each receive
    DWORD total_timeout_ms = 60000;    // the whole reply, however it trickles in
};

VersionCheckSettings CurrentVersionCheckSettings();
void SetVersionCheckSettings(const VersionCheckSettings& settings);
// Back to the production values.
void ResetVersionCheckSettings();

}  // namespace lumiro::update
