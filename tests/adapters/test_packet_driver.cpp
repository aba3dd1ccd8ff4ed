// The packet driver service: the three forms of the reinstall over a private service database, what
// each does without a service, without the driver file or without a manager, the bounded wait for
// the running state, and the driver-loading privilege.
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "adapters/packet_driver.h"
#include "platform/core/cursor.h"
#include "platform/core/message_queue.h"
#include "platform/core/messages.h"
#include "platform/core/window.h"
#include "platform/core/window_pos.h"
#include "platform/os/security.h"
#include "platform/os/service_manager.h"
#include "tests/platform/child_process.h"
#include "tests/testkit/state_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr char SHIPPED_DRIVER[] = "shipped driver\n";

bool CanCapture() {
    const int fd = ::socket(AF_PACKET, SOCK_RAW, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const fs::path& path, const std::string& text) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The state of the service "NPF", 0 when it is not registered.
DWORD ServiceState() {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (manager == nullptr) return 0;
    SC_HANDLE service = OpenServiceW(manager, L"NPF", SERVICE_QUERY_STATUS);
    SERVICE_STATUS status{};
    const bool known = service != nullptr && QueryServiceStatus(service, &status);
    if (service != nullptr) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return known ? status.dwCurrentState : 0;
}

// Registers "npf" (lower case, as the old service is deleted by) with a display name of its own.
void RegisterOldService(const wchar_t* display_name) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = CreateServiceW(manager, L"npf", display_name, SERVICE_ALL_ACCESS, SERVICE_KERNEL_DRIVER,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, L"system32\\drivers\\old.sys",
                                       nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(service, nullptr);
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
}

// A window that counts the test message it is sent and can run one action on it.
constexpr UINT WM_TEST_PING = WM_USER + 77;
int g_pings = 0;
void (*g_onPing)() = nullptr;

LRESULT CALLBACK PingProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_TEST_PING) {
        ++g_pings;
        if (g_onPing != nullptr) g_onPing();
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

HWND CreateMainWindow() {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = PingProc;
        wc.lpszClassName = L"LumiroPacketDriverTest";
        return RegisterClassW(&wc) != 0;
    }();
    if (!registered) return nullptr;
    return CreateWindowExW(0, L"LumiroPacketDriverTest", L"main", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100, nullptr,
                           nullptr, nullptr, nullptr);
}

// Each test runs over its own state root, from a current folder of its own, and leaves the
// waiting seams and the cursor as it found them.
class PacketDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::make_unique<testkit::StateFolder>("npf");
        m_base = m_folder->Base();
        fs::create_directories(m_base / "cwd");
        m_formerCwd = fs::current_path();
        fs::current_path(m_base / "cwd");
        g_pings = 0;
        g_onPing = nullptr;
        SetCursor(nullptr);
    }
    void TearDown() override {
        lumiro::net::SetPacketDriverWaitLimitForTesting(0);
        lumiro::platform::SetDriverStartDelayForTesting(lumiro::platform::SERVICE_DRIVER_START_DELAY_MS);
        fs::current_path(m_formerCwd);
        m_folder.reset();
    }
    fs::path State() const { return m_base / "state"; }
    fs::path Installed() const { return State() / "drive_c" / "Windows" / "system32" / "drivers" / "qrv-npf.sys"; }
    void Ship(const std::string& text = SHIPPED_DRIVER) { WriteAll(m_base / "cwd" / "qrv-npf.sys", text); }
    // What a started driver reaches on this machine.
    static DWORD StartedState() { return CanCapture() ? SERVICE_RUNNING : SERVICE_STOPPED; }

    std::unique_ptr<testkit::StateFolder> m_folder;
    fs::path m_base;
    fs::path m_formerCwd;
};

TEST_F(PacketDriverTest, FirstRunInstallsAndStartsSecondRunRegistersAfresh) {
    Ship();
    EXPECT_EQ(ReinstallPacketDriver(PacketDriverForm::StartUp, nullptr), PacketDriverOutcome::Done);
    EXPECT_EQ(ReadAll(Installed()), SHIPPED_DRIVER);
    EXPECT_EQ(ServiceState(), StartedState());
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));
    const std::string record = ReadAll(State() / "services" / "npf");
    EXPECT_NE(record.find("name=NPF\n"), std::string::npos) << record;
    EXPECT_NE(record.find("display=Netgroup Packet Filter\n"), std::string::npos) << record;
    EXPECT_NE(record.find("binary=system32\\drivers\\qrv-npf.sys\n"), std::string::npos) << record;
    EXPECT_NE(record.find("type=1\nstart=3\nerror=1\n"), std::string::npos) << record;

    // The second run finds the file (and never replaces it) and registers the service anew, even
    // over a registration that is not its own.
    Ship("a newer driver\n");
    fs::remove(State() / "services" / "npf");
    RegisterOldService(L"Somebody else's filter");
    EXPECT_EQ(ReinstallPacketDriver(PacketDriverForm::StartUp, nullptr), PacketDriverOutcome::Done);
    EXPECT_EQ(ReadAll(Installed()), SHIPPED_DRIVER);
    EXPECT_NE(ReadAll(State() / "services" / "npf").find("display=Netgroup Packet Filter\n"), std::string::npos);
    EXPECT_EQ(ServiceState(), StartedState());
}

// What each form leaves, from a given service and driver file.
TEST_F(PacketDriverTest, EachFormReregistersOnlyWhatItShould) {
    struct Case {
        const char* what;
        PacketDriverForm form;
        bool service_before;
        bool shipped;    // "qrv-npf.sys" in the current folder
        bool installed;  // the file in the system driver folder
        bool service_after;
        bool started;    // a start was made (it runs where capture is possible)
    } cases[] = {
        {"start-up, nothing anywhere", PacketDriverForm::StartUp, false, false, false, true, false},
        {"start-up, old service, no file", PacketDriverForm::StartUp, true, false, false, true, false},
        {"system close, service and file", PacketDriverForm::SystemClose, true, false, true, true, true},
        {"system close, file but no service", PacketDriverForm::SystemClose, false, false, true, false, false},
        {"system close, installed file removed", PacketDriverForm::SystemClose, true, true, false, false, false},
        {"quit, service and file", PacketDriverForm::Quit, true, false, true, true, true},
        {"quit, file but no service", PacketDriverForm::Quit, false, false, true, true, true},
        {"quit, installed file removed", PacketDriverForm::Quit, true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(State());
        fs::remove(m_base / "cwd" / "qrv-npf.sys");
        if (c.service_before) RegisterOldService(L"Old filter");
        if (c.shipped) Ship();
        if (c.installed) WriteAll(Installed(), SHIPPED_DRIVER);

        EXPECT_EQ(ReinstallPacketDriver(c.form, nullptr), PacketDriverOutcome::Done);
        const DWORD state = ServiceState();
        EXPECT_EQ(state != 0, c.service_after);
        if (c.service_after) {
            EXPECT_EQ(state, c.started ? StartedState() : SERVICE_STOPPED);
        }
        // Only the start-up form installs the file; the others never copy it in.
        EXPECT_EQ(fs::exists(Installed()), c.installed);
    }
}

TEST_F(PacketDriverTest, WithoutAManagerNoServiceStepRunsAndQuitMinimisesTheWindow) {
    WriteAll(State(), "the state root is a file");
    Ship();
    struct Case {
        PacketDriverForm form;
        bool minimised;
    } cases[] = {
        {PacketDriverForm::StartUp, false},
        {PacketDriverForm::SystemClose, false},
        {PacketDriverForm::Quit, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.form));
        HWND main_window = CreateMainWindow();
        ASSERT_NE(main_window, nullptr);
        EXPECT_EQ(ReinstallPacketDriver(c.form, main_window), PacketDriverOutcome::ManagerUnavailable);
        EXPECT_EQ(IsIconic(main_window) != FALSE, c.minimised);
        EXPECT_TRUE(IsWindow(main_window));  // destroying it is the caller's step
        DestroyWindow(main_window);
    }
    EXPECT_TRUE(fs::is_regular_file(State()));
}

TEST_F(PacketDriverTest, TheWaitForTheRunningStateIsBounded) {
    if (!CanCapture()) GTEST_SKIP() << "raw capture is not possible here, so no driver starts";
    Ship();
    HWND main_window = CreateMainWindow();
    ASSERT_NE(main_window, nullptr);
    lumiro::platform::SetDriverStartDelayForTesting(INFINITE);  // a driver that never comes up
    lumiro::net::SetPacketDriverWaitLimitForTesting(300);

    // The start-up form blocks the thread: the message waits in the queue.
    PostMessageW(main_window, WM_TEST_PING, 0, 0);
    EXPECT_EQ(ReinstallPacketDriver(PacketDriverForm::StartUp, main_window), PacketDriverOutcome::Done);
    EXPECT_EQ(ServiceState(), SERVICE_START_PENDING);
    EXPECT_EQ(g_pings, 0);
    EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, IDC_ARROW));

    // The quit form serves the thread's windows while it waits.
    EXPECT_EQ(ReinstallPacketDriver(PacketDriverForm::Quit, main_window), PacketDriverOutcome::Done);
    EXPECT_EQ(ServiceState(), SERVICE_START_PENDING);
    EXPECT_EQ(g_pings, 1);
    EXPECT_FALSE(IsIconic(main_window));
    DestroyWindow(main_window);
}

TEST_F(PacketDriverTest, ASlowDriverIsWaitedForWithItsWaitHint) {
    if (!CanCapture()) GTEST_SKIP() << "raw capture is not possible here, so no driver starts";
    Ship();
    lumiro::platform::SetDriverStartDelayForTesting(50);  // pending, with a 100 ms wait hint
    EXPECT_EQ(ReinstallPacketDriver(PacketDriverForm::StartUp, nullptr), PacketDriverOutcome::Done);
    EXPECT_EQ(ServiceState(), SERVICE_RUNNING);
}

TEST_F(PacketDriverTest, TheWaitEndsWhenTheServiceStopsInstead) {
    if (!CanCapture()) GTEST_SKIP() << "raw capture is not possible here, so no driver starts";
    WriteAll(Installed(), SHIPPED_DRIVER);  // the quit form starts only an installed driver
    HWND main_window = CreateMainWindow();
    lumiro::platform::SetDriverStartDelayForTesting(INFINITE);
    // A limit far above what the early end takes, and low enough that a wait which runs it out
    // fails here in seconds (not at the test's time-out, with no word of why).
    constexpr int LIMIT_MS = 5000;
    lumiro::net::SetPacketDriverWaitLimitForTesting(LIMIT_MS);
    g_onPing = [] {
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
        SC_HANDLE service = OpenServiceW(manager, L"NPF", SERVICE_STOP);
        SERVICE_STATUS status{};
        ControlService(service, SERVICE_CONTROL_STOP, &status);
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
    };
    PostMessageW(main_window, WM_TEST_PING, 0, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(ReinstallPacketDriver(PacketDriverForm::Quit, main_window), PacketDriverOutcome::Done);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LT(waited.count(), LIMIT_MS) << "the wait ran out its limit instead of ending with the service";
    EXPECT_EQ(g_pings, 1);
    EXPECT_EQ(ServiceState(), SERVICE_STOPPED);
    DestroyWindow(main_window);
}

TEST_F(PacketDriverTest, LoadDriverPrivilegeIsEnabledWhereCaptureIsAllowed) {
    // Whether this process may capture, found by trying (not by asking the capability call the
    // privilege is built on); the unprivileged side is the child role below.
    const bool may_capture = CanCapture();
    LUID load_driver{};
    ASSERT_TRUE(LookupPrivilegeValueW(nullptr, SE_LOAD_DRIVER_NAME, &load_driver));
    EXPECT_EQ(EnableLoadDriverPrivilege(), may_capture);
    EXPECT_EQ(lumiro::platform::IsPrivilegeEnabled(load_driver), may_capture);
}

// The wizard's start-up steps as an unprivileged user: the privilege is refused, the service is
// registered, the driver does not start, and nothing else goes wrong.
LUMIRO_CHILD_ROLE(start_up_unprivileged) {
    if (!lumiro::test::DropToNobody()) return 10;
    if (EnableLoadDriverPrivilege()) return 11;
    if (ReinstallPacketDriver(PacketDriverForm::StartUp, nullptr) != PacketDriverOutcome::Done) return 12;
    return ServiceState() == SERVICE_STOPPED ? 0 : 13;
}

TEST_F(PacketDriverTest, UnprivilegedStartUpRegistersButDoesNotStart) {
    if (::geteuid() != 0) {
        if (CanCapture()) GTEST_SKIP() << "this user may capture, and cannot drop the right for the test";
        Ship();
        EXPECT_FALSE(EnableLoadDriverPrivilege());
        EXPECT_EQ(ReinstallPacketDriver(PacketDriverForm::StartUp, nullptr), PacketDriverOutcome::Done);
        EXPECT_EQ(ServiceState(), SERVICE_STOPPED);
        return;
    }
    Ship();
    fs::create_directories(State());
    ASSERT_EQ(::chown(State().c_str(), 65534, 65534), 0);
    EXPECT_EQ(lumiro::test::RunChildRole("start_up_unprivileged"), 0);
    EXPECT_EQ(ReadAll(Installed()), SHIPPED_DRIVER);
}

}  // namespace
