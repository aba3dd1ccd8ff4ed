// Process tokens and privileges: which privileges the process holds follows its capabilities, the
// enabled set is the process's, and the buffer contract of the previous state.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/os/security.h"
#include "tests/platform/child_process.h"

namespace {

// Returns the privilege's LUID on the local system; an unknown name records a failed expectation
// and yields a zero LUID.
LUID Lookup(const wchar_t* name) {
    LUID luid{};
    EXPECT_TRUE(LookupPrivilegeValueW(nullptr, name, &luid)) << "no privilege value";
    return luid;
}

// Builds a request of exactly one entry, which fits the declared one-element Privileges array
// without extra room.
TOKEN_PRIVILEGES One(LUID luid, DWORD attributes) {
    TOKEN_PRIVILEGES privileges{};
    privileges.PrivilegeCount = 1;
    privileges.Privileges[0] = {luid, attributes};
    return privileges;
}

TEST(SecurityTest, PrivilegeNamesLookUpWithoutRegardToCase) {
    struct Case {
        const wchar_t* system;
        const wchar_t* name;
        DWORD value;  // 0: the lookup fails
        DWORD error;
    } cases[] = {
        {nullptr, L"SeLoadDriverPrivilege", 10, 0},
        {L"", L"seloaddriverprivilege", 10, 0},
        {nullptr, L"SeDebugPrivilege", 20, 0},
        {nullptr, L"SeLoadDriverPrivilegeX", 0, ERROR_NO_SUCH_PRIVILEGE},
        {nullptr, L"", 0, ERROR_NO_SUCH_PRIVILEGE},
        {L"\\\\server", L"SeLoadDriverPrivilege", 0, ERROR_NOT_SUPPORTED},
    };
    // Each case pre-fills the LUID with 99,99 and clears the last error, so a stale value or error
    // cannot pass for a result.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
        LUID luid{99, 99};
        SetLastError(0);
        // Success must match a nonzero expected value: the lowercase name with an empty system
        // name still yields 10, an empty system name counting as the local one, while a remote
        // system fails with ERROR_NOT_SUPPORTED.
        EXPECT_EQ(LookupPrivilegeValueW(c.system, c.name, &luid) != FALSE, c.value != 0);
        if (c.value != 0) {
            EXPECT_EQ(luid.LowPart, c.value);
            EXPECT_EQ(luid.HighPart, 0);
        } else {
            EXPECT_EQ(GetLastError(), c.error);
        }
    }
}

TEST(SecurityTest, TokenNeedsTheRightsItIsUsedWith) {
    HANDLE query_only = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &query_only));
    const TOKEN_PRIVILEGES change_notify = One(Lookup(L"SeChangeNotifyPrivilege"), SE_PRIVILEGE_ENABLED);
    SetLastError(0);
    // A token opened for TOKEN_QUERY only lacks TOKEN_ADJUST_PRIVILEGES, so the adjustment is
    // denied.
    EXPECT_FALSE(AdjustTokenPrivileges(query_only, FALSE, &change_notify, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(CloseHandle(query_only));
    // Once closed, the same value is no longer a handle, and the error changes to
    // ERROR_INVALID_HANDLE.
    EXPECT_FALSE(AdjustTokenPrivileges(query_only, FALSE, &change_notify, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    HANDLE token = nullptr;
    // An arbitrary value is not a process handle; the output stays null.
    EXPECT_FALSE(OpenProcessToken(reinterpret_cast<HANDLE>(0x1234), TOKEN_QUERY, &token));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(token, nullptr);

    // More entries than there are privileges is a caller's mistake, not something to read.
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
    TOKEN_PRIVILEGES too_many = change_notify;
    // The structure holds one entry but claims 100000; the call must refuse it with
    // ERROR_INVALID_PARAMETER.
    too_many.PrivilegeCount = 100000;
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &too_many, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // LUID 9999 names no known privilege.
    const TOKEN_PRIVILEGES unknown = One(LUID{9999, 0}, SE_PRIVILEGE_ENABLED);
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, &unknown, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NO_SUCH_PRIVILEGE);
    CloseHandle(token);
}

TEST(SecurityTest, LoadDriverPrivilegeFollowsTheCaptureRight) {
    // Whether the process holds CAPABILITY_NET_RAW decides every expectation below.
    const bool may_capture = lumiro::platform::HasEffectiveCapability(lumiro::platform::CAPABILITY_NET_RAW);
    const LUID load_driver = Lookup(SE_LOAD_DRIVER_NAME);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    const TOKEN_PRIVILEGES enable = One(load_driver, SE_PRIVILEGE_ENABLED);
    SetLastError(0);
    // Here enabling fails outright, returning FALSE with ERROR_NOT_ALL_ASSIGNED, when the
    // capability is missing; on success the last error is ERROR_SUCCESS.
    EXPECT_EQ(AdjustTokenPrivileges(token, FALSE, &enable, 0, nullptr, nullptr) != FALSE, may_capture);
    EXPECT_EQ(GetLastError(), may_capture ? ERROR_SUCCESS : ERROR_NOT_ALL_ASSIGNED);
    EXPECT_EQ(lumiro::platform::IsPrivilegeEnabled(load_driver), may_capture);
    // The privilege is the process's: closing the handle keeps it, and a new handle may take it away.
    CloseHandle(token);
    EXPECT_EQ(lumiro::platform::IsPrivilegeEnabled(load_driver), may_capture);
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token));
    // Disabling all through a second handle turns off what the first handle enabled, since the
    // enabled set belongs to the process.
    EXPECT_TRUE(AdjustTokenPrivileges(token, TRUE, nullptr, 0, nullptr, nullptr));
    EXPECT_FALSE(lumiro::platform::IsPrivilegeEnabled(load_driver));
    CloseHandle(token);
}

TEST(SecurityTest, PreviousStateReportsWhatChangedOrAsksForRoom) {
    // Enabling SeDebugPrivilege and SeBackupPrivilege needs root.
    if (::geteuid() != 0) GTEST_SKIP() << "needs privileges this user does not hold";
    const LUID debug = Lookup(L"SeDebugPrivilege");
    const LUID backup = Lookup(L"SeBackupPrivilege");
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token));
    // Starting with everything disabled makes the previous state report attributes 0.
    ASSERT_TRUE(AdjustTokenPrivileges(token, TRUE, nullptr, 0, nullptr, nullptr));

    // Two entries: the second one lies past the declared array.
    std::vector<std::byte> request(offsetof(TOKEN_PRIVILEGES, Privileges) + 2 * sizeof(LUID_AND_ATTRIBUTES));
    // The buffer holds the header plus two entries, one more than TOKEN_PRIVILEGES declares.
    auto* two = reinterpret_cast<TOKEN_PRIVILEGES*>(request.data());
    two->PrivilegeCount = 2;
    const LUID_AND_ATTRIBUTES entries[2] = {{debug, SE_PRIVILEGE_ENABLED}, {backup, SE_PRIVILEGE_ENABLED}};
    // The entries are copied in with memcpy, because writing Privileges[1] would index past the
    // declared array.
    std::memcpy(request.data() + offsetof(TOKEN_PRIVILEGES, Privileges), entries, sizeof entries);

    TOKEN_PRIVILEGES small{};
    DWORD needed = 0;
    SetLastError(0);
    // The buffer given holds one entry, so the call fails with ERROR_INSUFFICIENT_BUFFER, reports
    // in needed the full two-entry size, equal to request.size(), and changes nothing.
    EXPECT_FALSE(AdjustTokenPrivileges(token, FALSE, two, sizeof small, &small, &needed));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(needed, request.size());
    EXPECT_FALSE(lumiro::platform::IsPrivilegeEnabled(debug));  // nothing changed

    std::vector<std::byte> previous(needed);
    auto* before = reinterpret_cast<TOKEN_PRIVILEGES*>(previous.data());
    // With exactly the size asked for, the same request succeeds and fills in the previous state
    // of both entries.
    ASSERT_TRUE(AdjustTokenPrivileges(token, FALSE, two, needed, before, &needed));
    EXPECT_EQ(before->PrivilegeCount, 2u);
    LUID_AND_ATTRIBUTES old[2];
    // The second entry is read with memcpy for the same reason it was written that way.
    std::memcpy(old, previous.data() + offsetof(TOKEN_PRIVILEGES, Privileges), sizeof old);
    EXPECT_EQ(old[1].Luid.LowPart, backup.LowPart);
    EXPECT_EQ(old[1].Attributes, 0u);  // it was disabled
    EXPECT_TRUE(lumiro::platform::IsPrivilegeEnabled(debug));
    EXPECT_TRUE(lumiro::platform::IsPrivilegeEnabled(backup));
    // Everything is disabled again so the process leaves the test as it began.
    AdjustTokenPrivileges(token, TRUE, nullptr, 0, nullptr, nullptr);
    CloseHandle(token);
}

// As "nobody": the token opens and the name looks up, but the privilege is not held.
LUMIRO_CHILD_ROLE(load_driver_unprivileged) {
    // Each failing step returns its own code from 10 to 15, so the parent's exit status tells
    // which step broke; 0 means all held.
    if (!lumiro::test::DropToNobody()) return 10;
    HANDLE token = nullptr;
    LUID luid{};
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return 11;
    if (!LookupPrivilegeValueW(nullptr, SE_LOAD_DRIVER_NAME, &luid)) return 12;
    const TOKEN_PRIVILEGES enable = One(luid, SE_PRIVILEGE_ENABLED);
    // As nobody, enabling must fail with ERROR_NOT_ALL_ASSIGNED and leave the privilege disabled.
    if (AdjustTokenPrivileges(token, FALSE, &enable, 0, nullptr, nullptr)) return 13;
    if (GetLastError() != ERROR_NOT_ALL_ASSIGNED) return 14;
    return lumiro::platform::IsPrivilegeEnabled(luid) ? 15 : 0;
}

TEST(SecurityTest, UnprivilegedProcessCannotEnableDriverLoading) {
    if (::geteuid() != 0) GTEST_SKIP() << "LoadDriverPrivilegeFollowsTheCaptureRight covers this user";
    // The child must end with the role's success code 0.
    EXPECT_EQ(lumiro::test::RunChildRole("load_driver_unprivileged"), 0);
}

}  // namespace
