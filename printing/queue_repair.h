// Boxes that moved: a NAS box on DHCP may come back at another address, and the queue the wizard
// made for its printer then prints nowhere. After a search, each box found whose MAC is remembered
// (printing/remembered_boxes.h) with a device for the same printer (the same "/printers/NAME") at
// another address (host or port) than its answer now gives has its queue pointed at the new device: the same queue, so its name, options and waiting jobs stay. Only a
// queue whose device is still the one the wizard set is changed; a queue that a person changed or
// removed is left alone. Each repair is reported once: the remembered device becomes the new one.
//
// Threads: any (CUPS calls with short limits; the user-interface thread waits for them).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "link/device_record.h"
#include "net/adapter_inventory.h"
#include "printing/remembered_boxes.h"

struct QueueRepair {
    MacAddress mac{};
    std::string queue;
    std::string old_device;
    std::string new_device;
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
// ChangeQueueDevice, replaceable in tests.
using ChangeDevice = std::function<bool(const std::string& queue, const std::string& expected_uri, const std::string& new_uri)>;
ChangeDevice ChangeDeviceThroughCups();

// The repairs for these devices, made through `change`; `remembered` is updated in place for each
// repair made. Devices that name no printer address are passed over.
std::vector<QueueRepair> RepairQueues(const std::vector<const DeviceRecord*>& devices, std::vector<RememberedBox>& remembered,
                                      const ChangeDevice& change);

// After a search: every device of every adapter record, with the remembered list of the state root
// read and, when something was repaired, written back.
std::vector<QueueRepair> RepairMovedBoxes(const AdapterTable& adapters, const ChangeDevice& change = ChangeDeviceThroughCups());

// Before adding one box's printer (a double click, --add): the same for that box alone, so that a
// queue remembered for its MAC is pointed at where the box is now and the add then finds and reuses
// it by its device.
std::vector<QueueRepair> RepairQueueOfBox(const DeviceRecord& device, const ChangeDevice& change = ChangeDeviceThroughCups());

// The message box of the wizard for one repair, in the pages' words.
std::wstring RepairMessageText(const QueueRepair& repair);
// The --discover line for it.
std::string RepairLineText(const QueueRepair& repair);
