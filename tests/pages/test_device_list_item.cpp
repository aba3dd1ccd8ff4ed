// Device list items: the six-field text from a device record, whatever bytes the record holds, and
// reading it back with the indexes checked against the adapter table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pages/device_list_item.h"

namespace {

struct RecordText {
    const char* name;
    const char* product;
    const char* hostname;
    const char* ip;
    const char* cups_product;
    int kind;
    const wchar_t* expected;
};

AdapterRecord OneDevice(const RecordText& c, int index) {
    AdapterRecord a{};
    a.kind = c.kind;
    a.table.count = index + 1;
    DeviceRecord& d = a.table.devices[index];
    std::strncpy(d.product, c.product, sizeof d.product - 1);
    std::strncpy(d.hostname, c.hostname, sizeof d.hostname - 1);
    std::strncpy(d.ip_addr, c.ip, sizeof d.ip_addr - 1);
    std::strncpy(d.cups_product, c.cups_product, sizeof d.cups_product - 1);
    return a;
}

TEST(DeviceListItem, TextHasTheSixFieldsInTheirPlaces) {
    const RecordText cases[] = {
        {"with host name", "Lumiro N300", "living-room", "192.168.0.1", "Acme Laser 200", ADAPTER_KIND_ETHERNET,
         L"Lumiro N300 (living-room)\nIP주소:192.168.0.1\n0\n2\n1\nUSB 포트에 연결된 프린터: Acme Laser 200"},
        {"no host name", "Lumiro NAS2", "", "192.168.0.20", "Inkwell Photo 9", ADAPTER_KIND_ETHERNET,
         L"Lumiro NAS2\nIP주소:192.168.0.20\n0\n2\n1\nUSB 포트에 연결된 프린터: Inkwell Photo 9"},
        {"wireless adapter", "A", "서재-nas", "", " L4", ADAPTER_KIND_WIRELESS,
         L"A (서재-nas)\nIP주소:\n1\n2\n1\nUSB 포트에 연결된 프린터:  L4"},
        {"other kinds count as wireless", "A", "", "1.2.3.4", "P", 24,
         L"A\nIP주소:1.2.3.4\n1\n2\n1\nUSB 포트에 연결된 프린터: P"},
        // Line feeds and other control characters from the network would move the hidden
        // indexes: they become blanks.
        {"line feeds inside fields", "X\n9\n9", "h\r\nost\t", "1.2\n3", "P\n7\x7f", ADAPTER_KIND_ETHERNET,
         L"X 9 9 (h  ost )\nIP주소:1.2 3\n0\n2\n1\nUSB 포트에 연결된 프린터: P 7 "},
    };
    for (const RecordText& c : cases) {
        const AdapterRecord a = OneDevice(c, 2);
        EXPECT_EQ(BuildDeviceItemText(a, 2, 1), c.expected) << c.name;
        DeviceItem item;
        ASSERT_TRUE(ParseDeviceItem(BuildDeviceItemText(a, 2, 1), &item)) << c.name;
        EXPECT_EQ(item.device, 2) << c.name;
        EXPECT_EQ(item.adapter, 1) << c.name;
    }
}

TEST(DeviceListItem, HostNamesAreCutTo59CharactersAndAnyBytesStayOnOneLine) {
    AdapterRecord a{};
    a.kind = ADAPTER_KIND_ETHERNET;
    a.table.count = 1;
    DeviceRecord& d = a.table.devices[0];
    std::strcpy(d.product, "M");

    std::memset(d.hostname, 'h', 63);  // the most the record keeps
    DeviceItem item;
    ASSERT_TRUE(ParseDeviceItem(BuildDeviceItemText(a, 0, 0), &item));
    EXPECT_EQ(item.line1, L"M (" + std::wstring(59, L'h') + L")");

    // 63 bytes of Hangul (21 syllables of 3 bytes) are shown whole.
    std::string hangul;
    for (int i = 0; i < 21; ++i) hangul += "가";
    std::memcpy(d.hostname, hangul.data(), 63);
    ASSERT_TRUE(ParseDeviceItem(BuildDeviceItemText(a, 0, 0), &item));
    EXPECT_EQ(item.line1, L"M (" + std::wstring(21, L'가') + L")");

    // A syllable cut in the middle, stray bytes, C1 controls, fields that fill their whole width
    // with no NUL: each still gives exactly six fields and one line per field.
    const char* hostile[] = {"\xea\xb0", "\xff\xfe\x0a\x0a", "\xc2\x85next\xe2\x80\xa8line", "%0A+&=\x1b[2J"};
    for (const char* bytes : hostile) {
        std::memset(d.hostname, 0, sizeof d.hostname);
        std::memcpy(d.hostname, bytes, std::strlen(bytes));
        std::memset(d.product, 'P', sizeof d.product);
        std::memset(d.ip_addr, '\n', sizeof d.ip_addr);
        const std::wstring text = BuildDeviceItemText(a, 0, 0);
        ASSERT_TRUE(ParseDeviceItem(text, &item)) << bytes;
        EXPECT_EQ(item.device, 0);
        EXPECT_EQ(item.adapter, 0);
        EXPECT_EQ(item.line1.substr(0, 32), std::wstring(32, L'P'));
        EXPECT_EQ(item.line2, L"IP주소:" + std::wstring(20, L' '));
        for (wchar_t ch : item.line1) EXPECT_GE(static_cast<unsigned>(ch), 0x20u) << bytes;
    }
}

TEST(DeviceListItem, ReadingBackAcceptsOnlyTheSixFieldFormWithPlainIndexes) {
    struct Case {
        const wchar_t* text;
        bool parsed;
        int device, adapter;
    } cases[] = {
        {L"a\nb\n0\n3\n1\nc", true, 3, 1},
        {L"\n\n\n0\n0\n", true, 0, 0},
        {L"a\nb\n0\n3\n1", false, 0, 0},          // five fields
        {L"a\nb\n0\n3\n1\nc\nd", false, 0, 0},    // seven
        {L"a\nb\n0\n-1\n+1\nc", true, -1, -1},    // signs are not the page's
        {L"a\nb\n0\n3x\n \nc", true, -1, -1},
        {L"a\nb\n0\n99999999999\n1\nc", true, -1, 1},  // no overflow into a small number
        {L"", false, 0, 0},
    };
    for (const Case& c : cases) {
        DeviceItem item;
        EXPECT_EQ(ParseDeviceItem(c.text, &item), c.parsed) << testing::PrintToString(std::wstring(c.text));
        if (!c.parsed) continue;
        EXPECT_EQ(item.device, c.device);
        EXPECT_EQ(item.adapter, c.adapter);
    }
}

// A screen reader reads an item by its three shown lines, never by the icon kind or the indexes.
TEST(DeviceListItem, AScreenReaderReadsTheShownLinesOnly) {
    const RecordText c{"living room", "Lumiro N300", "living-room", "192.168.0.1", "Laser 200", 6, nullptr};
    const std::wstring reading = DeviceItemReading(BuildDeviceItemText(OneDevice(c, 2), 2, 7));
    EXPECT_EQ(reading, L"Lumiro N300 (living-room), IP주소:192.168.0.1, USB 포트에 연결된 프린터: Laser 200");
    // Not an item's text (a list filled by someone else): read as it is.
    EXPECT_EQ(DeviceItemReading(L"a\nb\n0\n3"), L"a\nb\n0\n3");
    EXPECT_EQ(DeviceItemReading(L""), L"");
}

TEST(DeviceListItem, AnItemNamesARecordOnlyInsideTheTableAndItsCount) {
    AdapterTable adapters(2);
    adapters[0].table.count = 2;
    adapters[1].table.count = 1000;  // a damaged count never reaches past the 100 records
    struct Case {
        int adapter, device;
        bool found;
    } cases[] = {
        {0, 0, true}, {0, 1, true}, {0, 2, false}, {1, 99, true}, {1, 100, false},
        {2, 0, false}, {-1, 0, false}, {0, -1, false},
    };
    for (const Case& c : cases) {
        DeviceItem item;
        item.adapter = c.adapter;
        item.device = c.device;
        DeviceRecord* record = FindItemRecord(adapters, item);
        EXPECT_EQ(record != nullptr, c.found) << c.adapter << "/" << c.device;
        if (record != nullptr) {
            EXPECT_EQ(record, &adapters[static_cast<std::size_t>(c.adapter)].table.devices[c.device]);
        }
    }
    EXPECT_EQ(BuildDeviceItemText(adapters[0], 100, 0), L"");  // no record 100 to read
}

}  // namespace
