// Boxes that moved: remembered MACs met at a new address, and their queues pointed there.
#include "printing/queue_repair.h"

#include <algorithm>
#include <cstring>

#include "link/text_field.h"
#include "platform/os/print_jobs.h"
#include "platform/os/printer_address.h"
#include "platform/os/text.h"

namespace {

// "/printers/NAME" of a device URI: which printer of the box it is.
std::string PrinterPath(const std::string& device_uri) {
    constexpr std::string_view scheme = "ipp://";
    if (device_uri.compare(0, scheme.size(), scheme) != 0) return "";
    const std::size_t slash = device_uri.find('/', scheme.size());
    return slash == std::string::npos ? "" : device_uri.substr(slash);
}

bool Updates(std::vector<RememberedBox>& remembered, const MacAddress& mac, const std::string& new_uri,
             const ChangeDevice& change, std::vector<QueueRepair>* repairs) {
    bool changed = false;
    for (RememberedBox& box : remembered) {
        if (box.mac != mac || box.device_uri == new_uri) continue;
        // The same printer of the same box at another address; a box that now shares another
        // printer keeps the old printer's queue as it was (the double click makes one for the new).
        if (PrinterPath(box.device_uri) != PrinterPath(new_uri)) continue;
        if (!change(box.queue, box.device_uri, new_uri)) continue;
        repairs->push_back(QueueRepair{mac, box.queue, box.device_uri, new_uri});
        box.device_uri = new_uri;
        changed = true;
    }
    return changed;
}

}  // namespace

// A field as the device list shows it and the double click types it: widened from the ANSI code
// page, control characters as blanks.
template <std::size_t N>
std::wstring FieldText(const char (&field)[N]) {
    std::wstring text = lumiro::platform::AnsiToWide(std::string(TextFieldView(field)));
    for (wchar_t& c : text)
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029) c = L' ';
    return text;
}

std::wstring PrinterUrlOfRecord(const DeviceRecord& device) {
    return L"http://" + FieldText(device.ip_addr) + L":" + std::to_wstring(device.cups_port) + L"/printers/" +
           FieldText(device.cups_name);
}

std::string DeviceUriOfRecord(const DeviceRecord& device) {
    // The address the double click types into the connect dialog, read as the spooler reads it.
    lumiro::platform::PrinterAddress address;
    if (!lumiro::platform::ParsePrinterAddress(PrinterUrlOfRecord(device), &address)) return "";
    return lumiro::platform::DeviceUriFor(address);
}

MacAddress MacOfRecord(const DeviceRecord& device) {
    MacAddress mac{};
    std::memcpy(mac.data(), device.mac, mac.size());
    return mac;
}

std::string DeviceAddressText(const std::string& device_uri) {
    constexpr std::string_view scheme = "ipp://";
    if (device_uri.compare(0, scheme.size(), scheme) != 0) return device_uri;
    const std::size_t slash = device_uri.find('/', scheme.size());
    return device_uri.substr(scheme.size(), slash == std::string::npos ? std::string::npos : slash - scheme.size());
}

ChangeDevice ChangeDeviceThroughCups() {
    return [](const std::string& queue, const std::string& expected, const std::string& uri) {
        return lumiro::platform::ChangeQueueDevice(queue, expected, uri, nullptr);
    };
}

std::vector<QueueRepair> RepairQueues(const std::vector<const DeviceRecord*>& devices, std::vector<RememberedBox>& remembered,
                                      const ChangeDevice& change) {
    std::vector<QueueRepair> repairs;
    for (const DeviceRecord* device : devices) {
        if (device == nullptr) continue;
        const std::string uri = DeviceUriOfRecord(*device);
        if (uri.empty()) continue;
        Updates(remembered, MacOfRecord(*device), uri, change, &repairs);
    }
    return repairs;
}

namespace {

std::vector<QueueRepair> RepairAndKeep(const std::vector<const DeviceRecord*>& devices, const ChangeDevice& change) {
    std::vector<RememberedBox> remembered = ReadRememberedBoxes();
    if (remembered.empty()) return {};
    std::vector<QueueRepair> repairs = RepairQueues(devices, remembered, change);
    if (!repairs.empty()) WriteRememberedBoxes(remembered);
    return repairs;
}

}  // namespace

std::vector<QueueRepair> RepairMovedBoxes(const AdapterTable& adapters, const ChangeDevice& change) {
    std::vector<const DeviceRecord*> devices;
    for (const AdapterRecord& adapter : adapters) {
        const int count = std::clamp(adapter.table.count, 0, DEVICE_TABLE_CAPACITY);
        for (int i = 0; i < count; ++i) devices.push_back(&adapter.table.devices[i]);
    }
    return RepairAndKeep(devices, change);
}

std::vector<QueueRepair> RepairQueueOfBox(const DeviceRecord& device, const ChangeDevice& change) {
    return RepairAndKeep({&device}, change);
}

std::wstring RepairMessageText(const QueueRepair& repair) {
    using lumiro::platform::Utf8ToWide;
    return L"프린터 서버의 주소가 바뀌어 프린터 '" + Utf8ToWide(repair.queue) + L"'의 주소를 새 주소로 바꾸었습니다.\n이전 주소: " +
           Utf8ToWide(DeviceAddressText(repair.old_device)) + L"\n새 주소: " + Utf8ToWide(DeviceAddressText(repair.new_device));
}

std::string RepairLineText(const QueueRepair& repair) {
    return "Queue " + repair.queue + " repaired: box " + MacText(repair.mac) + " moved from " +
           DeviceAddressText(repair.old_device) + " to " + DeviceAddressText(repair.new_device) + " (device " +
           repair.new_device + ")\n";
}
