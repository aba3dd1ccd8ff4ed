// The discovery command's output: the JSON document field by field, and the readable table's columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "app/discovery_report.h"
#include "link/text_field.h"

namespace {

// The test runs in the C locale, whose ANSI code page the platform takes as UTF-8.
const char KOREAN_HOST[] = "서재-nas";

// Only kind, device and MAC are set; the MAC's last byte tells adapters apart, so pc0 built with
// 0x10 is expected as 02:4c:00:00:00:10.
AdapterRecord Adapter(const char* device, std::int32_t kind, BYTE last_mac_byte) {
    AdapterRecord record{};
    record.kind = kind;
    FillTextField(record.device, device);
    const BYTE mac[6] = {0x02, 0x4c, 0x00, 0x00, 0x00, last_mac_byte};
    std::memcpy(record.mac, mac, 6);
    return record;
}

// Every field the report reads is filled; wireless_mode and lanwan_samenetwork are -1 so the JSON
// test can check negative numbers pass through, and the MAC's digits 0D and 0E check lower-case
// output with leading zeros.
DeviceRecord Device(const char* product, const char* host, const char* ip, std::int32_t port, const char* printer) {
    DeviceRecord d{};
    FillTextField(d.product, product);
    FillTextField(d.hostname, host);
    FillTextField(d.ip_addr, ip);
    d.cups_port = port;
    FillTextField(d.cups_name, printer);
    FillTextField(d.cups_product, "Acme Laser");
    FillTextField(d.cups_manufacturer, "Acme Laser");
    FillTextField(d.apcp_version, "1.0");
    d.lanwan_samenetwork = -1;
    d.wireless_mode = -1;
    const BYTE mac[6] = {0xAA, 0xBB, 0xCC, 0x0D, 0x0E, 0xF0};
    std::memcpy(d.mac, mac, 6);
    return d;
}

// pc0 gets two counted devices plus a third past count, and wlan0 none; kinds 6 and 71 are the
// values the table test expects shown as Ethernet and wireless.
AdapterTable SampleTable() {
    AdapterTable table;
    table.push_back(Adapter("pc0", 6, 0x10));
    table[0].table.count = 2;
    table[0].table.devices[0] = Device("Lumiro N300", "living-room", "192.168.0.1", 631, "Office Printer");
    table[0].table.devices[1] = Device("Lumiro NAS2", KOREAN_HOST, "192.168.0.20", 6310, "Colour Inkjet");
    // A record past count is not part of the result.
    table[0].table.devices[2] = Device("Ghost", "ghost", "10.0.0.9", 631, "Ghost");
    table.push_back(Adapter("wlan0", 71, 0x11));
    return table;
}

TEST(DiscoveryReportTest, JsonCarriesEveryRecordFieldWithItsType) {
    const nlohmann::json doc = nlohmann::json::parse(FormatDiscoveryJson(SampleTable()));
    ASSERT_EQ(doc["adapters"].size(), 2u);
    const nlohmann::json& pc0 = doc["adapters"][0];
    EXPECT_EQ(pc0["device"], "pc0");
    EXPECT_EQ(pc0["kind"], 6);
    EXPECT_EQ(pc0["mac"], "02:4c:00:00:00:10");
    ASSERT_EQ(pc0["devices"].size(), 2u);
    EXPECT_EQ(doc["adapters"][1]["kind"], 71);
    EXPECT_TRUE(doc["adapters"][1]["devices"].empty());

    const nlohmann::json& nas = pc0["devices"][1];
    const char* numbers[] = {"wireless_mode", "channel", "auth_mark", "auth_flag", "ret", "con_stauts",
                             "ifindex", "dhcp_auto_detect", "lanwan_samenetwork", "cups_port"};
    const char* texts[] = {"name", "hostname", "mac", "occupied_hw", "hw_addr", "version", "product", "ip_addr",
                           "subnet", "dhcp", "info", "wan_status", "apcp_version", "cups_name", "cups_product",
                           "cups_manufacturer"};
    // The key count must equal both lists together, so an extra or missing field fails here, not
    // only a field of the wrong type.
    EXPECT_EQ(nas.size(), std::size(numbers) + std::size(texts));
    for (const char* key : numbers) EXPECT_TRUE(nas[key].is_number_integer()) << key;
    for (const char* key : texts) EXPECT_TRUE(nas[key].is_string()) << key;
    EXPECT_EQ(nas["hostname"], KOREAN_HOST);
    EXPECT_EQ(nas["mac"], "aa:bb:cc:0d:0e:f0");
    EXPECT_EQ(nas["cups_port"], 6310);
    EXPECT_EQ(nas["wireless_mode"], -1);
    EXPECT_EQ(nas["lanwan_samenetwork"], -1);
}

// Columns are padded by display width: "Lumiro NAS2 / 서재-nas" is 20 characters but 22 columns,
// since each Hangul syllable takes two, so it gets 5 spaces to reach the 27 columns of "Lumiro
// N300 / living-room" plus its 2-space gap; the URL column joins ip, cups_port and cups_name.
TEST(DiscoveryReportTest, TableListsDevicesInAlignedColumns) {
    const std::string text = FormatDiscoveryTable(SampleTable());
    const std::string expected =
        "Adapter pc0 (Ethernet, 02:4c:00:00:00:10): 2 devices\n"
        "  MODEL / HOST NAME          IP ADDRESS    PRINTER URL                                      PRINTER\n"
        "  Lumiro N300 / living-room  192.168.0.1   http://192.168.0.1:631/printers/Office Printer   Acme Laser\n"
        "  Lumiro NAS2 / 서재-nas     192.168.0.20  http://192.168.0.20:6310/printers/Colour Inkjet  Acme Laser\n"
        "Adapter wlan0 (wireless, 02:4c:00:00:00:11): 0 devices\n";
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.find("Ghost"), std::string::npos);
}

// A box names itself with escape sequences and line feeds: the table shows them as visible escapes,
// so they neither drive the terminal nor forge rows; the JSON keeps the values as they are.
TEST(DiscoveryReportTest, ControlCharactersNeverReachTheTerminalRaw) {
    AdapterTable table;
    table.push_back(Adapter("pc0", 6, 0x10));
    table[0].table.count = 1;
    // The host carries a title-setting escape, a screen clear and a line feed followed by text
    // shaped like a row.
    const char* const evil_host = "a\x1b]2;owned\x07\x1b[2J\nForged / row  1.2.3.4";
    // The literals are split because a \x escape swallows every following hex digit, so "\x9b1m"
    // would not end at 9b; the printer name holds the C1 control U+009B and the right-to-left
    // override U+202E.
    table[0].table.devices[0] = Device("N\r300\x7f", evil_host, "10.0.0.1\x1b[8m", 631, "P\xc2\x9b" "1m\xe2\x80\xae" "fdp");
    const std::string text = FormatDiscoveryTable(table);
    for (const unsigned char c : text) {
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c != 0x7F)) << "raw control byte " << static_cast<int>(c);
    }
    // Three line feeds means the host's embedded line feed came out as the visible \x0A and forged
    // no row.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;  // the adapter, the heading, one device
    EXPECT_NE(text.find("N\\x0D300\\x7F / a\\x1B]2;owned\\x07\\x1B[2J\\x0AForged / row  1.2.3.4"), std::string::npos)
        << text;
    EXPECT_NE(text.find("10.0.0.1\\x1B[8m"), std::string::npos) << text;
    EXPECT_NE(text.find("/printers/P\\x9B1m\\u202Efdp"), std::string::npos) << text;
    // The JSON keeps the raw control bytes; the expected value is the name's first 63 bytes, what
    // the record's hostname field holds.
    EXPECT_EQ(nlohmann::json::parse(FormatDiscoveryJson(table))["adapters"][0]["devices"][0]["hostname"],
              std::string(evil_host).substr(0, 63));
}

TEST(DiscoveryReportTest, NoAdapterIsSaidPlainly) {
    // With no adapter the table says so in words, and the JSON still carries all three lists,
    // empty.
    EXPECT_NE(FormatDiscoveryTable({}).find("No network adapter"), std::string::npos);
    EXPECT_EQ(nlohmann::json::parse(FormatDiscoveryJson({})), nlohmann::json::parse(R"({"adapters":[],"repaired_queues":[],"unconfirmed_boxes":[]})"));
}

// A queue repaired by the search: a line after the table, an entry in the document.
TEST(DiscoveryReportTest, ARepairedQueueIsNamedInTheTableAndTheDocument) {
    QueueRepair repair;
    // The line shows only host:port from each device URI, while the JSON entry keeps the full URIs
    // and the MAC in lower-case colon form.
    ASSERT_TRUE(ParseMacText("02:4c:10:00:00:02", &repair.mac));
    repair.queue = "Colour_Inkjet";
    repair.old_device = "ipp://192.168.0.20:6310/printers/Colour%20Inkjet";
    repair.new_device = "ipp://192.168.0.21:6310/printers/Colour%20Inkjet";
    EXPECT_EQ(FormatRepairLines({repair}),
              "Queue Colour_Inkjet repaired: box 02:4c:10:00:00:02 moved from 192.168.0.20:6310 to 192.168.0.21:6310 "
              "(device ipp://192.168.0.21:6310/printers/Colour%20Inkjet)\n");
    const nlohmann::json doc = nlohmann::json::parse(FormatDiscoveryJson({}, {repair}));
    ASSERT_EQ(doc["repaired_queues"].size(), 1u);
    EXPECT_EQ(doc["repaired_queues"][0], nlohmann::json::parse(R"({"queue":"Colour_Inkjet","mac":"02:4c:10:00:00:02",
        "old_device":"ipp://192.168.0.20:6310/printers/Colour%20Inkjet","new_device":"ipp://192.168.0.21:6310/printers/Colour%20Inkjet"})"));
    EXPECT_TRUE(doc["unconfirmed_boxes"].empty());

    // A box met at an address it could not be confirmed at: its own line and list, no repair.
    QueueRepair unconfirmed = repair;
    // Unconfirmed moves the box from repaired_queues to unconfirmed_boxes, where old_device is
    // listed as device and new_device as answered_device.
    unconfirmed.result = RepairResult::Unconfirmed;
    EXPECT_EQ(FormatRepairLines({unconfirmed}),
              "Queue Colour_Inkjet not repaired: box 02:4c:10:00:00:02 answered from 192.168.0.21:6310, an address the "
              "wizard could not confirm; the queue still prints to 192.168.0.20:6310\n");
    const nlohmann::json doc2 = nlohmann::json::parse(FormatDiscoveryJson({}, {unconfirmed}));
    EXPECT_TRUE(doc2["repaired_queues"].empty());
    ASSERT_EQ(doc2["unconfirmed_boxes"].size(), 1u);
    EXPECT_EQ(doc2["unconfirmed_boxes"][0], nlohmann::json::parse(R"({"queue":"Colour_Inkjet","mac":"02:4c:10:00:00:02",
        "device":"ipp://192.168.0.20:6310/printers/Colour%20Inkjet","answered_device":"ipp://192.168.0.21:6310/printers/Colour%20Inkjet"})"));
}

}  // namespace
