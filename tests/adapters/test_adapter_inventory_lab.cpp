// The adapter table built from real interfaces inside a lab namespace, with veth pairs made by the test.
#include <gtest/gtest.h>
#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "adapters/adapter_inventory.h"
#include "platform/os/ip_helper.h"
#include "tests/labkit/lab.h"
#include "tests/testkit/state_folder.h"

namespace {

namespace fs = std::filesystem;
using namespace lumiro::labkit;

// Interfaces beside the lab's pc0, all inside the test's own pc namespace:
//   eth1  <-> eth10   both up; eth1 has two addresses, eth10 none (names that nest)
//   eth0  <-> veth0   both up; eth0 has one address (names that nest the other way)
//   dn0   <-> dn1     dn0 up but its peer down, so not operational; dn1 down
const char* const SETUP =
    "set -e\n"
    "ip link add eth1 type veth peer name eth10\n"
    "ip link add eth0 type veth peer name veth0\n"
    "ip link add dn0 type veth peer name dn1\n"
    "for i in eth1 eth10 eth0 veth0 dn0; do ip link set $i up; done\n"
    "ip addr add 10.1.0.2/24 dev eth1\n"
    "ip addr add 10.1.1.2/24 dev eth1\n"
    "ip addr add 10.2.0.2/24 dev eth0\n";

// Waits until the kernel reports the veth ends up (carrier comes a moment after "link set up").
void WaitUntilUp(const std::vector<std::string>& names) {
    for (int i = 0; i < 200; ++i) {
        bool all = true;
        for (const std::string& n : names) {
            if (!fs::exists("/sys/class/net/" + n + "/operstate")) all = false;
            else if (std::system(("grep -qx up /sys/class/net/" + n + "/operstate").c_str()) != 0) all = false;
        }
        if (all) return;
        ::usleep(10000);
    }
}

std::map<std::string, const AdapterRecord*> ByName(const AdapterTable& table) {
    std::map<std::string, const AdapterRecord*> named;
    for (const AdapterRecord& r : table) named[r.adapter_name] = &r;
    return named;
}

std::vector<std::string> Addresses(const AdapterRecord& r) {
    std::vector<std::string> out;
    for (const AdapterAddress& a : r.addresses) {
        EXPECT_EQ(a.zero, 0);
        out.push_back(a.address);
    }
    return out;
}

// A sysfs folder of our own that shows the real interfaces, with eth1 marked wireless.
fs::path FakeSysfsWithWirelessEth1() {
    const fs::path root = fs::temp_directory_path() / ("lumiro-sysfs-" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const fs::directory_entry& e : fs::directory_iterator("/sys/class/net")) {
        const fs::path dir = root / e.path().filename();
        fs::create_directories(dir);
        for (const char* file : {"operstate", "mtu", "speed"}) fs::create_symlink(e.path() / file, dir / file);
    }
    fs::create_directories(root / "eth1" / "wireless");
    return root;
}

class AdapterInventoryLab : public ::testing::Test {
protected:
    void TearDown() override {
        ::unsetenv("LUMIRO_WINVER");
        ::unsetenv("LUMIRO_SYSFS_NET");
        ::unsetenv("LUMIRO_STATE_DIR");
    }
    void SetUpInterfaces() {
        ASSERT_EQ(Shell(SETUP), 0);
        WaitUntilUp({"pc0", "eth1", "eth10", "eth0", "veth0"});
    }
};

TEST_F(AdapterInventoryLab, OperationalEthernetAdaptersPairWithTheirOwnCaptureDevice) {
    LUMIRO_LAB_BODY(LabSetup{});
    SetUpInterfaces();

    AdapterTable table;
    BuildAdapterTable(table);
    const auto named = ByName(table);
    std::vector<std::string> names;
    for (const auto& [name, record] : named) names.push_back(name);
    // One record per adapter: dn0 (peer down) and dn1 (down) are not operational; lo is no Ethernet.
    EXPECT_EQ(names, (std::vector<std::string>{"eth0", "eth1", "eth10", "pc0", "veth0"}));
    EXPECT_EQ(table.size(), 5u);
    for (const AdapterRecord& r : table) {
        EXPECT_STREQ(r.device, r.adapter_name);
        EXPECT_EQ(r.kind, ADAPTER_KIND_ETHERNET) << r.adapter_name;
        EXPECT_EQ(r.if_index, ::if_nametoindex(r.adapter_name)) << r.adapter_name;
        EXPECT_EQ(r.table.count, 0);
    }
    ASSERT_EQ(named.count("pc0"), 1u);
    const AdapterRecord& pc0 = *named.at("pc0");
    EXPECT_EQ(std::memcmp(pc0.mac, PC_MAC[0], 6), 0);
    EXPECT_STREQ(pc0.gateway, "10.77.0.1");
    EXPECT_EQ(Addresses(pc0), std::vector<std::string>{"10.77.0.2"});
    ASSERT_EQ(named.count("eth1"), 1u);
    EXPECT_EQ(Addresses(*named.at("eth1")), (std::vector<std::string>{"10.1.0.2", "10.1.1.2"}));
    EXPECT_STREQ(named.at("eth1")->gateway, "0.0.0.0");
    // No IPv4 address: an empty list (the IP helper's "0.0.0.0" entry is not kept).
    ASSERT_EQ(named.count("eth10"), 1u);
    EXPECT_TRUE(named.at("eth10")->addresses.empty());
    EXPECT_EQ(Addresses(*named.at("eth0")), std::vector<std::string>{"10.2.0.2"});

    BYTE dn0[6];
    ULONG size = 0;
    GetIfTable(nullptr, &size, FALSE);
    std::vector<unsigned char> rows(size);
    auto* ift = reinterpret_cast<MIB_IFTABLE*>(rows.data());
    ASSERT_EQ(GetIfTable(ift, &size, FALSE), NO_ERROR);
    bool found = false;
    for (DWORD i = 0; i < ift->dwNumEntries; ++i) {
        if (std::u16string(ift->table[i].wszName) == u"dn0") {
            std::memcpy(dn0, ift->table[i].bPhysAddr, 6);
            found = true;
        }
    }
    ASSERT_TRUE(found);
    EXPECT_FALSE(IsInterfaceOperational(dn0));
    EXPECT_TRUE(IsInterfaceOperational(PC_MAC[0]));
    const BYTE nobody[6] = {0x02, 0x99, 0x99, 0x99, 0x99, 0x99};
    EXPECT_FALSE(IsInterfaceOperational(nobody));
}

TEST_F(AdapterInventoryLab, WirelessAdaptersOnNewerAndOlderSystems) {
    LUMIRO_LAB_BODY(LabSetup{});
    SetUpInterfaces();
    const fs::path sysfs = FakeSysfsWithWirelessEth1();
    const testkit::StateFolder state("inventory-state", testkit::StateFolder::Root::Folder);
    ::setenv("LUMIRO_SYSFS_NET", sysfs.c_str(), 1);

    struct Case {
        const char* winver;
        UINT helper_type;  // what the IP helper reports for eth1
    } cases[] = {{"10.0", IF_TYPE_IEEE80211}, {"6.0", IF_TYPE_IEEE80211}, {"5.1", MIB_IF_TYPE_ETHERNET}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.winver);
        ::setenv("LUMIRO_WINVER", c.winver, 1);
        ULONG size = 0;
        GetAdaptersInfo(nullptr, &size);
        std::vector<unsigned char> buffer(size);
        auto* adapters = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data());
        ASSERT_EQ(GetAdaptersInfo(adapters, &size), NO_ERROR);
        for (const IP_ADAPTER_INFO* a = adapters; a != nullptr; a = a->Next) {
            if (std::strcmp(a->AdapterName, "eth1") == 0) {
                EXPECT_EQ(a->Type, c.helper_type);
            }
        }
        // Either way the table knows eth1 as wireless: by its type, or on the older system through
        // its connection's MediaSubType 2; every other adapter stays Ethernet.
        AdapterTable table;
        BuildAdapterTable(table);
        const auto named = ByName(table);
        ASSERT_EQ(named.count("eth1"), 1u);
        EXPECT_EQ(named.at("eth1")->kind, ADAPTER_KIND_WIRELESS);
        for (const AdapterRecord& r : table) {
            if (std::strcmp(r.adapter_name, "eth1") != 0) {
                EXPECT_EQ(r.kind, ADAPTER_KIND_ETHERNET) << r.adapter_name;
            }
        }
        EXPECT_EQ(table.size(), 5u);
    }
    fs::remove_all(sysfs);
}

TEST_F(AdapterInventoryLab, ASecondBuildKeepsNothingOfTheFirst) {
    LUMIRO_LAB_BODY(LabSetup{});
    SetUpInterfaces();

    AdapterTable table;
    BuildAdapterTable(table);
    ASSERT_EQ(table.size(), 5u);
    for (AdapterRecord& r : table) r.table.count = 3;  // as a search would leave it

    // eth1/eth10 go away; dn0/dn1 come up.
    ASSERT_EQ(Shell("ip link del eth1 && ip link set dn1 up"), 0);
    WaitUntilUp({"dn0", "dn1"});
    BuildAdapterTable(table);
    const auto named = ByName(table);
    std::vector<std::string> names;
    for (const auto& [name, record] : named) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"dn0", "dn1", "eth0", "pc0", "veth0"}));
    EXPECT_EQ(table.size(), 5u);
    for (const AdapterRecord& r : table) EXPECT_EQ(r.table.count, 0) << r.adapter_name;
}

}  // namespace
