// One discovered device and the table of the devices found on one adapter; field order and widths are fixed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "platform/core/types.h"

inline constexpr int DEVICE_TABLE_CAPACITY = 100;

// Text fields are NUL-terminated ANSI byte strings of the given total width; int32 fields signed.
struct DeviceRecord {
    std::int32_t wireless_mode;  // 0 or 1; any other number given becomes -1
    std::int32_t channel;
    std::int32_t auth_mark;  // 1 when the answer carried FLAG_AUTH
    char name[256];
    char hostname[64];  // UTF-8 from the device, stored in the ANSI code page
    BYTE mac[6];        // source MAC of the answer
    char occupied_hw[20];
    std::int32_t auth_flag;
    char hw_addr[32];
    char version[32];
    char product[32];  // model name
    char ip_addr[20];
    char subnet[20];
    char dhcp[40];
    char info[16];
    std::int32_t ret;
    std::int32_t con_stauts;
    char wan_status[16];
    std::int32_t ifindex;
    std::int32_t dhcp_auto_detect;
    std::int32_t lanwan_samenetwork;  // -1 when the answer does not say
    char apcp_version[32];            // "1.0" when the answer does not say
    std::int32_t cups_port;           // TCP port of the device's printer server
    char cups_name[256];              // printer name on that server
    char cups_product[256];           // manufacturer, one space, product
    char cups_manufacturer[256];      // the same text as cups_product
};

static_assert(offsetof(DeviceRecord, name) == 12);
static_assert(offsetof(DeviceRecord, hostname) == 268);
static_assert(offsetof(DeviceRecord, mac) == 332);
static_assert(offsetof(DeviceRecord, occupied_hw) == 338);
static_assert(offsetof(DeviceRecord, auth_flag) == 360);
static_assert(offsetof(DeviceRecord, hw_addr) == 364);
static_assert(offsetof(DeviceRecord, ip_addr) == 460);
static_assert(offsetof(DeviceRecord, dhcp) == 500);
static_assert(offsetof(DeviceRecord, ret) == 556);
static_assert(offsetof(DeviceRecord, wan_status) == 564);
static_assert(offsetof(DeviceRecord, ifindex) == 580);
static_assert(offsetof(DeviceRecord, apcp_version) == 592);
static_assert(offsetof(DeviceRecord, cups_port) == 624);
static_assert(offsetof(DeviceRecord, cups_name) == 628);
static_assert(offsetof(DeviceRecord, cups_product) == 884);
static_assert(offsetof(DeviceRecord, cups_manufacturer) == 1140);
static_assert(sizeof(DeviceRecord) == 1396);

// The devices one search found on one adapter. Owned by the adapter record it belongs to
// (net/adapter_inventory.h); the search worker fills it through the reply parser, the pages read it
// afterwards. Its count and chosen index are plain numbers in a block of fixed layout, so everything
// outside this struct reads the records through Devices() and Chosen(), which hold them to the
// valid records whatever the numbers say.
struct DeviceTable {
    std::int32_t count;   // valid records, 0 to 100
    std::int32_t chosen;  // the chosen record; stays 0 while a search fills the table
    DeviceRecord devices[DEVICE_TABLE_CAPACITY];

    // The valid records, in the order they were found.
    std::span<const DeviceRecord> Devices() const { return {devices, ValidCount()}; }
    std::span<DeviceRecord> Devices() { return {devices, ValidCount()}; }
    // The chosen record, or null when the chosen index names no valid record.
    const DeviceRecord* Chosen() const { return At(chosen); }
    DeviceRecord* Chosen() { return const_cast<DeviceRecord*>(At(chosen)); }
    // Record `index`, or null outside the valid records.
    const DeviceRecord* At(int index) const {
        return index >= 0 && static_cast<std::size_t>(index) < ValidCount() ? &devices[index] : nullptr;
    }
    // Stores a copy of the record after the valid ones; false (nothing stored) when the table is full.
    bool Add(const DeviceRecord& record) {
        if (count < 0 || count >= DEVICE_TABLE_CAPACITY) return false;
        devices[count++] = record;
        return true;
    }
    // Every byte zero: no records, nothing chosen.
    void Clear() { std::memset(this, 0, sizeof *this); }

private:
    std::size_t ValidCount() const { return static_cast<std::size_t>(std::clamp(count, 0, DEVICE_TABLE_CAPACITY)); }
};

static_assert(offsetof(DeviceTable, devices) == 8);
static_assert(sizeof(DeviceTable) == 8 + 100 * 1396);
