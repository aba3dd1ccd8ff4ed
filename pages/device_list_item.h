// One row of the device list: the record it shows (the list item's data), its three lines, how a
// screen reader reads it, the record of the table it names, and drawing it (icon and three lines on
// a coloured row).
//
// A row shows three lines:
//   1  product, or product " (" hostname ")" when the host name is not empty
//   2  "IP주소:" ip_addr
//   3  "USB 포트에 연결된 프린터: " cups_product
// and the icon of its adapter's kind. The device's texts come from the network: a line feed or any
// other control character in them becomes a blank, so that a field never spills into the next line.
#pragma once

#include <memory>
#include <string>

#include "adapters/adapter_inventory.h"
#include "platform/controls/control_types.h"
#include "platform/core/types.h"

inline constexpr int DEVICE_ITEM_HEIGHT = 53;
// At most this many characters of a host name are shown (a buffer of 60 wide characters).
inline constexpr int DEVICE_ITEM_HOSTNAME_CHARS = 59;

inline constexpr UINT IDI_WIRED_ADAPTER = 213;     // 32 x 32: a cable connection
inline constexpr UINT IDI_WIRELESS_ADAPTER = 214;  // 32 x 32: the same with a wireless sign

inline constexpr const wchar_t* TEXT_ITEM_IP = L"IP주소:";
inline constexpr const wchar_t* TEXT_ITEM_PRINTER = L"USB 포트에 연결된 프린터: ";

// One row of the list. Ownership: the device list page owns its rows, one per list item, whose item
// data points at it, and keeps them until it fills the list again. Threading: user-interface thread
// only.
struct DeviceRow {
    DeviceRecord record{};  // a copy: a row never reads an adapter table rebuilt under it ("재 검색")
    int adapter = -1;       // the adapter record's index in the adapter table
    int device = -1;        // the record's index in that adapter's table
    bool wired = false;     // an Ethernet adapter (kind 6); any other kind shows the wireless icon
};

// The three lines a row shows, each a single line of text.
struct DeviceRowLines {
    std::wstring line1;
    std::wstring line2;
    std::wstring line3;
};

// A text field of a device record (ANSI code page, NUL-terminated within `width` bytes or cut
// there) as wide text fit for one line: control characters become blanks.
std::wstring DeviceFieldText(const char* field, std::size_t width);

// The row of record `device_index` of adapter record `adapter_index`, or null when that names no
// valid record.
std::unique_ptr<DeviceRow> MakeDeviceRow(const AdapterTable& adapters, int adapter_index, int device_index);

// What the row shows.
DeviceRowLines DeviceRowText(const DeviceRow& row);

// What a screen reader reads for a row: its three lines, in reading order.
std::wstring DeviceRowReading(const DeviceRow& row);

// The record of the table that the row shows, or null when the row's place names no valid record or
// a record of another box (the list of an earlier search, while the adapter table has been rebuilt).
DeviceRecord* FindRowRecord(AdapterTable& adapters, const DeviceRow& row);

// The icons of the two adapter kinds, loaded once from the program's resources. Ownership: the device
// list page's, made at its first drawing. Threading: user-interface thread only.
struct DeviceItemIcons {
    DeviceItemIcons();
    ~DeviceItemIcons();
    DeviceItemIcons(const DeviceItemIcons&) = delete;
    DeviceItemIcons& operator=(const DeviceItemIcons&) = delete;
    HICON wired = nullptr;
    HICON wireless = nullptr;
};

// Fills the item with its colour (selected, odd or even) and, when it has a row, draws the row's icon
// and three lines in the DC's font. Returns false without a row: the item is then left to default
// processing.
bool DrawDeviceItem(const DRAWITEMSTRUCT& dis, const DeviceRow* row, const DeviceItemIcons& icons);
