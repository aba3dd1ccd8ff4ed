// The adapter inventory: which local adapters a search runs on, each with the copy of its last search.
//
// The table joins the capture devices of the packet-capture library with the IP helper's adapters.
// A capture device and an adapter belong together when the device's name is the adapter's name as
// a whole: on Linux both are the interface name, so "eth1" never pairs with "eth10" nor "eth0" with
// "veth0". A Windows-style device name "\Device\NPF_{GUID}" still pairs with the adapter "{GUID}".
//
// Threads: BuildAdapterTable runs on the user-interface thread and never while a search runs; the
// discovery worker reads device and mac and writes table of each record while the user-interface
// thread waits in the searching popup.
#pragma once

#include <cstdint>
#include <vector>

#include "link/device_record.h"
#include "platform/core/types.h"

inline constexpr std::int32_t ADAPTER_KIND_ETHERNET = 6;
inline constexpr std::int32_t ADAPTER_KIND_WIRELESS = 71;

// One IPv4 address of an adapter.
struct AdapterAddress {
    std::int32_t zero;  // always 0
    char address[20];
};

// One usable adapter; fields in this order. Copied by value, the address list deeply.
struct AdapterRecord {
    std::int32_t kind;                     // 6 Ethernet, 71 IEEE 802.11 wireless
    char device[1024];                     // capture device name; the name the exchange engine opens
    DeviceTable table;                     // the devices of the last search here; all zero before one
    char adapter_name[260];                // IP helper adapter name
    BYTE mac[6];                           // hardware address; source of every frame sent here
    char gateway[20];                      // first default gateway
    std::vector<AdapterAddress> addresses;  // IPv4 addresses without "0.0.0.0" and empty ones
    DWORD if_index;                        // interface index
};

// The adapter table: records in the order they were added, which is the order of the searches.
using AdapterTable = std::vector<AdapterRecord>;

// Empties the table and fills it again from the capture devices and the IP helper's adapters.
// Every failure is silent and leaves fewer records.
void BuildAdapterTable(AdapterTable& table);

// Whether the first interface row whose hardware address starts with these 6 bytes is operational.
bool IsInterfaceOperational(const BYTE mac[6]);

// The "MediaSubType" registry value of the adapter's network connection (2 marks wireless); 0 when
// missing or unreadable. Creates the connection key when it is missing.
DWORD QueryMediaSubType(const char* adapter_name);

// True when the operating system's major version is above 5.
bool IsVistaOrLater();

// Whether a capture device name names this IP helper adapter (see the top of this file).
bool CaptureDeviceMatchesAdapter(const char* device, const char* adapter_name);
