// The service control manager: a service database under the state root and the Win32 calls over it.
//
// Each service is one file <state root>/services/<name>, named after the service name folded to
// lower case (bytes outside [a-z0-9_-] written as %XX), so names compare without regard to case.
// A record holds the registration and the service's state; it is replaced as a whole (written
// to a temporary file and renamed) and readable by the owner only. The folder's lock file keeps
// two processes from changing the database at the same moment.
//
// Starting: only kernel drivers can run here. A driver's binary path is relative to the system
// root ("system32\drivers\x.sys" is C:\Windows\system32\drivers\x.sys, mapped by paths.h;
// "\SystemRoot\..." and full "C:\..." paths work too). The start succeeds when that file exists
// and raw packet capture can really be opened by this process (root or CAP_NET_RAW), which is
// what the packet driver stands for; there is nothing to load on Linux, so the service is then
// RUNNING at once. (A slow driver, set up through the test seam below, stays START_PENDING with a
// wait hint of 100 ms until its time has passed.) Without the file the start fails with
// ERROR_FILE_NOT_FOUND, without capture rights with ERROR_ACCESS_DENIED.
//
// Deleting marks the service; it disappears once it is stopped and the last handle to it in the
// marking process is closed, as on Windows. While marked it cannot be started or created again
// (ERROR_SERVICE_MARKED_FOR_DELETE). A mark left by a process that has ended counts as done.
//
// Handles may be used from any thread; one handle must not be closed while another thread uses it.
#pragma once

#include "platform/core/messages.h"  // INFINITE
#include "platform/core/types.h"

using LPDWORD = DWORD*;  // as registry.h has it

struct SC_HANDLE__;
using SC_HANDLE = SC_HANDLE__*;

struct SERVICE_STATUS {
    DWORD dwServiceType;
    DWORD dwCurrentState;
    DWORD dwControlsAccepted;
    DWORD dwWin32ExitCode;
    DWORD dwServiceSpecificExitCode;
    DWORD dwCheckPoint;
    DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

// Standard access rights.
inline constexpr DWORD DELETE = 0x00010000;
inline constexpr DWORD STANDARD_RIGHTS_REQUIRED = 0x000F0000;

// Rights on the manager.
inline constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
inline constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
inline constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
inline constexpr DWORD SC_MANAGER_LOCK = 0x0008;
inline constexpr DWORD SC_MANAGER_QUERY_LOCK_STATUS = 0x0010;
inline constexpr DWORD SC_MANAGER_MODIFY_BOOT_CONFIG = 0x0020;
inline constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;

// Rights on a service.
inline constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
inline constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
inline constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
inline constexpr DWORD SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
inline constexpr DWORD SERVICE_START = 0x0010;
inline constexpr DWORD SERVICE_STOP = 0x0020;
inline constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
inline constexpr DWORD SERVICE_INTERROGATE = 0x0080;
inline constexpr DWORD SERVICE_USER_DEFINED_CONTROL = 0x0100;
inline constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

// Service types.
inline constexpr DWORD SERVICE_KERNEL_DRIVER = 0x01;
inline constexpr DWORD SERVICE_FILE_SYSTEM_DRIVER = 0x02;
inline constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
inline constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x20;

// Start types.
inline constexpr DWORD SERVICE_BOOT_START = 0;
inline constexpr DWORD SERVICE_SYSTEM_START = 1;
inline constexpr DWORD SERVICE_AUTO_START = 2;
inline constexpr DWORD SERVICE_DEMAND_START = 3;
inline constexpr DWORD SERVICE_DISABLED = 4;

// Error control.
inline constexpr DWORD SERVICE_ERROR_IGNORE = 0;
inline constexpr DWORD SERVICE_ERROR_NORMAL = 1;
inline constexpr DWORD SERVICE_ERROR_SEVERE = 2;
inline constexpr DWORD SERVICE_ERROR_CRITICAL = 3;

// Controls and what a running service accepts.
inline constexpr DWORD SERVICE_CONTROL_STOP = 1;
inline constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;
inline constexpr DWORD SERVICE_ACCEPT_STOP = 1;

// States.
inline constexpr DWORD SERVICE_STOPPED = 1;
inline constexpr DWORD SERVICE_START_PENDING = 2;
inline constexpr DWORD SERVICE_STOP_PENDING = 3;
inline constexpr DWORD SERVICE_RUNNING = 4;

// Errors the calls report through GetLastError.
inline constexpr DWORD ERROR_INVALID_NAME = 123;
inline constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
inline constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
inline constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
inline constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
inline constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
inline constexpr DWORD ERROR_DATABASE_DOES_NOT_EXIST = 1065;
inline constexpr DWORD ERROR_SERVICE_MARKED_FOR_DELETE = 1072;
inline constexpr DWORD ERROR_SERVICE_EXISTS = 1073;

namespace lumiro::platform {

// How long a started driver stays START_PENDING: not at all, it runs as soon as it is started.
inline constexpr DWORD SERVICE_DRIVER_START_DELAY_MS = 0;
// The wait hint a START_PENDING driver reports.
inline constexpr DWORD SERVICE_DRIVER_START_HINT_MS = 100;

// Test seam: how long a driver started from now on stays START_PENDING (0: it runs at once;
// INFINITE: for ever). Returns the former setting. The reported wait hint stays
// SERVICE_DRIVER_START_HINT_MS.
DWORD SetDriverStartDelayForTesting(DWORD milliseconds);

}  // namespace lumiro::platform

// Opens the database of the local machine (null or empty `machine`; `database` null or
// "ServicesActive"). Fails with ERROR_ACCESS_DENIED when the database folder cannot be made or is
// not a folder of this user's that it may write.
SC_HANDLE OpenSCManagerW(LPCWSTR machine, LPCWSTR database, DWORD desired_access);
// ERROR_SERVICE_DOES_NOT_EXIST when there is no such service.
SC_HANDLE OpenServiceW(SC_HANDLE manager, LPCWSTR name, DWORD desired_access);
// Needs SC_MANAGER_CREATE_SERVICE. Registers the service stopped. A name of up to 256 characters
// without slashes or backslashes, and a binary path, are required. Load order group, tag,
// dependencies, account and password are accepted and not kept (the tag, when asked for, is 0).
// ERROR_SERVICE_EXISTS, or ERROR_SERVICE_MARKED_FOR_DELETE, when the name is taken.
SC_HANDLE CreateServiceW(SC_HANDLE manager, LPCWSTR name, LPCWSTR display_name, DWORD desired_access,
                         DWORD service_type, DWORD start_type, DWORD error_control, LPCWSTR binary_path,
                         LPCWSTR load_order_group, LPDWORD tag_id, LPCWSTR dependencies,
                         LPCWSTR service_start_name, LPCWSTR password);
// Needs SERVICE_START; the arguments are not used by a driver. See the top of this file.
BOOL StartServiceW(SC_HANDLE service, DWORD argc, LPCWSTR* argv);
// SERVICE_CONTROL_STOP (needs SERVICE_STOP) stops the service at once; SERVICE_CONTROL_INTERROGATE
// (needs SERVICE_INTERROGATE) only reports. Fills `status` on success.
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);
// Needs DELETE; marks the service for deletion (see the top of this file).
BOOL DeleteService(SC_HANDLE service);
// Needs SERVICE_QUERY_STATUS. Fails with ERROR_SERVICE_DOES_NOT_EXIST once the service is gone.
BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);
BOOL CloseServiceHandle(SC_HANDLE handle);
