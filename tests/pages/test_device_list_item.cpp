// Device list rows: the three lines shown for a device record, whatever bytes the record holds, what
// a screen reader reads, and the record of the table a row names.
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
    const wchar_t* line1;
    const wchar_t* line2;
    const wchar_t* line3;
};

// An adapter table whose adapter record 1 holds the case's device as record `index`.
AdapterTable OneDevice(const RecordText& c, int index) {
    AdapterTable adapters(2);
    AdapterRecord& a = adapters[1];
    a.kind = c.kind;
    a.table.count = index + 1;
    DeviceRecord& d = a.table.devices[index];
    std::strncpy(d.product, c.product, sizeof d.product - 1);
    std::strncpy(d.hostname, c.hostname, sizeof d.hostname - 1);
    std::strncpy(d.ip_addr, c.ip, sizeof d.ip_addr - 1);
    std::strncpy(d.cups_product, c.cups_product, sizeof d.cups_product - 1);
    return adapters;
}

TEST(DeviceListItem, ARowShowsItsThreeLinesAndKnowsItsPlace) {
    const RecordText cases[] = {
        {"with host name", "Lumiro N300", "living-room", "192.168.0.1", "Acme Laser 200", ADAPTER_KIND_ETHERNET,
         L"Lumiro N300 (living-room)", L"IP주소:192.168.0.1", L"USB 포트에 연결된 프린터: Acme Laser 200"},
        {"no host name", "Lumiro NAS2", "", "192.168.0.20", "Inkwell Photo 9", ADAPTER_KIND_ETHERNET, L"Lumiro NAS2",
         L"IP주소:192.168.0.20", L"USB 포트에 연결된 프린터: Inkwell Photo 9"},
        {"wireless adapter", "A", "서재-nas", "", " L4", ADAPTER_KIND_WIRELESS, L"A (서재-nas)", L"IP주소:",
         L"USB 포트에 연결된 프린터:  L4"},
        {"other kinds count as wireless", "A", "", "1.2.3.4", "P", 24, L"A", L"IP주소:1.2.3.4",
         L"USB 포트에 연결된 프린터: P"},
        // Line feeds and other control characters from the network would break a line: they
        // become blanks.
        {"line feeds inside fields", "X\n9\n9", "h\r\nost\t", "1.2\n3", "P\n7\x7f", ADAPTER_KIND_ETHERNET,
         L"X 9 9 (h  ost )", L"IP주소:1.2 3", L"USB 포트에 연결된 프린터: P 7 "},
    };
    for (const RecordText& c : cases) {
        const AdapterTable adapters = OneDevice(c, 2);
        const std::unique_ptr<DeviceRow> row = MakeDeviceRow(adapters, 1, 2);
        ASSERT_NE(row, nullptr) << c.name;
        const DeviceRowLines lines = DeviceRowText(*row);
        EXPECT_EQ(lines.line1, c.line1) << c.name;
        EXPECT_EQ(lines.line2, c.line2) << c.name;
        EXPECT_EQ(lines.line3, c.line3) << c.name;
        EXPECT_EQ(row->adapter, 1) << c.name;
        EXPECT_EQ(row->device, 2) << c.name;
        EXPECT_EQ(row->wired, c.kind == ADAPTER_KIND_ETHERNET) << c.name;
    }
}

TEST(DeviceListItem, HostNamesAreCutTo59CharactersAndAnyBytesStayOnOneLine) {
    DeviceRow row;
    DeviceRecord& d = row.record;
    std::strcpy(d.product, "M");

    std::memset(d.hostname, 'h', 63);  // the most the record keeps
    EXPECT_EQ(DeviceRowText(row).line1, L"M (" + std::wstring(59, L'h') + L")");

    // 63 bytes of Hangul (21 syllables of 3 bytes) are shown whole.
    std::string hangul;
    for (int i = 0; i < 21; ++i) hangul += "가";
    std::memcpy(d.hostname, hangul.data(), 63);
    EXPECT_EQ(DeviceRowText(row).line1, L"M (" + std::wstring(21, L'가') + L")");

    // A syllable cut in the middle, stray bytes, C1 controls, fields that fill their whole width
    // with no NUL: each line is still one line.
    const char* hostile[] = {"\xea\xb0", "\xff\xfe\x0a\x0a", "\xc2\x85next\xe2\x80\xa8line", "%0A+&=\x1b[2J"};
    for (const char* bytes : hostile) {
        std::memset(d.hostname, 0, sizeof d.hostname);
        std::memcpy(d.hostname, bytes, std::strlen(bytes));
        std::memset(d.product, 'P', sizeof d.product);
        std::memset(d.ip_addr, '\n', sizeof d.ip_addr);
        const DeviceRowLines lines = DeviceRowText(row);
        EXPECT_EQ(lines.line1.substr(0, 32), std::wstring(32, L'P'));
        EXPECT_EQ(lines.line2, L"IP주소:" + std::wstring(20, L' '));
        for (const std::wstring* line : {&lines.line1, &lines.line2, &lines.line3}) {
            for (wchar_t ch : *line) EXPECT_GE(static_cast<unsigned>(ch), 0x20u) << bytes;
        }
    }
}

// A screen reader reads a row by its three lines, never by the icon kind or its place.
TEST(DeviceListItem, AScreenReaderReadsTheShownLinesOnly) {
    const RecordText c{"living room", "Lumiro N300", "living-room", "192.168.0.1", "Laser 200", 6, nullptr, nullptr, nullptr};
    const AdapterTable adapters = OneDevice(c, 2);
    const std::unique_ptr<DeviceRow> row = MakeDeviceRow(adapters, 1, 2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(DeviceRowReading(*row), L"Lumiro N300 (living-room), IP주소:192.168.0.1, USB 포트에 연결된 프린터: Laser 200");
}

// A row is made only for a valid record of the table: a place outside the adapter table, below 0 or
// past the table's valid records (whatever its count says) makes none.
TEST(DeviceListItem, ARowIsMadeOnlyForAValidRecord) {
    AdapterTable adapters(2);
    adapters[0].kind = ADAPTER_KIND_WIRELESS;
    adapters[0].table.count = 3;
    adapters[1].table.count = -5;  // a damaged count holds no record
    std::strcpy(adapters[0].table.devices[2].product, "N2");
    const struct {
        int adapter, device;
        bool made;
    } cases[] = {{0, 2, true}, {0, 3, false}, {1, 0, false}, {2, 0, false}, {-1, 2, false}, {0, -1, false}};
    for (const auto& c : cases) {
        const std::unique_ptr<DeviceRow> row = MakeDeviceRow(adapters, c.adapter, c.device);
        EXPECT_EQ(row != nullptr, c.made) << c.adapter << "/" << c.device;
    }
    const std::unique_ptr<DeviceRow> row = MakeDeviceRow(adapters, 0, 2);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->record.product, "N2");  // a copy of the record, not a pointer into the table
    EXPECT_NE(&row->record, &adapters[0].table.devices[2]);
    EXPECT_FALSE(row->wired);
}

// A row names a record of the table only while that place still holds the same box.
TEST(DeviceListItem, ARowNamesARecordOnlyInsideTheTableAndItsCount) {
    AdapterTable adapters(2);
    adapters[0].table.count = 2;
    adapters[1].table.count = 1000;  // a damaged count never reaches past the 100 records
    adapters[1].table.devices[99].mac[5] = 99;
    struct Case {
        int adapter, device;
        bool found;
    } cases[] = {
        {0, 0, true}, {0, 1, true}, {0, 2, false}, {1, 99, true}, {1, 100, false},
        {2, 0, false}, {-1, 0, false}, {0, -1, false},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<DeviceRow> row = MakeDeviceRow(adapters, c.adapter, c.device);
        EXPECT_EQ(row != nullptr, c.found) << c.adapter << "/" << c.device;
        DeviceRow placed;  // a row of an earlier list, naming the place directly
        placed.adapter = c.adapter;
        placed.device = c.device;
        if (c.found) placed.record = adapters[static_cast<std::size_t>(c.adapter)].table.devices[c.device];
        DeviceRecord* record = FindRowRecord(adapters, placed);
        EXPECT_EQ(record != nullptr, c.found) << c.adapter << "/" << c.device;
        if (record != nullptr) {
            EXPECT_EQ(record, &adapters[static_cast<std::size_t>(c.adapter)].table.devices[c.device]);
        }
    }
    // The search was run again and another box now stands at that place: the old row names nothing.
    const std::unique_ptr<DeviceRow> row = MakeDeviceRow(adapters, 1, 99);
    ASSERT_NE(row, nullptr);
    adapters[1].table.devices[99].mac[5] = 7;
    EXPECT_EQ(FindRowRecord(adapters, *row), nullptr);
}

}  // namespace
