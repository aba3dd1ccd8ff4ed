// The packet driver service: enabling the driver-loading privilege and re-registering "NPF".
#include "adapters/packet_driver.h"

#include <algorithm>
#include <atomic>
#include <string>

#include "link/link_context.h"
#include "platform/core/cursor.h"
#include "platform/core/message_queue.h"
#include "platform/core/window_pos.h"
#include "platform/os/file_ops.h"
#include "platform/os/security.h"
#include "platform/os/service_manager.h"
#include "platform/os/sync.h"

namespace {

// A service that reports no wait hint is still not polled faster than this.
constexpr DWORD RUN_POLL_MIN_MS = 10;

std::atomic<DWORD> g_runWaitLimit{PACKET_DRIVER_RUN_WAIT_LIMIT_MS};

// The installed driver's full path. Windows reports a directory that does not fit the buffer by
// the size it would need and writes nothing; the path is then unknown and no service step runs.
bool BuildDriverPath(std::wstring& path) {
    wchar_t windows_dir[PACKET_DRIVER_WINDOWS_DIR_CHARS] = {};
    const UINT length = GetWindowsDirectoryW(windows_dir, PACKET_DRIVER_WINDOWS_DIR_CHARS);
    if (length == 0 || length >= PACKET_DRIVER_WINDOWS_DIR_CHARS) return false;
    path.assign(windows_dir, length);
    path += PACKET_DRIVER_INSTALLED_SUFFIX;
    return true;
}

// Stops and deletes the registered service; false when there was none to open.
bool RemoveOldService(SC_HANDLE manager) {
    SC_HANDLE service = OpenServiceW(manager, PACKET_DRIVER_OLD_SERVICE, DELETE | SERVICE_STOP);
    if (service == nullptr) return false;
    SERVICE_STATUS status{};
    ControlService(service, SERVICE_CONTROL_STOP, &status);
    DeleteService(service);
    CloseServiceHandle(service);
    return true;
}

// Registers "NPF" afresh; false when the manager could not be opened for it. A failed creation
// (for instance a name still marked for deletion) is not a reason to skip the start: the start is
// tried on whatever "NPF" exists.
bool RegisterService() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return false;
    SC_HANDLE service = CreateServiceW(manager, PACKET_DRIVER_SERVICE, PACKET_DRIVER_DISPLAY_NAME, SERVICE_ALL_ACCESS,
                                       SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                                       PACKET_DRIVER_BINARY_PATH, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (service != nullptr) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return true;
}

// The quit form keeps the thread's windows served while it waits; the others block the thread.
void WaitFor(PacketDriverForm form, DWORD milliseconds) {
    if (form == PacketDriverForm::Quit) {
        PumpMessagesFor(milliseconds);
    } else {
        Sleep(milliseconds);
    }
}

// Polls with the service's own wait hint until it runs. The wait ends early when the service
// has stopped instead (a failed start does not come back by itself), when its status can no
// longer be read (it was deleted meanwhile), and in any case after the run-wait limit.
void WaitUntilRunning(SC_HANDLE service, PacketDriverForm form) {
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(service, &status)) return;
    const DWORD limit = g_runWaitLimit.load();
    const DWORD started = GetTickCount();
    while (status.dwCurrentState != SERVICE_RUNNING) {
        if (status.dwCurrentState == SERVICE_STOPPED) return;
        const DWORD waited = GetTickCount() - started;
        if (waited >= limit) return;
        WaitFor(form, std::min(std::max(status.dwWaitHint, RUN_POLL_MIN_MS), limit - waited));
        if (!QueryServiceStatus(service, &status)) return;
    }
}

void StartService(PacketDriverForm form) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (manager == nullptr) return;
    SC_HANDLE service = OpenServiceW(manager, PACKET_DRIVER_SERVICE, SERVICE_QUERY_STATUS | SERVICE_START);
    if (service != nullptr) {
        if (StartServiceW(service, 0, nullptr)) {
            WaitUntilRunning(service, form);
        } else {
            (void)GetLastError();  // why the driver did not start changes nothing for the wizard
        }
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

}  // namespace

bool EnableLoadDriverPrivilege() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
    LUID luid{};
    bool enabled = false;
    if (LookupPrivilegeValueW(nullptr, SE_LOAD_DRIVER_NAME, &luid)) {
        TOKEN_PRIVILEGES privileges{};
        privileges.PrivilegeCount = 1;
        privileges.Privileges[0].Luid = luid;
        privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        enabled = AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr) != FALSE;
    }
    // The privilege belongs to the process, not to this handle: closing it keeps the privilege.
    CloseHandle(token);
    return enabled;
}

PacketDriverOutcome ReinstallPacketDriver(PacketDriverForm form, HWND main_window) {
    std::wstring driver_path;
    if (!BuildDriverPath(driver_path)) return PacketDriverOutcome::NoDriverPath;

    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) {
        if (form == PacketDriverForm::Quit) CloseWindow(main_window);
        return PacketDriverOutcome::ManagerUnavailable;
    }
    const bool had_service = RemoveOldService(manager);
    CloseServiceHandle(manager);
    if (form == PacketDriverForm::SystemClose && !had_service) return PacketDriverOutcome::Done;

    if (GetFileAttributesW(driver_path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (form != PacketDriverForm::StartUp) return PacketDriverOutcome::Done;
        // A failed copy still registers the service; its start then fails on the missing file.
        CopyFileW(PACKET_DRIVER_SOURCE_FILE, driver_path.c_str(), FALSE);
    }
    if (!RegisterService() && form == PacketDriverForm::Quit) return PacketDriverOutcome::Done;
    StartService(form);
    return PacketDriverOutcome::Done;
}

namespace lumiro::net {

DWORD SetPacketDriverWaitLimitForTesting(DWORD milliseconds) {
    return g_runWaitLimit.exchange(milliseconds == 0 ? PACKET_DRIVER_RUN_WAIT_LIMIT_MS : milliseconds);
}

}  // namespace lumiro::net
