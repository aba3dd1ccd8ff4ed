// IP Helper over getifaddrs, sysfs and /proc/net/route.
#include "platform/os/ip_helper.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_arp.h>
#include <linux/if_link.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/os/test_settings.h"
#include "platform/os/text.h"
#include "platform/os/version.h"

namespace lumiro::platform {
namespace {

// One IPv4 address of an interface with its netmask, both as dotted text from Ipv4Text.
struct Ipv4 {
    std::string address;
    std::string mask;
};

// One interface as the kernel describes it.
struct Interface {
    std::string name;
    // The kernel's interface index (sll_ifindex). It becomes Index, ComboIndex and dwIndex, and
    // the high bits of each address's context number.
    DWORD index = 0;
    unsigned hw_type = 0;  // ARPHRD_*
    unsigned flags = 0;    // IFF_*
    // Hardware address bytes. Only the first mac_length bytes come from the kernel; the rest stay
    // zero, so copying all MAXLEN_PHYSADDR bytes out is harmless.
    BYTE mac[MAXLEN_PHYSADDR] = {};
    DWORD mac_length = 0;
    // The 32-bit counters of rtnl_link_stats, copied from the AF_PACKET entry's ifa_data; all zero
    // when the kernel gave none.
    rtnl_link_stats stats = {};
    // Filled by ListInterfaces' second pass in the order getifaddrs lists them; empty when the
    // interface has no IPv4 address.
    std::vector<Ipv4> addresses;
};

// Reads only the first line of SysClassNetFolder()/NAME/FILE. A file that is missing or cannot be
// read gives an empty string, because getline on a failed stream leaves text empty.
std::string ReadSysText(const std::string& name, const char* file) {
    std::ifstream in(SysClassNetFolder() + "/" + name + "/" + file);
    std::string text;
    std::getline(in, text);
    return text;
}

// Parses a decimal sysfs value. An empty, unparsable or negative reading (a link without carrier
// can report speed as -1) gives 0; values above 32 bits clamp to 0xFFFFFFFF.
DWORD ReadSysNumber(const std::string& name, const char* file) {
    const std::string text = ReadSysText(name, file);
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || value < 0) return 0;
    return value > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<DWORD>(value);
}

std::string Ipv4Text(const sockaddr* address) {
    if (address == nullptr || address->sa_family != AF_INET) return "0.0.0.0";
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
    return text;
}

// The interfaces of this namespace in the kernel's order, each with its IPv4 addresses.
std::vector<Interface> ListInterfaces() {
    // Two passes over one getifaddrs list. The AF_PACKET entries create the interfaces, then the
    // AF_INET entries attach to them by name. On failure the list is empty, which GetAdaptersInfo
    // reports as ERROR_NO_DATA and GetIfTable as zero rows.
    std::vector<Interface> list;
    ifaddrs* all = nullptr;
    if (::getifaddrs(&all) != 0) return list;
    // Linear search by name over what the first pass has built so far.
    auto find = [&list](const char* name) -> Interface* {
        for (Interface& i : list) {
            if (i.name == name) return &i;
        }
        return nullptr;
    };
    for (const ifaddrs* a = all; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_PACKET || find(a->ifa_name) != nullptr) continue;
        const auto* ll = reinterpret_cast<const sockaddr_ll*>(a->ifa_addr);
        Interface i;
        i.name = a->ifa_name;
        i.index = static_cast<DWORD>(ll->sll_ifindex);
        i.hw_type = ll->sll_hatype;
        i.flags = a->ifa_flags;
        // sll_halen is clipped to the 8-byte buffer before the copy, so a longer hardware address
        // loses its tail.
        i.mac_length = std::min<DWORD>(ll->sll_halen, MAXLEN_PHYSADDR);
        std::memcpy(i.mac, ll->sll_addr, i.mac_length);
        if (a->ifa_data != nullptr) std::memcpy(&i.stats, a->ifa_data, sizeof i.stats);
        list.push_back(std::move(i));
    }
    for (const ifaddrs* a = all; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        // Alias labels ("eth0:1") belong to their interface.
        std::string name = a->ifa_name;
        // Example: "eth0:1" is cut at the colon to "eth0", so its address joins eth0's list after
        // eth0's own.
        if (const std::size_t colon = name.find(':'); colon != std::string::npos) name.resize(colon);
        if (Interface* i = find(name.c_str())) i->addresses.push_back({Ipv4Text(a->ifa_addr), Ipv4Text(a->ifa_netmask)});
    }
    ::freeifaddrs(all);
    return list;
}

// False when GetVersionExW fails, so an unknown version reports wireless adapters as Ethernet.
bool VersionSixOrLater() {
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExW(&info) && info.dwMajorVersion >= 6;
}

// Example: wlan0 with ARPHRD_ETHER and a NAME/wireless folder gives 71 when version_six is true
// and 6 otherwise. eth0 without the marker gives 6 either way.
UINT WindowsType(const Interface& i, bool version_six) {
    switch (i.hw_type) {
        case ARPHRD_ETHER:
        case ARPHRD_IEEE80211:
        case ARPHRD_IEEE80211_RADIOTAP:
            // Older systems know no wireless type: their wireless adapters are Ethernet.
            if (i.hw_type != ARPHRD_ETHER || IsWirelessInterface(i.name))
                return version_six ? IF_TYPE_IEEE80211 : MIB_IF_TYPE_ETHERNET;
            // An ARPHRD_ETHER interface without the kernel's wireless marker is plain Ethernet.
            return MIB_IF_TYPE_ETHERNET;
        case ARPHRD_LOOPBACK: return MIB_IF_TYPE_LOOPBACK;
        case ARPHRD_PPP: return MIB_IF_TYPE_PPP;
        case ARPHRD_TUNNEL:
        case ARPHRD_TUNNEL6:
        case ARPHRD_SIT:
        case ARPHRD_IPGRE:
        case ARPHRD_NONE: return IF_TYPE_TUNNEL;
        default: return MIB_IF_TYPE_OTHER;
    }
}

// A missing file reads as empty and so counts as non-operational (0), as do states such as
// "unknown", "dormant" and "testing".
DWORD OperStatus(const std::string& name) {
    const std::string state = ReadSysText(name, "operstate");
    if (state == "up") return MIB_IF_OPER_STATUS_OPERATIONAL;
    if (state == "down" || state == "lowerlayerdown" || state == "notpresent") return MIB_IF_OPER_STATUS_DISCONNECTED;
    return MIB_IF_OPER_STATUS_NON_OPERATIONAL;
}

// The first IPv4 default route through the interface, from the routing table of this namespace.
std::string DefaultGateway(const std::string& name) {
    std::ifstream in("/proc/net/route");
    std::string line;
    std::getline(in, line);  // column titles
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
        if (!(fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask)) continue;
        // A default route is one whose destination and mask are both zero. Routes through other
        // interfaces are skipped.
        if (iface != name || destination != "00000000" || mask != "00000000") continue;
        // The kernel prints the addresses as host-order hexadecimal of the network-order value.
        in_addr address;
        // The hex value already holds the network-order bytes in host order, so it goes into
        // s_addr unconverted. Example on a little-endian host: "0101A8C0" stores the bytes C0 A8
        // 01 01, which reads as 192.168.1.1.
        address.s_addr = static_cast<in_addr_t>(std::strtoul(gateway.c_str(), nullptr, 16));
        // A default route with a zero gateway (no next hop) is skipped, and a later route may
        // still match.
        if (address.s_addr == 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &address, text, sizeof text);
        return text;
    }
    return "0.0.0.0";
}

template <std::size_t N>
void CopyCut(char (&field)[N], const std::string& text) {
    const std::size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

// Next is null, so the entry stands alone until a caller links it. Over-long text is cut by
// CopyCut.
void FillAddress(IP_ADDR_STRING& entry, const std::string& address, const std::string& mask, DWORD context) {
    entry.Next = nullptr;
    CopyCut(entry.IpAddress.String, address);
    CopyCut(entry.IpMask.String, mask);
    entry.Context = context;
}

}  // namespace

std::string SysClassNetFolder() {
    // TestSetting gives null when the setting does not count, and then the real sysfs folder is
    // used.
    const char* folder = TestSetting("LUMIRO_SYSFS_NET");
    return folder != nullptr ? folder : "/sys/class/net";
}

bool IsWirelessInterface(const std::string& name) {
    // Names that could step out of the folder (containing '/', ".", "..") or are empty are never
    // looked up.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") return false;
    std::error_code ec;
    const std::filesystem::path base = std::filesystem::path(SysClassNetFolder()) / name;
    // The error_code overloads make a failing check report false instead of throwing.
    return std::filesystem::exists(base / "wireless", ec) || std::filesystem::exists(base / "phy80211", ec);
}

}  // namespace lumiro::platform

using lumiro::platform::Interface;

DWORD GetAdaptersInfo(PIP_ADAPTER_INFO AdapterInfo, PULONG SizePointer) {
    if (SizePointer == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<Interface> list = lumiro::platform::ListInterfaces();
    // Every loopback-type interface is removed before sizing, so a machine with only loopback gets
    // ERROR_NO_DATA.
    std::erase_if(list, [](const Interface& i) { return i.hw_type == ARPHRD_LOOPBACK; });
    if (list.empty()) return ERROR_NO_DATA;

    // Adapters first, then the entries for second and further addresses, all inside one buffer.
    std::size_t extra = 0;
    // Example: two adapters, one with three addresses and one with none, give extra 2. needed is
    // then 2*sizeof(IP_ADAPTER_INFO) + 2*sizeof(IP_ADDR_STRING).
    for (const Interface& i : list) extra += i.addresses.size() > 1 ? i.addresses.size() - 1 : 0;
    const std::size_t needed = list.size() * sizeof(IP_ADAPTER_INFO) + extra * sizeof(IP_ADDR_STRING);
    // ULONG cannot report a larger size.
    if (needed > 0xFFFFFFFFu) return ERROR_NOT_ENOUGH_MEMORY;
    if (AdapterInfo == nullptr || *SizePointer < needed) {
        *SizePointer = static_cast<ULONG>(needed);
        return ERROR_BUFFER_OVERFLOW;
    }

    // Zeroing covers every field not set below: DhcpEnabled, HaveWins, the lease times and unused
    // text bytes.
    std::memset(AdapterInfo, 0, needed);
    const bool version_six = lumiro::platform::VersionSixOrLater();
    // The overflow address entries start right after the adapter array. IP_ADAPTER_INFO holds
    // pointers and time_t, so its size keeps this position aligned for IP_ADDR_STRING.
    auto* more = reinterpret_cast<IP_ADDR_STRING*>(AdapterInfo + list.size());
    for (std::size_t n = 0; n < list.size(); ++n) {
        const Interface& i = list[n];
        IP_ADAPTER_INFO& a = AdapterInfo[n];
        // Next links run in the kernel's order within the caller's buffer, so the buffer must not
        // be copied elsewhere and still be walked.
        a.Next = n + 1 < list.size() ? &AdapterInfo[n + 1] : nullptr;
        a.ComboIndex = i.index;
        lumiro::platform::CopyCut(a.AdapterName, i.name);
        // Description repeats the name, cut to 131 characters where AdapterName allows 259.
        lumiro::platform::CopyCut(a.Description, i.name);
        a.AddressLength = i.mac_length;
        std::memcpy(a.Address, i.mac, sizeof a.Address);
        a.Index = i.index;
        a.Type = lumiro::platform::WindowsType(i, version_six);
        if (i.addresses.empty()) {
            lumiro::platform::FillAddress(a.IpAddressList, "0.0.0.0", "0.0.0.0", 0);
        } else {
            IP_ADDR_STRING* entry = &a.IpAddressList;
            for (std::size_t k = 0; k < i.addresses.size(); ++k) {
                // The first address fills the entry inside the adapter. Each later one takes the
                // next free slot after the adapters and is linked from the entry before it.
                if (k > 0) {
                    entry->Next = more;
                    entry = more++;
                }
                // A context number of its own for every address; DeleteIPAddress would take it.
                lumiro::platform::FillAddress(*entry, i.addresses[k].address, i.addresses[k].mask,
                                              (i.index << 8) | static_cast<DWORD>((k + 1) & 0xFF));
            }
        }
        // CurrentIpAddress is always null here.
        a.CurrentIpAddress = nullptr;
        lumiro::platform::FillAddress(a.GatewayList, lumiro::platform::DefaultGateway(i.name), "255.255.255.255", 0);
        // Empty strings mark the DHCP and WINS entries as unknown.
        lumiro::platform::FillAddress(a.DhcpServer, "", "", 0);
        lumiro::platform::FillAddress(a.PrimaryWinsServer, "", "", 0);
        lumiro::platform::FillAddress(a.SecondaryWinsServer, "", "", 0);
    }
    return NO_ERROR;
}

DWORD GetIfTable(PMIB_IFTABLE pIfTable, PULONG pdwSize, BOOL bOrder) {
    if (pdwSize == nullptr) return ERROR_INVALID_PARAMETER;
    std::vector<Interface> list = lumiro::platform::ListInterfaces();
    // The table is at least 864 bytes even with no rows. Example: three rows need 4 + 3*860 = 2584
    // bytes.
    const std::size_t needed =
        std::max(sizeof(MIB_IFTABLE), offsetof(MIB_IFTABLE, table) + list.size() * sizeof(MIB_IFROW));
    if (needed > 0xFFFFFFFFu) return ERROR_NOT_ENOUGH_MEMORY;
    if (pIfTable == nullptr || *pdwSize < needed) {
        *pdwSize = static_cast<ULONG>(needed);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    // Sorting happens only after the size check, and stable_sort keeps kernel order for equal
    // indices.
    if (bOrder) std::stable_sort(list.begin(), list.end(), [](const Interface& a, const Interface& b) { return a.index < b.index; });

    std::memset(pIfTable, 0, needed);
    pIfTable->dwNumEntries = static_cast<DWORD>(list.size());
    const bool version_six = lumiro::platform::VersionSixOrLater();
    for (std::size_t n = 0; n < list.size(); ++n) {
        const Interface& i = list[n];
        MIB_IFROW& row = pIfTable->table[n];
        // Characters above 0xFFFF become '?', and the name is cut to 255 units so the zeroed last
        // unit terminates it.
        const std::wstring wide = lumiro::platform::Utf8ToWide(i.name);
        for (std::size_t k = 0; k < wide.size() && k + 1 < MAX_INTERFACE_NAME_LEN; ++k)
            row.wszName[k] = static_cast<char16_t>(wide[k] <= 0xFFFF ? wide[k] : u'?');
        row.dwIndex = i.index;
        row.dwType = lumiro::platform::WindowsType(i, version_six);
        // A missing or unreadable mtu file gives 0.
        row.dwMtu = lumiro::platform::ReadSysNumber(i.name, "mtu");
        const DWORD mbits = lumiro::platform::ReadSysNumber(i.name, "speed");
        // sysfs gives megabits. Up to 4294 Mbit/s fits in 32-bit bits per second (4,294,000,000);
        // faster links such as 10000 report 0xFFFFFFFF.
        row.dwSpeed = mbits > 4294 ? 0xFFFFFFFFu : mbits * 1000000u;
        row.dwPhysAddrLen = i.mac_length;
        std::memcpy(row.bPhysAddr, i.mac, sizeof row.bPhysAddr);
        // Admin status follows IFF_UP; operational status comes from sysfs separately.
        row.dwAdminStatus = (i.flags & IFF_UP) != 0 ? MIB_IF_ADMIN_STATUS_UP : MIB_IF_ADMIN_STATUS_DOWN;
        row.dwOperStatus = lumiro::platform::OperStatus(i.name);
        row.dwInOctets = i.stats.rx_bytes;
        // Unicast is received packets minus multicast, clamped at zero so it cannot wrap.
        row.dwInUcastPkts = i.stats.rx_packets - std::min(i.stats.rx_packets, i.stats.multicast);
        row.dwInNUcastPkts = i.stats.multicast;
        row.dwInDiscards = i.stats.rx_dropped;
        row.dwInErrors = i.stats.rx_errors;
        row.dwOutOctets = i.stats.tx_bytes;
        // No transmit multicast count is kept, so every sent packet counts as unicast and
        // dwOutNUcastPkts stays 0.
        row.dwOutUcastPkts = i.stats.tx_packets;
        row.dwOutDiscards = i.stats.tx_dropped;
        row.dwOutErrors = i.stats.tx_errors;
        // bDescr is not terminated when the name fills it; dwDescrLen carries the length.
        const std::size_t descr = std::min<std::size_t>(i.name.size(), MAXLEN_IFDESCR);
        std::memcpy(row.bDescr, i.name.data(), descr);
        row.dwDescrLen = static_cast<DWORD>(descr);
    }
    return NO_ERROR;
}

DWORD DeleteIPAddress(ULONG) { return ERROR_NOT_SUPPORTED; }
