// Boxes that moved: only a remembered box met at a new address, where the printer proves to be the
// remembered one, has its queue pointed there, only while that queue still prints where the wizard
// set it, and each repair is made once; a box that cannot be confirmed leaves the queue alone.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "link/text_field.h"
#include "printing/queue_repair.h"

namespace {

// Builds a found box record from text. A MAC that does not parse fails the calling test through
// EXPECT_TRUE instead of aborting it, so the checks that follow still run.
DeviceRecord Box(const char* mac, const char* ip, int port, const char* printer) {
    DeviceRecord d{};
    MacAddress m{};
    EXPECT_TRUE(ParseMacText(mac, &m));
    // Copies exactly six bytes, the length of a MAC, from the parsed address into the record's raw
    // field.
    std::memcpy(d.mac, m.data(), 6);
    FillTextField(d.ip_addr, ip);
    d.cups_port = port;
    FillTextField(d.cups_name, printer);
    return d;
}

// The uuid and the model below are the defaults for both Remembered and TheInkjetEverywhere. A
// remembered box and the fake printer therefore agree unless a case overrides one of them.
constexpr const char* INKJET_UUID = "urn:uuid:5ee2b0a8-7c4e-3d0e-6b1f-4a2c9d1e0f11";
constexpr const char* INKJET_MODEL = "Inkwell Photo 9";

// Passing "" for uuid or model builds an entry that remembers no uuid or no model. The unconfirmed
// cases use this to test fallback to the model and an entry that remembers neither.
RememberedBox Remembered(const char* mac, const char* queue, const char* uri, const char* uuid = INKJET_UUID,
                         const char* model = INKJET_MODEL) {
    RememberedBox b;
    EXPECT_TRUE(ParseMacText(mac, &b.mac));
    b.queue = queue;
    b.device_uri = uri;
    b.printer_uuid = uuid;
    b.make_and_model = model;
    return b;
}

using lumiro::printing::IdentityAnswer;
using lumiro::printing::PrinterIdentity;

// Printers by the URL they are asked at; a URL not listed does not answer.
struct FakePrinters {
    // Lookup is by exact wide string. A URL that differs in case, port or escaping from the one
    // the repair code builds counts as unlisted.
    std::map<std::wstring, PrinterIdentity> at;
    // This is the answer an unlisted URL gets. Cases set it to WantsLogIn or NoAnswer to model a
    // printer that does not identify itself.
    IdentityAnswer unlisted = IdentityAnswer::NoAnswer;
    // Records every URL the repair code asked, in order, including those that got no answer. Tests
    // compare it to prove which printers were contacted, or that none were.
    std::vector<std::wstring> asked;
    // The returned callback captures this, so the FakePrinters must outlive every RepairCalls
    // built from it. Each call logs the URL first and writes *identity only when it returns
    // Answered.
    AskIdentity Ask() {
        return [this](const std::wstring& url, PrinterIdentity* identity) {
            asked.push_back(url);
            auto it = at.find(url);
            if (it == at.end()) return unlisted;
            *identity = it->second;
            return IdentityAnswer::Answered;
        };
    }
};

// The same Colour Inkjet wherever it is asked.
FakePrinters TheInkjetEverywhere(const std::vector<std::wstring>& urls) {
    FakePrinters printers;
    // Every listed URL answers with the same uuid and model. The identity check then passes
    // wherever it is asked, and only the URL list decides who answers at all.
    for (const std::wstring& url : urls) printers.at[url] = PrinterIdentity{INKJET_UUID, INKJET_MODEL};
    return printers;
}

// A CUPS of queues and their devices that changes a device only while it is the expected one.
struct FakeCups {
    // Maps each queue name to its device URI, as the spooler's configuration would.
    std::map<std::string, std::string> devices;
    // Counts only successful changes. Tests use it to prove that a repair happened exactly once,
    // or never.
    int changes = 0;
    // True only when the queue exists and its device equals uri exactly; a missing queue gives
    // false, not an error.
    bool PrintsTo(const std::string& q, const std::string& uri) const {
        auto it = devices.find(q);
        return it != devices.end() && it->second == uri;
    }
    // Acts as a compare-and-set: the device is replaced only while it still equals expected. A
    // queue edited or removed by hand is refused, and changes stays as it was.
    bool Change(const std::string& q, const std::string& expected, const std::string& uri) {
        if (!PrintsTo(q, expected)) return false;
        devices[q] = uri;
        ++changes;
        return true;
    }
};

// Bundles the three callbacks RepairQueues is given: checking a queue's device, asking a printer's
// identity, and changing a device. Both fakes are captured by reference and must outlive the
// result.
RepairCalls Calls(FakeCups& cups, FakePrinters& printers) {
    return RepairCalls{[&cups](const std::string& q, const std::string& uri) { return cups.PrintsTo(q, uri); }, printers.Ask(),
                       [&cups](const std::string& q, const std::string& expected, const std::string& uri) {
                           return cups.Change(q, expected, uri);
                       }};
}

// OLD and NEW differ only in the host's last octet.
constexpr const char* OLD = "ipp://192.168.0.20:6310/printers/Colour%20Inkjet";
constexpr const char* NEW = "ipp://192.168.0.21:6310/printers/Colour%20Inkjet";
// This is the http URL at which the printer behind NEW is asked, with the space unescaped.
// FakePrinters must list exactly this key for the moved box to answer.
const std::wstring NEW_URL = L"http://192.168.0.21:6310/printers/Colour Inkjet";

TEST(QueueRepairTest, TheDeviceUriIsTheOneTheSpoolerGivesTheDoubleClicksAddress) {
    EXPECT_EQ(DeviceUriOfRecord(Box("02:4c:10:00:00:02", "192.168.0.20", 6310, "Colour Inkjet")), OLD);
    EXPECT_EQ(DeviceUriOfRecord(Box("02:4c:10:00:00:02", "not an address", 6310, "x")), "");
    EXPECT_EQ(DeviceAddressText(NEW), "192.168.0.21:6310");
}

// Of the three boxes, stayed already matches its remembered device and stranger's MAC is
// remembered by no entry. Only moved yields a repair, and it is the only box whose printer is
// asked.
TEST(QueueRepairTest, AMovedBoxHasItsQueueRepairedOnceAndTheRememberedDeviceFollows) {
    FakeCups cups{{{"Colour_Inkjet", OLD}, {"Office_Printer", "ipp://192.168.0.1:631/printers/Office%20Printer"}}};
    std::vector<RememberedBox> remembered = {Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD),
                                             Remembered("02:4c:10:00:00:01", "Office_Printer", "ipp://192.168.0.1:631/printers/Office%20Printer")};
    const DeviceRecord moved = Box("02:4c:10:00:00:02", "192.168.0.21", 6310, "Colour Inkjet");
    const DeviceRecord stayed = Box("02:4c:10:00:00:01", "192.168.0.1", 631, "Office Printer");
    const DeviceRecord stranger = Box("02:4c:10:00:00:09", "192.168.0.99", 631, "Colour Inkjet");
    FakePrinters printers = TheInkjetEverywhere({NEW_URL});
    auto repairs = RepairQueues({&stayed, &moved, &stranger}, remembered, Calls(cups, printers));
    ASSERT_EQ(repairs.size(), 1u);
    EXPECT_EQ(repairs[0].result, RepairResult::Repaired);
    EXPECT_EQ(printers.asked, std::vector<std::wstring>{NEW_URL}) << "only the moved box's printer is asked";
    EXPECT_EQ(repairs[0].queue, "Colour_Inkjet");
    EXPECT_EQ(repairs[0].old_device, OLD);
    EXPECT_EQ(repairs[0].new_device, NEW);
    EXPECT_EQ(cups.devices["Colour_Inkjet"], NEW);
    // The remembered entry is updated in place to NEW, which is why the second RepairQueues call
    // below finds nothing to do.
    EXPECT_EQ(remembered[0].device_uri, NEW);
    EXPECT_EQ(RepairMessageText(repairs[0]),
              L"프린터 서버의 주소가 바뀌어 프린터 'Colour_Inkjet'의 주소를 새 주소로 바꾸었습니다.\n이전 주소: 192.168.0.20:6310\n새 주소: 192.168.0.21:6310");
    // The next search finds the box where the queue now prints: nothing more to say.
    EXPECT_TRUE(RepairQueues({&moved}, remembered, Calls(cups, printers)).empty());
    // Exactly one change over both calls: the second call sees the queue already printing to the
    // box's address, so it neither changes the queue nor reports.
    EXPECT_EQ(cups.changes, 1);
}

// The printer name is part of the match. The same MAC at the same address serving another printer
// yields no entry at all, not even Unconfirmed.
TEST(QueueRepairTest, ABoxThatNowSharesAnotherPrinterKeepsTheOldPrintersQueue) {
    FakeCups cups{{{"Colour_Inkjet", OLD}}};
    std::vector<RememberedBox> remembered = {Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD)};
    // Its device URI differs from OLD only in the printer name.
    const DeviceRecord other_printer = Box("02:4c:10:00:00:02", "192.168.0.20", 6310, "Label Writer");
    const DeviceRecord other_port = Box("02:4c:10:00:00:02", "192.168.0.20", 631, "Colour Inkjet");
    // Only the port-631 URL answers, so the other_port repair below can be confirmed.
    FakePrinters printers = TheInkjetEverywhere({L"http://192.168.0.20:631/printers/Colour Inkjet"});
    auto repairs = RepairQueues({&other_printer}, remembered, Calls(cups, printers));
    EXPECT_TRUE(repairs.empty());
    EXPECT_EQ(cups.devices["Colour_Inkjet"], OLD);
    // The same printer behind another port is the same printer moved.
    repairs = RepairQueues({&other_port}, remembered, Calls(cups, printers));
    ASSERT_EQ(repairs.size(), 1u);
    // The port is part of the device URI, so 6310 becomes 631 in the repaired queue.
    EXPECT_EQ(cups.devices["Colour_Inkjet"], "ipp://192.168.0.20:631/printers/Colour%20Inkjet");
}

TEST(QueueRepairTest, AQueueChangedOrRemovedByHandIsLeftAlone) {
    // The queue's device was set by hand to something the wizard never wrote.
    FakeCups cups{{{"Colour_Inkjet", "ipp://10.9.9.9:631/printers/set-by-hand"}}};
    std::vector<RememberedBox> remembered = {Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD),
                                             Remembered("02:4c:10:00:00:02", "Removed_Queue", OLD)};
    const DeviceRecord moved = Box("02:4c:10:00:00:02", "192.168.0.21", 6310, "Colour Inkjet");
    FakePrinters printers = TheInkjetEverywhere({NEW_URL});
    // Neither queue prints to its remembered OLD, so nothing is reported, and the printer is not
    // asked either.
    EXPECT_TRUE(RepairQueues({&moved}, remembered, Calls(cups, printers)).empty());
    EXPECT_EQ(cups.devices["Colour_Inkjet"], "ipp://10.9.9.9:631/printers/set-by-hand");
    // The remembered entry is left unchanged too, not updated to the found address.
    EXPECT_EQ(remembered[0].device_uri, OLD);
    EXPECT_EQ(cups.changes, 0);
    EXPECT_TRUE(printers.asked.empty()) << "a queue that is no longer the wizard's: no printer is asked, nothing said";
}

// Anyone can answer a search with a remembered box's MAC: the queue moves only to a printer that
// proves to be the remembered one, at an address a printer may have.
TEST(QueueRepairTest, ABoxThatCannotBeConfirmedLeavesTheQueueAloneAndIsReported) {
    // Each case places the remembered MAC at ip and chooses how the printer there answers. The
    // uuid is compared ignoring case, and then the model is not needed. The model decides only
    // when no uuid is remembered, and an entry remembering neither can never be confirmed.
    const struct Case {
        const char* what;
        const char* ip;
        RememberedBox remembered;
        IdentityAnswer answer;          // how the printer at the new address answers
        PrinterIdentity identity;       // what it says when it answers
        bool asked;                     // whether it is asked at all
        RepairResult result;
    } cases[] = {
        {"another printer (another uuid)", "192.168.0.21", Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD),
         IdentityAnswer::Answered, {"urn:uuid:00000000-0000-0000-0000-000000000bad", INKJET_MODEL}, true, RepairResult::Unconfirmed},
        {"a printer with no uuid but the same model", "192.168.0.21", Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD),
         IdentityAnswer::Answered, {"", INKJET_MODEL}, true, RepairResult::Unconfirmed},
        {"nothing answers there", "192.168.0.21", Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD),
         IdentityAnswer::NoAnswer, {}, true, RepairResult::Unconfirmed},
        {"the printer there wants a log-in", "192.168.0.21", Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD),
         IdentityAnswer::WantsLogIn, {}, true, RepairResult::Unconfirmed},
        {"the same uuid, another case", "192.168.0.21", Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD),
         IdentityAnswer::Answered, {"URN:UUID:5EE2B0A8-7C4E-3D0E-6B1F-4A2C9D1E0F11", "Another model"}, true, RepairResult::Repaired},
        {"no uuid remembered: the same model", "192.168.0.21", Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD, "", INKJET_MODEL),
         IdentityAnswer::Answered, {"urn:uuid:new", INKJET_MODEL}, true, RepairResult::Repaired},
        {"no uuid remembered: another model", "192.168.0.21", Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD, "", INKJET_MODEL),
         IdentityAnswer::Answered, {"", "Label Writer 4"}, true, RepairResult::Unconfirmed},
        {"an entry of an earlier version remembers nothing", "192.168.0.21",
         Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD, "", ""), IdentityAnswer::Answered, {"", ""}, true,
         RepairResult::Unconfirmed},
        {"loopback", "127.0.0.1", Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD), IdentityAnswer::Answered,
         {INKJET_UUID, INKJET_MODEL}, false, RepairResult::Unconfirmed},
        {"the broadcast address", "255.255.255.255", Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD),
         IdentityAnswer::Answered, {INKJET_UUID, INKJET_MODEL}, false, RepairResult::Unconfirmed},
        {"multicast", "224.0.0.251", Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD), IdentityAnswer::Answered,
         {INKJET_UUID, INKJET_MODEL}, false, RepairResult::Unconfirmed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeCups cups{{{"Colour_Inkjet", OLD}}};
        std::vector<RememberedBox> remembered = {c.remembered};
        const DeviceRecord found = Box("02:4c:10:00:00:02", c.ip, 6310, "Colour Inkjet");
        // The fake is keyed by the very URL the repair code computes for this record, so each case
        // controls exactly that printer's answer.
        const std::wstring url = PrinterUrlOfRecord(found);
        FakePrinters printers;
        // An Answered case lists its identity. Any other answer is given to every URL through
        // unlisted.
        if (c.answer == IdentityAnswer::Answered) printers.at[url] = c.identity;
        else printers.unlisted = c.answer;
        const std::vector<QueueRepair> repairs = RepairQueues({&found}, remembered, Calls(cups, printers));
        // Every case yields exactly one entry, confirmed or not. Loopback, broadcast and multicast
        // addresses are refused before any printer is asked.
        ASSERT_EQ(repairs.size(), 1u);
        EXPECT_EQ(repairs[0].result, c.result);
        EXPECT_EQ(printers.asked.size(), c.asked ? 1u : 0u);
        const bool moved = c.result == RepairResult::Repaired;
        EXPECT_EQ(cups.devices["Colour_Inkjet"], moved ? DeviceUriOfRecord(found) : OLD);
        EXPECT_EQ(remembered[0].device_uri, moved ? DeviceUriOfRecord(found) : OLD);
        EXPECT_EQ(cups.changes, moved ? 1 : 0);
    }
}

TEST(QueueRepairTest, AnUnconfirmedBoxIsSaidSoInBothLanguages) {
    FakeCups cups{{{"Colour_Inkjet", OLD}}};
    std::vector<RememberedBox> remembered = {Remembered("02:4c:10:00:00:02", "Colour_Inkjet", OLD)};
    const DeviceRecord spoofed = Box("02:4c:10:00:00:02", "192.168.0.21", 6310, "Colour Inkjet");
    FakePrinters printers;
    // The uuid differs from the remembered one, so the result is Unconfirmed whatever the model
    // says.
    printers.at[NEW_URL] = PrinterIdentity{"urn:uuid:other", "Other"};
    const std::vector<QueueRepair> repairs = RepairQueues({&spoofed}, remembered, Calls(cups, printers));
    ASSERT_EQ(repairs.size(), 1u);
    EXPECT_EQ(RepairMessageText(repairs[0]),
              L"프린터 'Colour_Inkjet'의 프린터 서버(02:4c:10:00:00:02)가 확인할 수 없는 주소에서 응답하여 프린터의 주소를 "
              L"바꾸지 않았습니다.\n현재 주소: 192.168.0.20:6310\n응답한 주소: 192.168.0.21:6310");
    // RepairLineText is the one-line English form and ends with a newline.
    EXPECT_EQ(RepairLineText(repairs[0]),
              "Queue Colour_Inkjet not repaired: box 02:4c:10:00:00:02 answered from 192.168.0.21:6310, an address the "
              "wizard could not confirm; the queue still prints to 192.168.0.20:6310\n");
}

}  // namespace
