// One item of the device list: the six-field text the list box keeps for a device seen through an
// adapter, reading it back, and drawing it (icon and three lines on a coloured row).
//
// The item text is six fields joined by line feeds:
//   1  product, or product " (" hostname ")" when the host name is not empty   line 1
//   2  "IP주소:" ip_addr                                                         line 2
//   3  "0" for an Ethernet adapter (kind 6), else "1"                          the icon
//   4  index of the device in its adapter record's devices, decimal           hidden
//   5  index of the adapter record in the adapter table, decimal              hidden
//   6  "USB 포트에 연결된 프린터: " cups_product                                  line 3
// The device's texts come from the network: a line feed or any other control character in them
// becomes a blank, so that a field never spills into the next one and the hidden indexes stay in
// their places.
#pragma once

#include <string>

#include "adapters/adapter_inventory.h"
#include "platform/controls/control_types.h"
#include "platform/core/types.h"

inline constexpr int DEVICE_ITEM_FIELDS = 6;
inline constexpr int DEVICE_ITEM_HEIGHT = 53;
// At most this many characters of a host name are shown (a buffer of 60 wide characters).
inline constexpr int DEVICE_ITEM_HOSTNAME_CHARS = 59;

inline constexpr UINT IDI_WIRED_ADAPTER = 213;     // 32 x 32: a cable connection
inline constexpr UINT IDI_WIRELESS_ADAPTER = 214;  // 32 x 32: the same with a wireless sign

inline constexpr const wchar_t* TEXT_ITEM_IP = L"IP주소:";
inline constexpr const wchar_t* TEXT_ITEM_PRINTER = L"USB 포트에 연결된 프린터: ";

// The fields of an item text, as the page draws them and the printer connection reads them.
struct DeviceItem {
    std::wstring line1;
    std::wstring line2;
    std::wstring kind;  // "0" wired, anything else wireless
    int device = -1;    // -1 when field 4 is not a plain decimal number
    int adapter = -1;   // -1 when field 5 is not
    std::wstring line3;
};

// A text field of a device record (ANSI code page, NUL-terminated within `width` bytes or cut
// there) as wide text fit for one line: control characters become blanks.
std::wstring DeviceFieldText(const char* field, std::size_t width);

// The item text of device `device_index` of `adapter`, which is record `adapter_index` of the table.
std::wstring BuildDeviceItemText(const AdapterRecord& adapter, int device_index, int adapter_index);

// Splits an item text at its line feeds. False (and `out` untouched) unless it has exactly six fields.
bool ParseDeviceItem(const std::wstring& text, DeviceItem* out);

// What a screen reader reads for an item: its three shown lines, in reading order, never the
// hidden fields; the whole text when it is not an item text.
std::wstring DeviceItemReading(const std::wstring& text);

// The record an item names, or null when its indexes name no valid record: the adapter index must
// lie inside the table and the device index below that record's count (itself at most 100).
DeviceRecord* FindItemRecord(AdapterTable& adapters, const DeviceItem& item);

// The icons of the two adapter kinds, loaded once from the program's resources.
struct DeviceItemIcons {
    DeviceItemIcons();
    ~DeviceItemIcons();
    DeviceItemIcons(const DeviceItemIcons&) = delete;
    DeviceItemIcons& operator=(const DeviceItemIcons&) = delete;
    HICON wired = nullptr;
    HICON wireless = nullptr;
};

// Fills the row with its colour (selected, odd or even) and, when `text` is not empty, draws the
// icon and the three lines in the DC's font. Returns false for an empty text: the row is then
// left to default processing.
bool DrawDeviceItem(const DRAWITEMSTRUCT& dis, const std::wstring& text, const DeviceItemIcons& icons);
