// Adapter inventory pieces that need no lab: name matching, the version test, the media subtype lookup.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "adapters/adapter_inventory.h"
#include "platform/os/registry.h"
#include "tests/testkit/state_folder.h"

namespace {

namespace fs = std::filesystem;

// Plain names must match exactly; a name that merely contains, starts or ends with the other is
// rejected. A braced adapter name also matches an NPF device path that ends in it right after an
// underscore. Empty and null names never match.
TEST(AdapterInventoryTest, CaptureDeviceMatchesOnlyTheWholeAdapterName) {
    struct Case {
        const char* device;
        const char* adapter;
        bool match;
    } cases[] = {
        {"eth1", "eth1", true},
        {"eth10", "eth1", false},  // a substring search would pair these
        {"eth1", "eth10", false},
        {"veth0", "eth0", false},
        {"eth0", "veth0", false},
        {"br_eth0", "eth0", false},
        {"\\Device\\NPF_{4F1C-77A0}", "{4F1C-77A0}", true},
        {"\\Device\\NPF_Other_{4F1C-77A0}", "{4F1C-77A0}", true},
        {"\\Device\\NPF_{4F1C-77A0}x", "{4F1C-77A0}", false},
        {"\\Device\\NPF_X{4F1C-77A0}", "{4F1C-77A0}", false},
        {"{4F1C-77A0}", "{4F1C-77A0}", true},
        {"any", "", false},
        {"", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CaptureDeviceMatchesAdapter(c.device, c.adapter), c.match) << c.device << " / " << c.adapter;
    EXPECT_FALSE(CaptureDeviceMatchesAdapter(nullptr, "eth0"));
    EXPECT_FALSE(CaptureDeviceMatchesAdapter("eth0", nullptr));
}

// LUMIRO_WINVER sets the reported version; a major version of 6 or more counts. "10.0" checks that
// versions compare as numbers, not as text. With the variable unset, the result is true.
TEST(AdapterInventoryTest, VistaOrLaterFollowsTheMajorVersion) {
    struct Case {
        const char* winver;
        bool later;
    } cases[] = {{"5.0", false}, {"5.1", false}, {"5.2", false}, {"6.0", true}, {"6.1", true}, {"10.0", true}};
    for (const Case& c : cases) {
        ::setenv("LUMIRO_WINVER", c.winver, 1);
        EXPECT_EQ(IsVistaOrLater(), c.later) << c.winver;
    }
    ::unsetenv("LUMIRO_WINVER");
    EXPECT_TRUE(IsVistaOrLater());
}

// The state folder isolates the registry store, and LUMIRO_SYSFS_NET points the lookup at a fake
// sysfs tree, where a wireless subfolder gives 2 and its absence gives 0.
TEST(AdapterInventoryTest, MediaSubTypeComesFromTheConnectionKey) {
    const testkit::StateFolder folder("media");
    const fs::path root = folder.Base();
    fs::create_directories(root / "sys" / "wlan3" / "wireless");
    fs::create_directories(root / "sys" / "eth3");
    ::setenv("LUMIRO_SYSFS_NET", (root / "sys").c_str(), 1);

    EXPECT_EQ(QueryMediaSubType("wlan3"), 2u);
    EXPECT_EQ(QueryMediaSubType("eth3"), 0u);
    // The lookup creates the connection key when it is missing.
    EXPECT_TRUE(fs::is_directory(root / "state" / "registry" / "HKEY_LOCAL_MACHINE" / "system" / "currentcontrolset" /
                                 "control" / "network" / "{4d36e972-e325-11ce-bfc1-08002be10318}" / "eth3" / "connection"));

    // A value kept in the store is read as it is; one too large for 4 bytes reads as 0.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                              L"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\eth3\\Connection",
                              0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD wireless = 2;
    RegSetValueExW(key, L"MediaSubType", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&wireless), sizeof wireless);
    // A stored DWORD wins over sysfs: eth3 has no wireless folder, yet now reads 2.
    EXPECT_EQ(QueryMediaSubType("eth3"), 2u);
    const BYTE eight[8] = {2, 0, 0, 0, 0, 0, 0, 0};
    RegSetValueExW(key, L"MediaSubType", 0, REG_BINARY, eight, sizeof eight);
    EXPECT_EQ(QueryMediaSubType("eth3"), 0u);
    RegCloseKey(key);
    EXPECT_EQ(QueryMediaSubType(""), 0u);
    EXPECT_EQ(QueryMediaSubType(nullptr), 0u);

    ::unsetenv("LUMIRO_SYSFS_NET");
}

}  // namespace
