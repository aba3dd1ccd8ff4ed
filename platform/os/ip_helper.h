// IP Helper calls over the kernel's network interfaces: GetAdaptersInfo, GetIfTable, DeleteIPAddress.
//
// Interfaces are those of the calling thread's network namespace (getifaddrs), with the details the
// kernel keeps in sysfs (operational state, the wireless marker, MTU, speed) read under
// /sys/class/net, or under $LUMIRO_SYSFS_NET when that is set (tests point it at a tree of their own
// to make an interface look wireless). A program must see the /sys of its own namespace: run it
// through `ip netns exec`, which remounts /sys.
//
// What the Windows names carry here:
//   AdapterName, wszName  the interface name ("eth0"); Description the same
//   Type, dwType          6 Ethernet; 71 wireless (an interface with NAME/wireless or NAME/phy80211)
//                         on version 6 or later, 6 on earlier versions (where the registry value
//                         "MediaSubType" of its network connection is 2, see registry.h); 24 loopback;
//                         23 PPP, 131 tunnels, 1 anything else
//   dwOperStatus          5 (operational) when NAME/operstate reads "up", 2 when it reads "down",
//                         "lowerlayerdown" or "notpresent", 0 otherwise
//   IpAddressList         the IPv4 addresses in kernel order; "0.0.0.0" with context 0 when none
//   GatewayList           the first IPv4 default route through the interface, else "0.0.0.0"
// GetAdaptersInfo leaves out the loopback interface, as on Windows; GetIfTable lists it.
#pragma once

#include <ctime>
#include <string>

#include "platform/core/types.h"

inline constexpr UINT MAX_ADAPTER_NAME_LENGTH = 256;
inline constexpr UINT MAX_ADAPTER_DESCRIPTION_LENGTH = 128;
inline constexpr UINT MAX_ADAPTER_ADDRESS_LENGTH = 8;
inline constexpr UINT MAX_INTERFACE_NAME_LEN = 256;
inline constexpr UINT MAXLEN_PHYSADDR = 8;
inline constexpr UINT MAXLEN_IFDESCR = 256;

inline constexpr UINT MIB_IF_TYPE_OTHER = 1;
inline constexpr UINT MIB_IF_TYPE_ETHERNET = 6;
inline constexpr UINT MIB_IF_TYPE_PPP = 23;
inline constexpr UINT MIB_IF_TYPE_LOOPBACK = 24;
inline constexpr UINT IF_TYPE_IEEE80211 = 71;
inline constexpr UINT IF_TYPE_TUNNEL = 131;

inline constexpr DWORD MIB_IF_ADMIN_STATUS_UP = 1;
inline constexpr DWORD MIB_IF_ADMIN_STATUS_DOWN = 2;
inline constexpr DWORD MIB_IF_OPER_STATUS_NON_OPERATIONAL = 0;
inline constexpr DWORD MIB_IF_OPER_STATUS_DISCONNECTED = 2;
inline constexpr DWORD MIB_IF_OPER_STATUS_OPERATIONAL = 5;

inline constexpr DWORD ERROR_NO_DATA = 232;

struct IP_ADDRESS_STRING {
    char String[4 * 4];
};
using IP_MASK_STRING = IP_ADDRESS_STRING;

struct IP_ADDR_STRING {
    IP_ADDR_STRING* Next;
    IP_ADDRESS_STRING IpAddress;
    IP_MASK_STRING IpMask;
    DWORD Context;
};
using PIP_ADDR_STRING = IP_ADDR_STRING*;

struct IP_ADAPTER_INFO {
    IP_ADAPTER_INFO* Next;
    DWORD ComboIndex;
    char AdapterName[MAX_ADAPTER_NAME_LENGTH + 4];
    char Description[MAX_ADAPTER_DESCRIPTION_LENGTH + 4];
    UINT AddressLength;
    BYTE Address[MAX_ADAPTER_ADDRESS_LENGTH];
    DWORD Index;
    UINT Type;
    UINT DhcpEnabled;
    PIP_ADDR_STRING CurrentIpAddress;
    IP_ADDR_STRING IpAddressList;
    IP_ADDR_STRING GatewayList;
    IP_ADDR_STRING DhcpServer;
    BOOL HaveWins;
    IP_ADDR_STRING PrimaryWinsServer;
    IP_ADDR_STRING SecondaryWinsServer;
    std::time_t LeaseObtained;
    std::time_t LeaseExpires;
};
using PIP_ADAPTER_INFO = IP_ADAPTER_INFO*;

// The Windows layout, 860 bytes a row: the name keeps 2-byte units (not wchar_t) so that the
// sizes callers reckon with (a one-row table is 864 bytes) hold.
struct MIB_IFROW {
    char16_t wszName[MAX_INTERFACE_NAME_LEN];
    DWORD dwIndex;
    DWORD dwType;
    DWORD dwMtu;
    DWORD dwSpeed;
    DWORD dwPhysAddrLen;
    BYTE bPhysAddr[MAXLEN_PHYSADDR];
    DWORD dwAdminStatus;
    DWORD dwOperStatus;
    DWORD dwLastChange;
    DWORD dwInOctets;
    DWORD dwInUcastPkts;
    DWORD dwInNUcastPkts;
    DWORD dwInDiscards;
    DWORD dwInErrors;
    DWORD dwInUnknownProtos;
    DWORD dwOutOctets;
    DWORD dwOutUcastPkts;
    DWORD dwOutNUcastPkts;
    DWORD dwOutDiscards;
    DWORD dwOutErrors;
    DWORD dwOutQLen;
    DWORD dwDescrLen;
    BYTE bDescr[MAXLEN_IFDESCR];
};
using PMIB_IFROW = MIB_IFROW*;
static_assert(sizeof(MIB_IFROW) == 860);

struct MIB_IFTABLE {
    DWORD dwNumEntries;
    MIB_IFROW table[1];
};
using PMIB_IFTABLE = MIB_IFTABLE*;
static_assert(sizeof(MIB_IFTABLE) == 864);

using PULONG = ULONG*;

// Windows contract: with SizePointer null, ERROR_INVALID_PARAMETER; with no adapter, ERROR_NO_DATA;
// with no buffer or too small a *SizePointer, ERROR_BUFFER_OVERFLOW and the size needed in
// *SizePointer; else NO_ERROR and a linked list (Next) of adapters laid out inside the buffer.
DWORD GetAdaptersInfo(PIP_ADAPTER_INFO AdapterInfo, PULONG SizePointer);

// Windows contract: with pdwSize null, ERROR_INVALID_PARAMETER; with no table or too small a *pdwSize,
// ERROR_INSUFFICIENT_BUFFER and the size needed in *pdwSize; else NO_ERROR. bOrder sorts the rows by
// dwIndex; without it they come in the kernel's order.
DWORD GetIfTable(PMIB_IFTABLE pIfTable, PULONG pdwSize, BOOL bOrder);

// Removing an address is not offered here: does nothing and returns ERROR_NOT_SUPPORTED.
DWORD DeleteIPAddress(ULONG NTEContext);

namespace lumiro::platform {

// The folder read for sysfs details of the interfaces: $LUMIRO_SYSFS_NET where test settings count
// (test_settings.h), or /sys/class/net.
std::string SysClassNetFolder();

// True when the interface carries the kernel's wireless marker (NAME/wireless or NAME/phy80211).
bool IsWirelessInterface(const std::string& name);

}  // namespace lumiro::platform
