// Boxes that moved: a NAS box on DHCP may come back at another address, and the queue the wizard
// made for its printer then prints nowhere. After a search, each box found whose MAC is remembered
// (printing/remembered_boxes.h) with a device for the same printer (the same "/printers/NAME") at
// another address (host or port) than its answer now gives has its queue pointed at the new device:
// the same queue, so its name, options and waiting jobs stay.
//
// A MAC proves nothing: any host on the network can answer a search with a remembered box's MAC. So
// before a queue moves, the new address must pass the rules of adding a printer and the printer
// there must be the one remembered: asked over IPP with the add's limits, it answers with the same
// printer-uuid (or, when the printer gave none when the queue was made, the same make and model,
// the printer's name being the same already). Otherwise nothing moves, and the box is reported as
// one that answered from an address the wizard could not confirm.
//
// Only a queue whose device is still the one the wizard set is changed; a queue that a person
// changed or removed is left alone. Each repair is reported once: the remembered device becomes the
// new one.
//
// Threads: any (CUPS and printer calls with their limits; the user-interface thread waits for them).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "link/device_record.h"
#include "adapters/adapter_inventory.h"
#include "platform/os/spooler.h"
#include "printing/printer_connect.h"
#include "printing/remembered_boxes.h"

enum class RepairResult {
    Repaired,     // the queue now prints to the new device
    Unconfirmed,  // the box answered from an address the wizard could not confirm: nothing moved
};

struct QueueRepair {
    MacAddress mac{};
    std::string queue;
    std::string old_device;  // where the queue prints (before the repair)
    std::string new_device;  // where the box answered
    RepairResult result = RepairResult::Repaired;
};

// The printer address a double click types into the connect dialog for the record:
// "http://" ip_addr ":" cups_port "/printers/" cups_name, nothing escaped.
std::wstring PrinterUrlOfRecord(const DeviceRecord& device);

// The device URI the wizard gives the queue of a found box's printer ("ipp://IP:PORT/printers/NAME",
// encoded); empty when the record names no valid printer address.
std::string DeviceUriOfRecord(const DeviceRecord& device);
MacAddress MacOfRecord(const DeviceRecord& device);

// "HOST:PORT" of a device URI, for people (the URI itself when it does not read so).
std::string DeviceAddressText(const std::string& device_uri);

// Points `queue` at `new_uri` only while its device is `expected_uri`; the platform's
// ChangeQueueDevice.
using ChangeDevice = std::function<bool(const std::string& queue, const std::string& expected_uri, const std::string& new_uri)>;
// Whether `queue` still prints to `device_uri` (the platform's QueueDevice).
using QueuePrintsTo = std::function<bool(const std::string& queue, const std::string& device_uri)>;
// Asks the printer at a printer URL (PrinterUrlOfRecord) who it is; AskPrinterIdentity (printer_connect.h).
using AskIdentity =
    std::function<lumiro::printing::IdentityAnswer(const std::wstring& url, lumiro::printing::PrinterIdentity* identity)>;

// What a repair asks of CUPS and of the printers, replaceable in tests.
struct RepairCalls {
    QueuePrintsTo prints_to;
    AskIdentity ask;
    ChangeDevice change;
};
RepairCalls RepairCallsThroughCups();

// Whether a printer's answer shows it to be the remembered box's printer: the same printer-uuid, or
// when none was remembered, the same make and model. An entry that remembers neither (one written
// by an earlier version) proves nothing.
bool IsRememberedPrinter(const RememberedBox& box, const lumiro::printing::PrinterIdentity& answer);

// The repairs for these devices; `remembered` is updated in place for each repair made. A queue is
// looked at only while it still prints where the wizard set it (else it is a person's, and nothing
// is said); then the printer at the new address is asked who it is, and the queue changed when it
// proves to be the remembered one, else reported unconfirmed. Devices that name no printer address
// are passed over; a device at an address that is no printer's by the rules of adding is not asked
// and is reported unconfirmed.
std::vector<QueueRepair> RepairQueues(const std::vector<const DeviceRecord*>& devices, std::vector<RememberedBox>& remembered,
                                      const RepairCalls& calls);

// After a search: every device of every adapter record, with the remembered list of the state root
// read and, when something was repaired, brought up to date in it.
std::vector<QueueRepair> RepairMovedBoxes(const AdapterTable& adapters, const RepairCalls& calls = RepairCallsThroughCups());

// Before adding one box's printer (a double click, --add): the same for that box alone, so that a
// queue remembered for its MAC is pointed at where the box is now and the add then finds and reuses
// it by its device.
std::vector<QueueRepair> RepairQueueOfBox(const DeviceRecord& device, const RepairCalls& calls = RepairCallsThroughCups());

// What to remember of a queue just made (or reused) for a box's printer.
RememberedBox RememberedBoxFor(const DeviceRecord& device, const lumiro::platform::PrinterConnectionInfo& info);

// The message box of the wizard for one repair (or unconfirmed box), in the pages' words.
std::wstring RepairMessageText(const QueueRepair& repair);
// The --discover line for it.
std::string RepairLineText(const QueueRepair& repair);
