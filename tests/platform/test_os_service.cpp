// The service control manager: the database under the state root, access rights, the driver start
// that depends on the file and on raw capture, deletion that waits for the last handle, and
// records that are damaged or left behind.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <memory>
#include <thread>

#include "platform/os/raw_capture.h"
#include "platform/os/service_manager.h"
#include "tests/platform/child_process.h"
#include "tests/testkit/files.h"
#include "tests/testkit/state_folder.h"

namespace {

using testkit::WriteAll;

namespace fs = std::filesystem;

// Reports whether this process can open an AF_PACKET raw socket right now, closing it at once; the
// tests treat this as the truth about whether a driver can start.
bool CanCapture() {
    const int fd = ::socket(AF_PACKET, SOCK_RAW, 0);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Creates a service with full access, display name "Test driver" and no group, dependencies or
// account; by default a demand-start kernel driver.
SC_HANDLE CreateDriver(SC_HANDLE manager, const wchar_t* name, const wchar_t* binary,
                       DWORD type = SERVICE_KERNEL_DRIVER, DWORD start = SERVICE_DEMAND_START) {
    return CreateServiceW(manager, name, L"Test driver", SERVICE_ALL_ACCESS, type, start, SERVICE_ERROR_NORMAL, binary,
                          nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Yields the current state, or 0, which is no service state, when the query fails, such as on a
// handle without SERVICE_QUERY_STATUS.
DWORD StateOf(SC_HANDLE service) {
    SERVICE_STATUS status{};
    return QueryServiceStatus(service, &status) ? status.dwCurrentState : 0;
}

// Each test has its own state root; the driver start delay is back to normal afterwards.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets a fresh folder, so records from one test never reach another.
        m_folder = std::make_unique<testkit::StateFolder>("svc");
        m_base = m_folder->Base();
    }
    void TearDown() override {
        lumiro::platform::SetDriverStartDelayForTesting(lumiro::platform::SERVICE_DRIVER_START_DELAY_MS);
        m_folder.reset();
    }
    // State is the state root; Services under it is the database, one record file per service.
    fs::path State() const { return m_base / "state"; }
    fs::path Services() const { return State() / "services"; }
    // The default path matches the binary "system32\\drivers\\test.sys", which a start resolves
    // under drive_c/Windows.
    void InstallDriverFile(const std::string& relative = "system32/drivers/test.sys") {
        WriteAll(State() / "drive_c" / "Windows" / relative, "driver\n");
    }

    std::unique_ptr<testkit::StateFolder> m_folder;
    fs::path m_base;
};

TEST_F(ServiceTest, RegistrationIsKeptOwnerOnlyAndNamesIgnoreCase) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE created = CreateDriver(manager, L"NPF", L"system32\\drivers\\test.sys");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(StateOf(created), SERVICE_STOPPED);

    // The database folder must be exactly 0700 and each record, named by the service's lowercase
    // name, exactly 0600.
    EXPECT_EQ(fs::status(Services()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(Services() / "npf").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    SetLastError(0);
    // Names that differ only in case are the same service, so the second creation fails.
    EXPECT_EQ(CreateDriver(manager, L"npf", L"other.sys"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_EXISTS);
    SC_HANDLE opened = OpenServiceW(manager, L"nPf", SERVICE_QUERY_STATUS);
    EXPECT_NE(opened, nullptr);
    SetLastError(0);
    EXPECT_EQ(OpenServiceW(manager, L"NPF2", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);

    // Another process would see the same database: a fresh manager handle finds the service.
    SC_HANDLE second = OpenSCManagerW(nullptr, L"ServicesActive", SC_MANAGER_CONNECT);
    // A manager opened with connect rights only and the database name "ServicesActive" still opens
    // the service.
    SC_HANDLE through_second = OpenServiceW(second, L"NPF", SERVICE_QUERY_STATUS);
    EXPECT_NE(through_second, nullptr);
    EXPECT_TRUE(CloseServiceHandle(through_second));
    EXPECT_TRUE(CloseServiceHandle(opened));
    EXPECT_TRUE(CloseServiceHandle(created));
    EXPECT_TRUE(CloseServiceHandle(manager));
    EXPECT_TRUE(CloseServiceHandle(second));
    // Closing a handle twice fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(CloseServiceHandle(second));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(ServiceTest, EachCallNeedsItsAccessRight) {
    SC_HANDLE connect_only = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    ASSERT_NE(connect_only, nullptr);
    SetLastError(0);
    // Connect rights alone do not allow creating a service.
    EXPECT_EQ(CreateDriver(connect_only, L"NPF", L"x.sys"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    // SC_MANAGER_CREATE_SERVICE is enough to create; the handle is closed at once because the test
    // opens its own with narrower rights.
    CloseServiceHandle(CreateDriver(manager, L"NPF", L"x.sys"));
    // The rights the wizard opens the new service with: query and start, nothing else.
    SC_HANDLE service = OpenServiceW(manager, L"NPF", SERVICE_QUERY_STATUS | SERVICE_START);
    ASSERT_NE(service, nullptr);
    SERVICE_STATUS status{};
    SetLastError(0);
    // With only query and start, both stop and delete are denied.
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteService(service));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // And the old one's: stop and delete, no query.
    SC_HANDLE old = OpenServiceW(manager, L"npf", DELETE | SERVICE_STOP);
    // With only stop and delete, both query and start are denied.
    EXPECT_FALSE(QueryServiceStatus(old, &status));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(StartServiceW(old, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

    // Handles of the wrong kind are not handles.
    EXPECT_FALSE(StartServiceW(manager, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // A service handle passed where a manager handle is expected fails the same way.
    EXPECT_EQ(OpenServiceW(service, L"NPF", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    for (SC_HANDLE h : {old, service, manager, connect_only}) CloseServiceHandle(h);
}

TEST_F(ServiceTest, BadNamesAndParametersAreRefused) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    // A name of 257 characters is refused as too long.
    const std::wstring too_long(257, L'a');
    struct Case {
        const wchar_t* name;
        const wchar_t* binary;
        DWORD type;
        DWORD error;
    } cases[] = {
        {L"", L"x.sys", SERVICE_KERNEL_DRIVER, ERROR_INVALID_NAME},
        {L"a\\b", L"x.sys", SERVICE_KERNEL_DRIVER, ERROR_INVALID_NAME},
        {L"..", L"x.sys", SERVICE_KERNEL_DRIVER, ERROR_SUCCESS},  // an ordinary name here, never a folder
        {L"a/b", L"x.sys", SERVICE_KERNEL_DRIVER, ERROR_INVALID_NAME},
        {too_long.c_str(), L"x.sys", SERVICE_KERNEL_DRIVER, ERROR_INVALID_NAME},
        {L"ok", nullptr, SERVICE_KERNEL_DRIVER, ERROR_INVALID_PARAMETER},
        {L"ok", L"", SERVICE_KERNEL_DRIVER, ERROR_INVALID_PARAMETER},
        {L"ok", L"x.sys", 0x7, ERROR_INVALID_PARAMETER},
        {L"드라이버\n=x", L"line\nbreak%.sys", SERVICE_KERNEL_DRIVER, ERROR_SUCCESS},
    };
    // Each case clears the last error first, so success must also leave it ERROR_SUCCESS; ".." and
    // the name holding a newline, '=' and non-Latin letters, with a binary holding a newline and
    // '%', are stored and read back intact.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
        SetLastError(0);
        SC_HANDLE h = CreateDriver(manager, c.name, c.binary, c.type);
        EXPECT_EQ(h != nullptr, c.error == ERROR_SUCCESS);
        EXPECT_EQ(GetLastError(), c.error);
        if (h != nullptr) {
            EXPECT_EQ(StateOf(h), SERVICE_STOPPED);  // the record reads back
            CloseServiceHandle(h);
            // Reopening by the same name after closing shows the record can be found again.
            h = OpenServiceW(manager, c.name, SERVICE_QUERY_STATUS);
            EXPECT_NE(h, nullptr);
            CloseServiceHandle(h);
        }
    }
    // Everything the database holds is a record file (and its lock), inside the folder.
    for (const auto& entry : fs::directory_iterator(Services())) {
        // No name, not even "a/b" or "..", makes a subfolder or link in the database.
        EXPECT_TRUE(entry.is_regular_file()) << entry.path();
    }
    // ".." is stored as "%2E%2E", so the record can never name the parent folder.
    EXPECT_TRUE(fs::exists(Services() / "%2E%2E"));
    CloseServiceHandle(manager);
}

TEST_F(ServiceTest, DriverStartsPendingThenRunsAndStops) {
    // Starting needs raw capture, so without it no driver can run.
    if (!CanCapture()) GTEST_SKIP() << "raw capture is not possible here, so no driver can run";
    InstallDriverFile();
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = CreateDriver(manager, L"NPF", L"system32\\drivers\\test.sys");
    ASSERT_NE(service, nullptr);

    // With an infinite delay the driver stays in SERVICE_START_PENDING, so the pending state can
    // be observed.
    lumiro::platform::SetDriverStartDelayForTesting(INFINITE);
    ASSERT_TRUE(StartServiceW(service, 0, nullptr));
    SERVICE_STATUS status{};
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwServiceType, SERVICE_KERNEL_DRIVER);
    EXPECT_EQ(status.dwCurrentState, SERVICE_START_PENDING);
    // A pending driver reports a wait hint of 100 ms.
    EXPECT_EQ(status.dwWaitHint, 100u);
    SetLastError(0);
    // Starting again while pending counts as already running.
    EXPECT_FALSE(StartServiceW(service, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_ALREADY_RUNNING);
    // Stopping a pending driver brings it to SERVICE_STOPPED at once.
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_STOPPED);

    // A slow driver reports its wait hint until its time has come, then runs.
    lumiro::platform::SetDriverStartDelayForTesting(50);
    ASSERT_TRUE(StartServiceW(service, 0, nullptr));
    ASSERT_TRUE(QueryServiceStatus(service, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_START_PENDING);
    EXPECT_EQ(status.dwWaitHint, 100u);
    // Sleeping the 100 ms hint outlasts the 50 ms delay, so by then the state is SERVICE_RUNNING.
    std::this_thread::sleep_for(std::chrono::milliseconds(status.dwWaitHint));
    EXPECT_EQ(StateOf(service), SERVICE_RUNNING);
    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));

    // Without the seam a driver runs as soon as it is started: nothing is left to wait for.
    lumiro::platform::SetDriverStartDelayForTesting(lumiro::platform::SERVICE_DRIVER_START_DELAY_MS);
    ASSERT_TRUE(StartServiceW(service, 0, nullptr));
    // The state belongs to the database, not to the handle.
    SC_HANDLE other = OpenServiceW(manager, L"npf", SERVICE_QUERY_STATUS | SERVICE_INTERROGATE);
    ASSERT_TRUE(QueryServiceStatus(other, &status));
    EXPECT_EQ(status.dwCurrentState, SERVICE_RUNNING);
    // A running driver reports no wait hint and accepts only the stop control.
    EXPECT_EQ(status.dwWaitHint, 0u);
    EXPECT_EQ(status.dwControlsAccepted, SERVICE_ACCEPT_STOP);
    // SERVICE_INTERROGATE on this handle allows the interrogate control.
    EXPECT_TRUE(ControlService(other, SERVICE_CONTROL_INTERROGATE, &status));

    ASSERT_TRUE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(StateOf(other), SERVICE_STOPPED);
    SetLastError(0);
    // Stopping a stopped service fails with ERROR_SERVICE_NOT_ACTIVE, and an unknown control, 77,
    // with ERROR_INVALID_SERVICE_CONTROL.
    EXPECT_FALSE(ControlService(service, SERVICE_CONTROL_STOP, &status));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_NOT_ACTIVE);
    EXPECT_FALSE(ControlService(service, 77, &status));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SERVICE_CONTROL);
    for (SC_HANDLE h : {other, service, manager}) CloseServiceHandle(h);
}

TEST_F(ServiceTest, StartFindsTheBinaryFromTheSystemRootOrFails) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    struct Case {
        const wchar_t* name;
        const wchar_t* binary;
        const char* file;  // where the file is put under drive_c, or null for none
        DWORD type;
        DWORD start;
        DWORD error;        // ERROR_SUCCESS: starts (where capture is possible)
    } cases[] = {
        {L"rel", L"system32\\drivers\\a.sys", "Windows/system32/drivers/a.sys", SERVICE_KERNEL_DRIVER, 3, 0},
        {L"sysroot", L"\\SystemRoot\\system32\\b.sys", "Windows/system32/b.sys", SERVICE_KERNEL_DRIVER, 3, 0},
        {L"full", L"C:\\drivers\\c.sys", "drivers/c.sys", SERVICE_KERNEL_DRIVER, 3, 0},
        {L"nt", L"\\??\\C:\\drivers\\d.sys", "drivers/d.sys", SERVICE_KERNEL_DRIVER, 3, 0},
        {L"missing", L"system32\\drivers\\none.sys", nullptr, SERVICE_KERNEL_DRIVER, 3, ERROR_FILE_NOT_FOUND},
        {L"folder", L"system32\\drivers", "Windows/system32/drivers/x.sys", SERVICE_KERNEL_DRIVER, 3,
         ERROR_FILE_NOT_FOUND},
        {L"off", L"system32\\drivers\\a.sys", "Windows/system32/drivers/a.sys", SERVICE_KERNEL_DRIVER,
         SERVICE_DISABLED, ERROR_SERVICE_DISABLED},
        {L"program", L"C:\\prog.exe", "prog.exe", SERVICE_WIN32_OWN_PROCESS, 3, ERROR_NOT_SUPPORTED},
    };
    // A path naming a folder fails as not found, a disabled service fails with
    // ERROR_SERVICE_DISABLED, and an own-process program fails with ERROR_NOT_SUPPORTED.
    const bool can_capture = CanCapture();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
        if (c.file != nullptr) WriteAll(State() / "drive_c" / c.file, "driver\n");
        SC_HANDLE service = CreateDriver(manager, c.name, c.binary, c.type, c.start);
        ASSERT_NE(service, nullptr);
        // A case's own error is expected whether or not capture is possible, so these checks come
        // before the capture check; otherwise a start succeeds only with capture and fails with
        // ERROR_ACCESS_DENIED without it.
        const DWORD expected = c.error != ERROR_SUCCESS ? c.error : can_capture ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
        SetLastError(0);
        EXPECT_EQ(StartServiceW(service, 0, nullptr) != FALSE, expected == ERROR_SUCCESS);
        EXPECT_EQ(GetLastError(), expected);
        // The service leaves SERVICE_STOPPED exactly when the start succeeded.
        EXPECT_EQ(StateOf(service) != SERVICE_STOPPED, expected == ERROR_SUCCESS);
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
}

TEST_F(ServiceTest, DeletedServiceGoesWithItsLastHandle) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE first = CreateDriver(manager, L"NPF", L"system32\\drivers\\test.sys");
    SC_HANDLE second = OpenServiceW(manager, L"npf", SERVICE_ALL_ACCESS);
    ASSERT_NE(second, nullptr);
    // Deleting only marks the service; its record stays while any handle is open.
    ASSERT_TRUE(DeleteService(first));

    SetLastError(0);
    // While the mark holds, deleting again, creating the name and starting all fail with
    // ERROR_SERVICE_MARKED_FOR_DELETE.
    EXPECT_FALSE(DeleteService(second));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_EQ(CreateDriver(manager, L"NPF", L"x.sys"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    // The driver file is put in place so the refused start cannot be blamed on a missing file.
    InstallDriverFile();
    EXPECT_FALSE(StartServiceW(second, 0, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);

    EXPECT_TRUE(CloseServiceHandle(first));
    EXPECT_TRUE(fs::exists(Services() / "npf"));  // `second` still holds it
    EXPECT_TRUE(CloseServiceHandle(second));
    // Closing the last handle removes the record file.
    EXPECT_FALSE(fs::exists(Services() / "npf"));
    SetLastError(0);
    EXPECT_EQ(OpenServiceW(manager, L"NPF", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    // Once the record is gone, the name can be created again.
    SC_HANDLE again = CreateDriver(manager, L"NPF", L"system32\\drivers\\test.sys");
    EXPECT_NE(again, nullptr);
    CloseServiceHandle(again);
    CloseServiceHandle(manager);
}

TEST_F(ServiceTest, RunningServiceStaysMarkedUntilStopped) {
    if (!CanCapture()) GTEST_SKIP() << "raw capture is not possible here, so no driver can run";
    InstallDriverFile();
    // With no delay the driver runs as soon as it is started.
    lumiro::platform::SetDriverStartDelayForTesting(0);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    SC_HANDLE service = CreateDriver(manager, L"NPF", L"system32\\drivers\\test.sys");
    ASSERT_TRUE(StartServiceW(service, 0, nullptr));
    ASSERT_TRUE(DeleteService(service));
    CloseServiceHandle(service);
    // Even with no handle left, a running service marked for deletion keeps its record and can be
    // reopened.
    SC_HANDLE again = OpenServiceW(manager, L"NPF", SERVICE_ALL_ACCESS);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(StateOf(again), SERVICE_RUNNING);
    SERVICE_STATUS status{};
    EXPECT_TRUE(ControlService(again, SERVICE_CONTROL_STOP, &status));
    CloseServiceHandle(again);
    // Stopping and then closing the last handle finishes the deletion.
    EXPECT_EQ(OpenServiceW(manager, L"NPF", SERVICE_QUERY_STATUS), nullptr);
    CloseServiceHandle(manager);
}

// A child that marks the service for deletion and holds its handle until released.
LUMIRO_CHILD_ROLE(mark_and_hold) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    // DELETE alone is the right DeleteService needs.
    SC_HANDLE service = OpenServiceW(manager, L"NPF", DELETE);
    if (service == nullptr || !DeleteService(service)) return 1;
    lumiro::test::SignalParent();
    lumiro::test::AwaitRelease();
    return 0;  // ends without closing: the mark is left behind
}

TEST_F(ServiceTest, MarkOfAnotherProcessHoldsOnlyWhileItLives) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    CloseServiceHandle(CreateDriver(manager, L"NPF", L"system32\\drivers\\test.sys"));
    lumiro::test::Child child = lumiro::test::SpawnChildRole("mark_and_hold");
    // The test goes on only after the child reports its mark is set.
    ASSERT_TRUE(lumiro::test::AwaitChildSignal(child));
    SetLastError(0);
    // A mark held by a live process in another process blocks creating the name, just as a local
    // one does.
    EXPECT_EQ(CreateDriver(manager, L"NPF", L"x.sys"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_MARKED_FOR_DELETE);
    EXPECT_EQ(lumiro::test::FinishChild(child), 0);

    // After the child has ended with its handle still open, the next open treats the deletion as
    // finished.
    EXPECT_EQ(OpenServiceW(manager, L"NPF", SERVICE_QUERY_STATUS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    SC_HANDLE again = CreateDriver(manager, L"NPF", L"x.sys");
    EXPECT_NE(again, nullptr);
    CloseServiceHandle(again);
    CloseServiceHandle(manager);
}

TEST_F(ServiceTest, DamagedRecordsAreNoService) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    // The fields that follow name and display in a record that reads back, with an empty mark.
    const std::string good_rest =
        "type=1\nstart=3\nerror=1\nbinary=x.sys\nstate=1\nrunning_at=0\nmarked_by=\n";
    struct Case {
        const char* file;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"noname", "name=\ndisplay=d\n" + good_rest},
        {"short", "name=short\ndisplay=d\ntype=1\n"},
        {"twice", "name=twice\nname=twice\ndisplay=d\n" + good_rest},
        {"extra", "name=extra\ndisplay=d\nowner=me\n" + good_rest.substr(0, good_rest.size() - 11)},
        {"badescape", "name=bad%G1\ndisplay=d\n" + good_rest},
        {"cutescape", "name=cut\ndisplay=d%4\n" + good_rest},
        {"bigtype", "name=bigtype\ndisplay=d\ntype=99999999999999999999999\nstart=3\nerror=1\nbinary=x\nstate=1\n"
                    "running_at=0\nmarked_by=\n"},
        {"negative", "name=negative\ndisplay=d\ntype=-1\nstart=3\nerror=1\nbinary=x\nstate=1\nrunning_at=0\n"
                     "marked_by=\n"},
        {"deadmark", "name=deadmark\ndisplay=d\ntype=1\nstart=3\nerror=1\nbinary=x\nstate=1\nrunning_at=0\n"
                     "marked_by=999999999:1\n"},
        {"huge", "name=huge\ndisplay=" + std::string(100000, 'd') + "\n" + good_rest},
    };
    // "extra" drops the last 11 characters of good_rest, which are "marked_by=\n", so it has an
    // unknown owner field where the mark should be.
    for (const Case& c : cases) WriteAll(Services() / c.file, c.text);
    // A symbolic link placed among the records must not pass for a service either.
    fs::create_symlink(Services() / "empty", Services() / "link");
    // The undamaged record shows the refusals come from each damaged record itself, and opening
    // "FINE" finds the lowercase file.
    WriteAll(Services() / "fine", "name=fine\ndisplay=d\n" + good_rest);

    for (const char* name : {"empty", "noname", "short", "twice", "extra", "badescape", "cutescape", "bigtype",
                             "negative", "deadmark", "huge", "link"}) {
        SCOPED_TRACE(name);
        // The record names are ASCII, so widening each char gives the service name.
        const std::wstring wide(name, name + std::strlen(name));
        SetLastError(0);
        EXPECT_EQ(OpenServiceW(manager, wide.c_str(), SERVICE_QUERY_STATUS), nullptr);
        EXPECT_EQ(GetLastError(), ERROR_SERVICE_DOES_NOT_EXIST);
    }
    // The record whose mark is left by a holder that is no longer there is removed, not just
    // refused.
    EXPECT_FALSE(fs::exists(Services() / "deadmark"));  // a finished deletion is tidied away
    SC_HANDLE fine = OpenServiceW(manager, L"FINE", SERVICE_QUERY_STATUS);
    EXPECT_NE(fine, nullptr);
    EXPECT_EQ(StateOf(fine), SERVICE_STOPPED);
    CloseServiceHandle(fine);
    CloseServiceHandle(manager);
}

TEST_F(ServiceTest, UnderUmask000TheDatabaseLeavesAnOwnerOnlyStateFolder) {
    // With the state root removed, opening the manager must create both folders itself.
    fs::remove_all(State());
    // A umask of 0 leaves the modes wholly to the code; the old umask is restored right after the
    // open.
    const mode_t umask_was = ::umask(0);
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ::umask(umask_was);
    ASSERT_NE(manager, nullptr);
    CloseServiceHandle(manager);
    for (const fs::path& folder : {State(), Services()}) {
        struct stat st {};
        // lstat keeps a symbolic link from counting as the folder; both modes must be exactly
        // 0700.
        ASSERT_EQ(0, ::lstat(folder.c_str(), &st)) << folder;
        EXPECT_EQ(0700u, st.st_mode & 07777) << folder;
    }
}

TEST_F(ServiceTest, ManagerCannotBeOpenedOverAnUnusableStateRoot) {
    // The state root is a file.
    WriteAll(State(), "not a folder");
    SetLastError(0);
    // A state root that is a file makes opening fail with ERROR_ACCESS_DENIED.
    EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    fs::remove(State());

    // The database folder is a link to somewhere else.
    fs::create_directories(m_base / "elsewhere");
    fs::create_directories(State());
    // A database folder that is a symbolic link is refused, even though its target is an ordinary
    // folder.
    fs::create_directory_symlink(m_base / "elsewhere", Services());
    EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
    fs::remove(Services());

    // The database folder belongs to someone else; then the state root does.
    if (::geteuid() == 0) {
        fs::create_directories(Services());
        // Only root can hand the folder to another user's id; a database folder owned by someone
        // else is refused.
        ASSERT_EQ(::chown(Services().c_str(), 65534, 65534), 0);
        EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
        fs::remove_all(State());
        fs::create_directories(State());
        ASSERT_EQ(::chown(State().c_str(), 65534, 65534), 0);
        EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
        // Under a state root owned by another user, no database folder is created.
        EXPECT_FALSE(fs::exists(Services()));
    }
    fs::remove_all(State());

    // The state root is a link to a folder of ours.
    fs::create_directory_symlink(m_base / "elsewhere", State());
    EXPECT_EQ(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
    // Nothing is created through the link.
    EXPECT_FALSE(fs::exists(m_base / "elsewhere" / "services"));
    fs::remove(State());

    // Other machines and databases are not reachable.
    EXPECT_EQ(OpenSCManagerW(L"\\\\server", nullptr, SC_MANAGER_ALL_ACCESS), nullptr);
    // The ServicesFailed database fails with ERROR_DATABASE_DOES_NOT_EXIST.
    EXPECT_EQ(OpenSCManagerW(nullptr, L"ServicesFailed", SC_MANAGER_ALL_ACCESS), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_DATABASE_DOES_NOT_EXIST);
}

// As an unprivileged user: the driver file is there, but raw capture cannot be opened.
LUMIRO_CHILD_ROLE(start_unprivileged) {
    if (!lumiro::test::DropToNobody()) return 10;
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager == nullptr) return 11;
    SC_HANDLE service = CreateDriver(manager, L"NPF", L"system32\\drivers\\test.sys");
    if (service == nullptr) return 12;
    // The driver file is there, so the start can fail only on the missing capture right, with
    // ERROR_ACCESS_DENIED, leaving the service stopped.
    if (StartServiceW(service, 0, nullptr)) return 13;
    if (GetLastError() != ERROR_ACCESS_DENIED) return 14;
    return StateOf(service) == SERVICE_STOPPED ? 0 : 15;
}

TEST_F(ServiceTest, WithoutCaptureRightsTheDriverDoesNotStart) {
    if (::geteuid() != 0) {
        // A user without root cannot give up a capture right it holds, so the test runs only when
        // this user cannot capture anyway.
        if (CanCapture()) GTEST_SKIP() << "this user may capture, and cannot drop the right for the test";
        InstallDriverFile();
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        SC_HANDLE service = CreateDriver(manager, L"NPF", L"system32\\drivers\\test.sys");
        EXPECT_FALSE(StartServiceW(service, 0, nullptr));
        EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
        CloseServiceHandle(service);
        CloseServiceHandle(manager);
        return;
    }
    InstallDriverFile();
    // The base must be traversable by nobody, so the child can reach the state root.
    ASSERT_EQ(::chmod(m_base.c_str(), 0755), 0);
    for (const auto& entry : fs::recursive_directory_iterator(State())) {
        // Everything under the state root is handed to nobody, since a database owned by another
        // user is refused; lchown changes links without following them.
        ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
    }
    // The recursive walk does not include the state root itself, so it is handed over separately.
    ASSERT_EQ(::chown(State().c_str(), 65534, 65534), 0);
    EXPECT_EQ(lumiro::test::RunChildRole("start_unprivileged"), 0);
}

// The quick right check answers as a packet socket would, with and without the right.
LUMIRO_CHILD_ROLE(raw_capture_unprivileged) {
    if (!lumiro::test::DropToNobody()) return 10;
    // 11 means nobody can still capture, so the test's premise fails; 12 means the check disagrees
    // with the socket.
    if (CanCapture()) return 11;
    return lumiro::platform::MayOpenRawCapture() ? 12 : 0;
}

TEST(RawCaptureTest, TheRightCheckAgreesWithAPacketSocket) {
    // For this process the quick check must give the same answer as actually opening a packet
    // socket.
    EXPECT_EQ(lumiro::platform::MayOpenRawCapture(), CanCapture());
    if (::geteuid() != 0) GTEST_SKIP() << "only root can drop the right for a child";
    EXPECT_EQ(lumiro::test::RunChildRole("raw_capture_unprivileged"), 0);
}

}  // namespace
