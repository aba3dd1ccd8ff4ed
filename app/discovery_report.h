// What the discovery command prints: the adapter table's search results as a readable table or as JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "link/device_record.h"
#include "adapters/adapter_inventory.h"
#include "printing/queue_repair.h"

// "http://" + IP address + ":" + port + "/printers/" + printer name, in UTF-8.
std::string PrinterUrlText(const DeviceRecord& device);

// Per adapter: its capture device, kind and MAC, then one row per device: model and host name,
// IP address, printer URL and printer description. Text fields are converted from the ANSI code
// page to UTF-8; control characters never reach the terminal raw (an ESC shows as \x1B, a line
// feed as \x0A); columns are aligned by display width (Hangul counts two).
std::string FormatDiscoveryTable(const AdapterTable& adapters);

// {"adapters":[{"device":...,"kind":...,"mac":"aa:bb:cc:dd:ee:ff","devices":[{...}]}]}: every
// DeviceRecord field under its own name, in record order; mac as colon-separated hex, text fields
// as UTF-8 strings, numbers as numbers. Only the table's valid records are listed. Then
// "repaired_queues": [{"queue", "mac", "old_device", "new_device"}] for the queues the search
// repaired, and "unconfirmed_boxes": [{"queue", "mac", "device", "answered_device"}] for remembered
// boxes that answered from an address the wizard could not confirm, whose queues stay as they were
// (empty lists when none).
std::string FormatDiscoveryJson(const AdapterTable& adapters, const std::vector<QueueRepair>& repairs = {});

// Those two lists alone, for every command that reports repairs.
nlohmann::ordered_json RepairedQueuesJson(const std::vector<QueueRepair>& repairs);
nlohmann::ordered_json UnconfirmedBoxesJson(const std::vector<QueueRepair>& repairs);

// One line per repaired queue or unconfirmed box (RepairLineText), for after the table.
std::string FormatRepairLines(const std::vector<QueueRepair>& repairs);
