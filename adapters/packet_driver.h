// The packet driver service: the driver-loading privilege, and the re-registration of the service
// "NPF" from the driver file "qrv-npf.sys" in its three forms (start-up, system close, quit).
//
// Everything here runs on the user-interface thread and is silent: failures leave the service as
// they find it and are never shown. The forms differ only in what the table below says:
//
//   form         | old service stopped and deleted | driver file                  | waiting
//   start-up     | when it exists                  | copied in when absent        | Sleep
//   system close | when it exists, else nothing    | never copied; absent: no new | Sleep
//   quit         | when it exists                  | never copied; absent: no new | PumpMessagesFor
#pragma once

#include "platform/core/types.h"

enum class PacketDriverForm { StartUp, SystemClose, Quit };

enum class PacketDriverOutcome {
    Done,                // the steps ran (each may have failed silently)
    ManagerUnavailable,  // the service control manager could not be opened: no service step ran
    NoDriverPath,        // the driver's full path could not be built: no service step ran
};

// The service's registration.
inline constexpr wchar_t PACKET_DRIVER_SERVICE[] = L"NPF";
inline constexpr wchar_t PACKET_DRIVER_OLD_SERVICE[] = L"npf";  // the name it is stopped and deleted by
inline constexpr wchar_t PACKET_DRIVER_DISPLAY_NAME[] = L"Netgroup Packet Filter";
inline constexpr wchar_t PACKET_DRIVER_BINARY_PATH[] = L"system32\\drivers\\qrv-npf.sys";
// The driver file shipped next to the program: looked up in the process's current directory.
inline constexpr wchar_t PACKET_DRIVER_SOURCE_FILE[] = L"qrv-npf.sys";
// The installed file: the Windows directory followed by this.
inline constexpr wchar_t PACKET_DRIVER_INSTALLED_SUFFIX[] = L"\\system32\\drivers\\qrv-npf.sys";
// The buffer, in characters, that the Windows directory is read into.
inline constexpr UINT PACKET_DRIVER_WINDOWS_DIR_CHARS = 12;

// The longest the start waits for the running state, in all. The service reports its own wait
// hint between queries; without a bound a driver that never runs would hold the wizard for ever.
inline constexpr DWORD PACKET_DRIVER_RUN_WAIT_LIMIT_MS = 10000;

// Opens the process token, looks up "SeLoadDriverPrivilege" and enables it. True when the
// adjustment succeeded; false as soon as a step fails. The token handle is left open.
bool EnableLoadDriverPrivilege();

// Stops and deletes the service "npf", installs the driver file (start-up form only), creates the
// service "NPF" and starts it, waiting until it runs. When the manager cannot be opened at the
// start: the start-up and system close forms do nothing more; the quit form first minimises
// `main_window` (CloseWindow). `main_window` is used by the quit form only.
PacketDriverOutcome ReinstallPacketDriver(PacketDriverForm form, HWND main_window);

namespace lumiro::net {

// Test seam: replaces PACKET_DRIVER_RUN_WAIT_LIMIT_MS (0 restores it). Returns the former limit.
DWORD SetPacketDriverWaitLimitForTesting(DWORD milliseconds);

}  // namespace lumiro::net
