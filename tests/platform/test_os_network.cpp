// The platform pieces under the inventory: the version override, the registry store, the IP helper's buffer contracts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include <memory>

#include "platform/os/ip_helper.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"
#include "platform/os/version.h"
#include "tests/testkit/state_folder.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own state root and sysfs folder, and the version override is cleared.
class OsNetworkTest : public ::testing::Test {
protected:
    // The sys folder is the interface listing that the wireless test points LUMIRO_SYSFS_NET at.
    // The version override is cleared so that a value from the environment cannot change the
    // expected default.
    void SetUp() override {
        m_folder = std::make_unique<testkit::StateFolder>("osnet");
        m_root = m_folder->Base();
        fs::create_directories(m_root / "sys");
        ::unsetenv("LUMIRO_WINVER");
    }
    // LUMIRO_SYSFS_NET is set only by the wireless test but is cleared after every test, so it
    // never points into a released folder.
    void TearDown() override {
        ::unsetenv("LUMIRO_WINVER");
        ::unsetenv("LUMIRO_SYSFS_NET");
        m_folder.reset();
    }
    std::unique_ptr<testkit::StateFolder> m_folder;
    fs::path m_root;
};

TEST_F(OsNetworkTest, VersionIsTenUnlessTheEnvironmentSaysOtherwise) {
    // Without an override the answer is 10.0.19045. A "major.minor" value takes a build per pair,
    // so 5.1 gives 2600, and a third number sets the build, so 6.1.7000 gives 7000. Anything else
    // falls back to the default: empty, words, one number, trailing characters, a trailing dot or
    // a number too big.
    struct Case {
        const char* winver;  // nullptr: unset
        DWORD major, minor, build;
    } cases[] = {
        {nullptr, 10, 0, 19045},   {"5.1", 5, 1, 2600},     {"6.0", 6, 0, 6002}, {"6.1.7000", 6, 1, 7000},
        {"", 10, 0, 19045},        {"five", 10, 0, 19045},  {"5", 10, 0, 19045}, {"5.1x", 10, 0, 19045},
        {"5.", 10, 0, 19045},      {"99999999999.1", 10, 0, 19045},
    };
    for (const Case& c : cases) {
        // The override is set or removed before each call, so each case sees only its own value.
        if (c.winver != nullptr) ::setenv("LUMIRO_WINVER", c.winver, 1);
        else ::unsetenv("LUMIRO_WINVER");
        OSVERSIONINFOW info = {};
        // 276 is sizeof(OSVERSIONINFOW) in the Windows layout: five DWORDs and 128 wide
        // characters, 20 + 256 bytes.
        info.dwOSVersionInfoSize = 276;
        ASSERT_TRUE(GetVersionExW(&info)) << (c.winver ? c.winver : "unset");
        EXPECT_EQ(info.dwMajorVersion, c.major) << (c.winver ? c.winver : "unset");
        EXPECT_EQ(info.dwMinorVersion, c.minor) << (c.winver ? c.winver : "unset");
        EXPECT_EQ(info.dwBuildNumber, c.build) << (c.winver ? c.winver : "unset");
        EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
    }
    OSVERSIONINFOW wrong = {};
    // One byte short of that size fails with ERROR_INSUFFICIENT_BUFFER and leaves the structure
    // untouched; a null pointer fails as well.
    wrong.dwOSVersionInfoSize = 275;
    EXPECT_FALSE(GetVersionExW(&wrong));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(wrong.dwMajorVersion, 0u);
    EXPECT_FALSE(GetVersionExW(nullptr));
}

TEST_F(OsNetworkTest, RegistryKeepsValuesAcrossHandlesWithWindowsSizeRules) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // The first create makes the key, so disposition reports REG_CREATED_NEW_KEY. Full access lets
    // the values below be written through this handle.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Acme\\Tool", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    const DWORD seven = 7;
    ASSERT_EQ(RegSetValueExW(key, L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4), ERROR_SUCCESS);
    const BYTE blob[] = {1, 2, 3, 4, 5, 6};
    // A value name with dots and slashes must stay a plain value name; the existence check further
    // down shows that it created no folder.
    ASSERT_EQ(RegSetValueExW(key, L"../odd/name", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
    ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A handle closed once is no longer known, so a second close reports ERROR_INVALID_HANDLE.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

    // Names compare without regard to case; a second create opens the existing key.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"software\\ACME\\tool", 0, nullptr, 0, KEY_QUERY_VALUE, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    DWORD value = 0;
    DWORD type = 0;
    DWORD size = sizeof value;
    // "COUNT" finds the value stored as "Count", and type and size come back with the data: 4
    // bytes for the DWORD.
    EXPECT_EQ(RegQueryValueExW(key, L"COUNT", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);

    BYTE small[4] = {};
    size = sizeof small;
    // A 4-byte buffer for the 6-byte blob gives ERROR_MORE_DATA and sets size to the 6 bytes
    // needed, so a caller can retry with a large enough buffer.
    EXPECT_EQ(RegQueryValueExW(key, L"../odd/name", nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, sizeof blob);
    size = 0;
    // A null data pointer only asks for the size and type, and succeeds.
    EXPECT_EQ(RegQueryValueExW(key, L"../odd/name", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, sizeof blob);
    EXPECT_EQ(type, REG_BINARY);
    BYTE big[16] = {};
    size = sizeof big;
    EXPECT_EQ(RegQueryValueExW(key, L"../odd/name", nullptr, nullptr, big, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::memcmp(big, blob, sizeof blob), 0);
    // The odd name stayed a value of this key: nothing was written outside the store.
    EXPECT_FALSE(fs::exists(m_root / "state" / "registry" / "HKEY_LOCAL_MACHINE" / "software" / "acme" / "odd"));

    // A missing name fails with ERROR_FILE_NOT_FOUND whatever buffer is offered.
    EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, nullptr, big, &size), ERROR_FILE_NOT_FOUND);
    // A handle opened for reading only may not write.
    EXPECT_EQ(RegSetValueExW(key, L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), 4), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);

    // A failed open leaves the output handle null.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Nobody", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, nullptr);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Acme", 0, KEY_READ, &key), ERROR_SUCCESS);
    HKEY child = nullptr;
    // A subkey name is resolved relative to an opened key, here Acme, as well as relative to a
    // root key.
    EXPECT_EQ(RegOpenKeyExW(key, L"Tool", 0, KEY_READ, &child), ERROR_SUCCESS);
    RegCloseKey(child);
    RegCloseKey(key);
    // A made-up handle value is refused with ERROR_INVALID_HANDLE rather than followed.
    EXPECT_EQ(RegQueryValueExW(reinterpret_cast<HKEY>(0x4242), L"x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

// The value the system keeps for a network connection: "MediaSubType" 2 under the Connection key of
// a wireless interface, nothing for any other interface, key or value name. (How the adapter
// inventory reads it, stored values included, is tests/adapters/test_adapter_inventory.cpp.)
TEST_F(OsNetworkTest, RegistryReportsWirelessConnectionsAsMediaSubTypeTwo) {
    // The wireless subfolder marks wlan7 as wireless, while eth7 has none; the environment
    // variable points the lookup at this folder.
    fs::create_directories(m_root / "sys" / "wlan7" / "wireless");
    fs::create_directories(m_root / "sys" / "eth7");
    ::setenv("LUMIRO_SYSFS_NET", (m_root / "sys").c_str(), 1);
    const std::wstring network = L"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";
    const struct {
        std::wstring key;
        const wchar_t* value;
        // One column holds both outcomes: the value when the query succeeds, otherwise the negated
        // error. This keeps 2 and -ERROR_FILE_NOT_FOUND apart.
        LONG expected;  // the value, or minus the error
    } rows[] = {
        {network + L"wlan7\\Connection", L"MediaSubType", 2},
        {network + L"wlan7\\connection", L"mediasubtype", 2},  // names fold case, as on Windows
        {network + L"eth7\\Connection", L"MediaSubType", -static_cast<LONG>(ERROR_FILE_NOT_FOUND)},
        {network + L"nothing\\Connection", L"MediaSubType", -static_cast<LONG>(ERROR_FILE_NOT_FOUND)},
        {network + L"wlan7\\Other", L"MediaSubType", -static_cast<LONG>(ERROR_FILE_NOT_FOUND)},
        {network + L"wlan7\\Connection", L"PnpInstanceID", -static_cast<LONG>(ERROR_FILE_NOT_FOUND)},
        {L"SOFTWARE\\Network\\wlan7\\Connection", L"MediaSubType", -static_cast<LONG>(ERROR_FILE_NOT_FOUND)},
    };
    for (const auto& row : rows) {
        HKEY key = nullptr;
        // RegCreateKeyExW opens or creates each key, so even rows with unknown keys get a handle;
        // the difference shows only in the query.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, row.key.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE, nullptr, &key,
                                  nullptr),
                  ERROR_SUCCESS);
        DWORD value = 0;
        DWORD size = sizeof value;
        const LONG rc = RegQueryValueExW(key, row.value, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        RegCloseKey(key);
        // Same sign rule as the table: a success gives the value read, a failure the negated code.
        EXPECT_EQ(rc == ERROR_SUCCESS ? static_cast<LONG>(value) : -rc, row.expected)
            << lumiro::platform::WideToUtf8(row.key) << " " << lumiro::platform::WideToUtf8(row.value);
    }
}

TEST_F(OsNetworkTest, IpHelperBufferContracts) {
    // Null size pointers are rejected outright, and deleting an address is not supported at all.
    EXPECT_EQ(GetAdaptersInfo(nullptr, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetIfTable(nullptr, nullptr, FALSE), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(DeleteIPAddress(0), ERROR_NOT_SUPPORTED);

    ULONG size = 0;
    // A zero size asks for the needed size, which must hold at least the table header.
    EXPECT_EQ(GetIfTable(nullptr, &size, FALSE), ERROR_INSUFFICIENT_BUFFER);
    ASSERT_GE(size, sizeof(MIB_IFTABLE));
    std::vector<unsigned char> rows(size);
    // A separate short size keeps size intact for the real call; one byte less than asked for
    // still fails.
    ULONG short_size = size - 1;
    auto* table = reinterpret_cast<MIB_IFTABLE*>(rows.data());
    EXPECT_EQ(GetIfTable(table, &short_size, FALSE), ERROR_INSUFFICIENT_BUFFER);
    // With the sort flag TRUE the entries come back by strictly rising dwIndex, which the loop
    // checks pair by pair.
    ASSERT_EQ(GetIfTable(table, &size, TRUE), NO_ERROR);
    // Every namespace has its loopback interface; it is listed here with type 24.
    bool loopback = false;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        if (i > 0) {
            EXPECT_LT(table->table[i - 1].dwIndex, table->table[i].dwIndex);
        }
        if (table->table[i].dwType == MIB_IF_TYPE_LOOPBACK) loopback = true;
    }
    EXPECT_TRUE(loopback);

    size = 0;
    // ERROR_NO_DATA means only the loopback exists, since GetAdaptersInfo leaves it out, so the
    // test is skipped rather than failed.
    const DWORD first = GetAdaptersInfo(nullptr, &size);
    if (first == ERROR_NO_DATA) GTEST_SKIP() << "no adapter besides the loopback here";
    ASSERT_EQ(first, ERROR_BUFFER_OVERFLOW);
    std::vector<unsigned char> buffer(size);
    auto* adapters = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
    ASSERT_EQ(GetAdaptersInfo(adapters, &size), NO_ERROR);
    // The list and every address entry lie inside the one buffer; the loopback is left out.
    const auto inside = [&](const void* p) {
        // Pointers are compared against the bytes of the caller's vector, so a Next link or
        // address entry placed in other memory fails the check.
        return p >= buffer.data() && static_cast<const unsigned char*>(p) < buffer.data() + buffer.size();
    };
    for (const IP_ADAPTER_INFO* a = adapters; a != nullptr; a = a->Next) {
        ASSERT_TRUE(inside(a));
        EXPECT_NE(a->Type, MIB_IF_TYPE_LOOPBACK);
        // Every adapter listed must carry a non-empty name.
        EXPECT_NE(a->AdapterName[0], '\0');
        for (const IP_ADDR_STRING* e = &a->IpAddressList; e != nullptr; e = e->Next) ASSERT_TRUE(inside(e));
    }
}

}  // namespace
