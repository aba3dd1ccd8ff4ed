// The adapter table: capture devices joined with IP helper adapters, filtered by type and state.
#include "adapters/adapter_inventory.h"

#include <pcap/pcap.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "link/text_field.h"
#include "platform/os/ip_helper.h"
#include "platform/os/registry.h"
#include "platform/os/text.h"
#include "platform/os/version.h"

namespace {

// The adapter name goes between head and tail, so the adapter "{GUID}" reads the key head +
// "{GUID}" + "\Connection".
constexpr wchar_t NETWORK_CONNECTION_KEY_HEAD[] =
    L"SYSTEM\\CurrentControlSet\\Control\\Network\\{4D36E972-E325-11CE-BFC1-08002BE10318}\\";
constexpr wchar_t NETWORK_CONNECTION_KEY_TAIL[] = L"\\Connection";
// Consulted only before major version 6, where the IP helper reports wired and wireless adapters
// alike as Ethernet.
constexpr DWORD MEDIA_SUBTYPE_WIRELESS = 2;
constexpr DWORD IF_TABLE_FIRST_GUESS = 864;  // a table of one row

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

bool IsUnsetAddress(const char* text) { return text[0] == '\0' || std::strcmp(text, "0.0.0.0") == 0; }

bool MajorVersionSixOrLater() {
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = sizeof info;  // 276
    GetVersionExW(&info);
    return info.dwMajorVersion >= 6;
}

// The kind of a usable adapter, or 0 when the adapter is not searched.
std::int32_t UsableKind(const IP_ADAPTER_INFO& adapter) {
    // Queried before the version check, so the interface table is read for every matched adapter,
    // including those the type test then rejects.
    const bool up = IsInterfaceOperational(adapter.Address);
    // From major version 6 the IP helper's own type is the kind: MIB_IF_TYPE_ETHERNET is 6 and
    // IF_TYPE_IEEE80211 is 71, the values of ADAPTER_KIND_ETHERNET and ADAPTER_KIND_WIRELESS.
    if (MajorVersionSixOrLater()) {
        if ((adapter.Type == IF_TYPE_IEEE80211 || adapter.Type == MIB_IF_TYPE_ETHERNET) && up)
            return static_cast<std::int32_t>(adapter.Type);
        return 0;
    }
    // Earlier systems count only Ethernet-typed adapters; the registry's MediaSubType then decides
    // between the two kinds.
    if (adapter.Type != MIB_IF_TYPE_ETHERNET || !up) return 0;
    return QueryMediaSubType(adapter.AdapterName) == MEDIA_SUBTYPE_WIRELESS ? ADAPTER_KIND_WIRELESS : ADAPTER_KIND_ETHERNET;
}

// Stops at the first NUL or after width bytes, so a fixed field without a terminator is never read
// past its array.
std::string_view FieldText(const char* field, std::size_t width) { return {field, ::strnlen(field, width)}; }

void FillRecord(AdapterRecord& record, std::int32_t kind, const IP_ADAPTER_INFO& adapter, const char* device) {
    record.kind = kind;
    std::memcpy(record.mac, adapter.Address, sizeof record.mac);
    FillTextField(record.adapter_name, FieldText(adapter.AdapterName, sizeof adapter.AdapterName));
    FillTextField(record.device, device);
    record.if_index = adapter.Index;
    // Only the head of GatewayList is taken; further gateways are not recorded.
    FillTextField(record.gateway, FieldText(adapter.GatewayList.IpAddress.String, sizeof adapter.GatewayList.IpAddress.String));
    for (const IP_ADDR_STRING* a = &adapter.IpAddressList; a != nullptr; a = a->Next) {
        const std::string_view text = FieldText(a->IpAddress.String, sizeof a->IpAddress.String);
        if (text.empty() || text == "0.0.0.0") continue;
        AdapterAddress address = {};
        FillTextField(address.address, text);
        record.addresses.push_back(address);
    }
}

}  // namespace

bool CaptureDeviceMatchesAdapter(const char* device, const char* adapter_name) {
    if (device == nullptr || adapter_name == nullptr || adapter_name[0] == '\0') return false;
    const std::string_view d = device;
    const std::string_view a = adapter_name;
    if (d == a) return true;
    // "\Device\NPF_{GUID}" for the adapter "{GUID}": the GUID closes the name after an underscore.
    const bool guid = a.size() > 2 && a.front() == '{' && a.back() == '}';
    // For d = "\Device\NPF_{AB}" and a = "{AB}": d is longer, ends with a, and the character
    // before the "{" is '_', so they match; a.size() > 2 demands something between the braces.
    return guid && d.size() > a.size() && d.ends_with(a) && d[d.size() - a.size() - 1] == '_';
}

void BuildAdapterTable(AdapterTable& table) {
    // Cleared first, so any failure below leaves the table empty rather than stale.
    table.clear();
    char errbuf[PCAP_ERRBUF_SIZE] = {};
    pcap_if_t* devices = nullptr;
    if (pcap_findalldevs(&devices, errbuf) == -1) return;

    ULONG size = 0;
    std::unique_ptr<IP_ADAPTER_INFO, FreeDeleter> adapters;
    // A sizing call: with no buffer it only writes into size the bytes the adapter list needs; a
    // size of 0 leaves adapters null and no record is made.
    GetAdaptersInfo(nullptr, &size);
    if (size > 0) adapters.reset(static_cast<IP_ADAPTER_INFO*>(std::malloc(size)));
    if (adapters != nullptr && GetAdaptersInfo(adapters.get(), &size) == NO_ERROR) {
        // Devices form the outer loop, so records follow the capture library's device order, and
        // one device matched by two adapters gives two records.
        for (const pcap_if_t* d = devices; d != nullptr; d = d->next) {
            for (const IP_ADAPTER_INFO* a = adapters.get(); a != nullptr; a = a->Next) {
                if (!CaptureDeviceMatchesAdapter(d->name, a->AdapterName)) continue;
                // Empty entries go back to the IP helper for every matching adapter, used or not.
                for (const IP_ADDR_STRING* e = &a->IpAddressList; e != nullptr; e = e->Next) {
                    if (IsUnsetAddress(e->IpAddress.String)) DeleteIPAddress(e->Context);
                }
                const std::int32_t kind = UsableKind(*a);
                if (kind == 0) continue;
                // Built in place: a record holds a whole device table and is too large for a stack.
                AdapterRecord& record = table.emplace_back();
                // The device name is copied into the record's array, so the record keeps nothing
                // of the device list freed below.
                FillRecord(record, kind, *a, d->name);
            }
        }
    }
    pcap_freealldevs(devices);
}

bool IsInterfaceOperational(const BYTE mac[6]) {
    ULONG size = 0;
    std::unique_ptr<MIB_IFTABLE, FreeDeleter> rows(static_cast<MIB_IFTABLE*>(std::malloc(IF_TABLE_FIRST_GUESS)));
    // size starts at 0, so the first call reports the bytes needed and the buffer is replaced by
    // one of that size before the table is read.
    if (GetIfTable(rows.get(), &size, FALSE) == ERROR_INSUFFICIENT_BUFFER)
        rows.reset(static_cast<MIB_IFTABLE*>(std::malloc(size)));
    if (rows == nullptr || GetIfTable(rows.get(), &size, FALSE) != NO_ERROR) return false;
    for (DWORD i = 0; i < rows->dwNumEntries; ++i) {
        const MIB_IFROW& row = rows->table[i];
        // The first row with the same 6 bytes decides; an address found in no row counts as not
        // operational.
        if (std::memcmp(row.bPhysAddr, mac, 6) == 0) return row.dwOperStatus == MIB_IF_OPER_STATUS_OPERATIONAL;
    }
    return false;
}

DWORD QueryMediaSubType(const char* adapter_name) {
    const std::wstring path = std::wstring(NETWORK_CONNECTION_KEY_HEAD) +
                              lumiro::platform::AnsiToWide(adapter_name != nullptr ? adapter_name : "") +
                              NETWORK_CONNECTION_KEY_TAIL;
    HKEY key = nullptr;
    DWORD value = 0;
    // Opened through create, so a missing connection key is made rather than skipped; only query
    // access is asked for.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return 0;
    DWORD size = sizeof value;
    // Any read failure, a missing value included, gives 0, which never equals the wireless
    // subtype.
    if (RegQueryValueExW(key, L"MediaSubType", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS)
        value = 0;
    RegCloseKey(key);
    return value;
}

bool IsVistaOrLater() {
    OSVERSIONINFOW info = {};
    info.dwOSVersionInfoSize = 276;
    // A failed version query counts as an older system.
    if (!GetVersionExW(&info)) return false;
    return info.dwMajorVersion > 5;
}
