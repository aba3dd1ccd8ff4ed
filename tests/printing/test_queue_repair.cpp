// Boxes that moved: only a remembered box met at a new address has its queue pointed there, only
// while that queue still prints where the wizard set it, and each repair is made once.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "link/text_field.h"
#include "printing/queue_repair.h"

namespace {

DeviceRecord Box(const char* mac, const char* ip, int port, const char* printer) {
    DeviceRecord d{};
    MacAddress m{};
    EXPECT_TRUE(ParseMacText(mac, &m));
    std::memcpy(d.mac, m.data(), 6);
    FillTextField(d.ip_addr, ip);
    d.cups_port = port;
    FillTextField(d.cups_name, printer);
    return d;
}

RememberedBox Remembered(const char* mac, const char* queue, const char* uri) {
    RememberedBox b;
    EXPECT_TRUE(ParseMacText(mac, &b.mac));
    b.queue = queue;
    b.device_uri = uri;
    return b;
}

// A CUPS of queues and their devices that changes a device only while it is the expected one.
struct FakeCups {
    std::map<std::string, std::string> devices;
    int changes = 0;
    ChangeDevice Change() {
        return [this](const std::string& q, const std::string& expected, const std::string& uri) {
            auto it = devices.find(q);
            if (it == devices.end() || it->second != expected) return false;
            it->second = uri;
            ++changes;
            return true;
        };
    }
};

constexpr const char* OLD = "ipp://192.168.0.20:6310/printers/Colour%20Inkjet";
constexpr const char* NEW = "ipp://192.168.0.21:6310/printers/Colour%20Inkjet";

TEST(QueueRepairTest, TheDeviceUriIsTheOneTheSpoolerGivesTheDoubleClicksAddress) {
    EXPECT_EQ(DeviceUriOfRecord(Box("02:4c:10:00:00:02", "192.168.0.20", 6310, "Colour Inkjet")), OLD);
    EXPECT_EQ(DeviceUriOfRecord(Box("02:4c:10:00:00:02", "not an address", 6310, "x")), "");
    EXPECT_EQ(DeviceAddressText(NEW), "192.168.0.21:6310");
}

TEST(QueueRepairTest, AMovedBoxHasItsQueueRepairedOnceAndTheRememberedDeviceFollows) {
    FakeCups cups{{{"Colour_Inkjet", OLD}, {"Office_Printer", "ipp://192.168.0.1:631/printers/Office%20Printer"}}};
    std::vector<RememberedBox> remembered = {Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD),
                                             Remembered("02:4c:10:00:00:01", "Office_Printer", "ipp://192.168.0.1:631/printers/Office%20Printer")};
    const DeviceRecord moved = Box("02:4c:10:00:00:02", "192.168.0.21", 6310, "Colour Inkjet");
    const DeviceRecord stayed = Box("02:4c:10:00:00:01", "192.168.0.1", 631, "Office Printer");
    const DeviceRecord stranger = Box("02:4c:10:00:00:09", "192.168.0.99", 631, "Colour Inkjet");
    auto repairs = RepairQueues({&stayed, &moved, &stranger}, remembered, cups.Change());
    ASSERT_EQ(repairs.size(), 1u);
    EXPECT_EQ(repairs[0].queue, "Colour_Inkjet");
    EXPECT_EQ(repairs[0].old_device, OLD);
    EXPECT_EQ(repairs[0].new_device, NEW);
    EXPECT_EQ(cups.devices["Colour_Inkjet"], NEW);
    EXPECT_EQ(remembered[0].device_uri, NEW);
    EXPECT_EQ(RepairMessageText(repairs[0]),
              L"프린터 서버의 주소가 바뀌어 프린터 'Colour_Inkjet'의 주소를 새 주소로 바꾸었습니다.\n이전 주소: 192.168.0.20:6310\n새 주소: 192.168.0.21:6310");
    // The next search finds the box where the queue now prints: nothing more to say.
    EXPECT_TRUE(RepairQueues({&moved}, remembered, cups.Change()).empty());
    EXPECT_EQ(cups.changes, 1);
}

TEST(QueueRepairTest, ABoxThatNowSharesAnotherPrinterKeepsTheOldPrintersQueue) {
    FakeCups cups{{{"Colour_Inkjet", OLD}}};
    std::vector<RememberedBox> remembered = {Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD)};
    const DeviceRecord other_printer = Box("02:4c:10:00:00:02", "192.168.0.20", 6310, "Label Writer");
    const DeviceRecord other_port = Box("02:4c:10:00:00:02", "192.168.0.20", 631, "Colour Inkjet");
    auto repairs = RepairQueues({&other_printer}, remembered, cups.Change());
    EXPECT_TRUE(repairs.empty());
    EXPECT_EQ(cups.devices["Colour_Inkjet"], OLD);
    // The same printer behind another port is the same printer moved.
    repairs = RepairQueues({&other_port}, remembered, cups.Change());
    ASSERT_EQ(repairs.size(), 1u);
    EXPECT_EQ(cups.devices["Colour_Inkjet"], "ipp://192.168.0.20:631/printers/Colour%20Inkjet");
}

TEST(QueueRepairTest, AQueueChangedOrRemovedByHandIsLeftAlone) {
    FakeCups cups{{{"Colour_Inkjet", "ipp://10.9.9.9:631/printers/set-by-hand"}}};
    std::vector<RememberedBox> remembered = {Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD),
                                             Remembered("02:4c:10:00:00:02", "Removed_Queue", OLD)};
    const DeviceRecord moved = Box("02:4c:10:00:00:02", "192.168.0.21", 6310, "Colour Inkjet");
    EXPECT_TRUE(RepairQueues({&moved}, remembered, cups.Change()).empty());
    EXPECT_EQ(cups.devices["Colour_Inkjet"], "ipp://10.9.9.9:631/printers/set-by-hand");
    EXPECT_EQ(remembered[0].device_uri, OLD);
    EXPECT_EQ(cups.changes, 0);
}

}  // namespace
