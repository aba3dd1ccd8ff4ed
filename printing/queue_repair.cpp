// Boxes that moved: remembered MACs met at a new address, and their queues pointed there.
#include "printing/queue_repair.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "link/text_field.h"
#include "platform/os/debug_trace.h"
#include "platform/os/text.h"
#include "printing/print_jobs.h"
#include "printing/printer_address.h"

LUMIRO_TRACE_CHANNEL(printing);

namespace {

// "/printers/NAME" of a device URI: which printer of the box it is.
std::string PrinterPath(const std::string& device_uri) {
    constexpr std::string_view scheme = "ipp://";
    if (device_uri.compare(0, scheme.size(), scheme) != 0) return "";
    const std::size_t slash = device_uri.find('/', scheme.size());
    return slash == std::string::npos ? "" : device_uri.substr(slash);
}

// What the printer at one device's address says it is, asked at most once per search.
class AskedOnce {
public:
    AskedOnce(const DeviceRecord& device, const AskIdentity& ask) : m_device(device), m_ask(ask) {}
    // The answer, or null when the printer there could not be asked or did not answer.
    const lumiro::printing::PrinterIdentity* Answer() {
        if (!m_bAsked) {
            m_bAsked = true;
            lumiro::printing::PrinterAddress address;
            // The rules of adding first: an address that no printer can have is not asked at all.
            if (lumiro::printing::ParsePrinterAddress(PrinterUrlOfRecord(m_device), &address) &&
                lumiro::printing::MayBePrinterHost(address.host) && m_ask)
                m_bAnswered = m_ask(PrinterUrlOfRecord(m_device), &m_identity) == lumiro::printing::IdentityAnswer::Answered;
        }
        return m_bAnswered ? &m_identity : nullptr;
    }

private:
    const DeviceRecord& m_device;
    const AskIdentity& m_ask;
    bool m_bAsked = false;
    bool m_bAnswered = false;
    lumiro::printing::PrinterIdentity m_identity;
};

void Updates(std::vector<RememberedBox>& remembered, const DeviceRecord& device, const std::string& new_uri,
             const RepairCalls& calls, std::vector<QueueRepair>* repairs) {
    const MacAddress mac = MacOfRecord(device);
    AskedOnce asked(device, calls.ask);
    for (RememberedBox& box : remembered) {
        if (box.mac != mac || box.device_uri == new_uri) continue;
        // The same printer of the same box at another address; a box that now shares another
        // printer keeps the old printer's queue as it was (the double click makes one for the new).
        if (PrinterPath(box.device_uri) != PrinterPath(new_uri)) continue;
        // A queue a person has changed or removed is theirs: nothing to repair, nothing to say.
        if (!calls.prints_to || !calls.prints_to(box.queue, box.device_uri)) continue;
        const lumiro::printing::PrinterIdentity* answer = asked.Answer();
        if (answer == nullptr || !IsRememberedPrinter(box, *answer)) {
            TRACE("queue %s: its box answered from %s, where %s; the queue stays at %s", box.queue.c_str(),
                  new_uri.c_str(), answer == nullptr ? "no printer answered" : "another printer answered",
                  box.device_uri.c_str());
            repairs->push_back(QueueRepair{mac, box.queue, box.device_uri, new_uri, RepairResult::Unconfirmed});
            continue;
        }
        if (!calls.change || !calls.change(box.queue, box.device_uri, new_uri)) continue;
        repairs->push_back(QueueRepair{mac, box.queue, box.device_uri, new_uri, RepairResult::Repaired});
        box.device_uri = new_uri;
    }
}

}  // namespace

// A field as the device list shows it and the double click types it: widened from the ANSI code
// page, control characters as blanks.
template <std::size_t N>
std::wstring FieldText(const char (&field)[N]) {
    return lumiro::platform::ControlsAsBlanks(lumiro::platform::AnsiToWide(std::string(TextFieldView(field))));
}

std::wstring PrinterUrlOfRecord(const DeviceRecord& device) {
    return L"http://" + FieldText(device.ip_addr) + L":" + std::to_wstring(device.cups_port) + L"/printers/" +
           FieldText(device.cups_name);
}

std::string DeviceUriOfRecord(const DeviceRecord& device) {
    // The address the double click types into the connect dialog, read as the spooler reads it.
    lumiro::printing::PrinterAddress address;
    if (!lumiro::printing::ParsePrinterAddress(PrinterUrlOfRecord(device), &address)) return "";
    return lumiro::printing::DeviceUriFor(address);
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

RepairCalls RepairCallsThroughCups() {
    RepairCalls calls;
    calls.prints_to = [](const std::string& queue, const std::string& device_uri) {
        std::string now;
        return lumiro::printing::QueueDevice(queue, &now) && now == device_uri;
    };
    calls.ask = lumiro::printing::AskPrinterIdentity;
    calls.change = [](const std::string& queue, const std::string& expected, const std::string& uri) {
        return lumiro::printing::ChangeQueueDevice(queue, expected, uri, nullptr);
    };
    return calls;
}

bool IsRememberedPrinter(const RememberedBox& box, const lumiro::printing::PrinterIdentity& answer) {
    if (!box.printer_uuid.empty()) return strcasecmp(box.printer_uuid.c_str(), answer.uuid.c_str()) == 0;
    return !box.make_and_model.empty() && box.make_and_model == answer.make_and_model;
}

std::vector<QueueRepair> RepairQueues(const std::vector<const DeviceRecord*>& devices, std::vector<RememberedBox>& remembered,
                                      const RepairCalls& calls) {
    std::vector<QueueRepair> repairs;
    for (const DeviceRecord* device : devices) {
        if (device == nullptr) continue;
        const std::string uri = DeviceUriOfRecord(*device);
        if (uri.empty()) continue;
        Updates(remembered, *device, uri, calls, &repairs);
    }
    return repairs;
}

namespace {

std::vector<QueueRepair> RepairAndKeep(const std::vector<const DeviceRecord*>& devices, const RepairCalls& calls) {
    std::vector<RememberedBox> remembered = ReadRememberedBoxes();
    if (remembered.empty()) return {};
    // The printers are asked and CUPS changed without the file's lock (that takes seconds at worst);
    // the repairs are then written into the file as it is by now, under the lock.
    std::vector<QueueRepair> repairs = RepairQueues(devices, remembered, calls);
    const bool repaired = std::any_of(repairs.begin(), repairs.end(), [](const QueueRepair& r) { return r.result == RepairResult::Repaired; });
    if (repaired) {
        UpdateRememberedBoxes([&repairs](std::vector<RememberedBox>& boxes) {
            for (const QueueRepair& r : repairs) {
                if (r.result != RepairResult::Repaired) continue;
                for (RememberedBox& b : boxes)
                    if (strcasecmp(b.queue.c_str(), r.queue.c_str()) == 0 && b.device_uri == r.old_device) b.device_uri = r.new_device;
            }
            return true;
        });
    }
    return repairs;
}

}  // namespace

std::vector<QueueRepair> RepairMovedBoxes(const AdapterTable& adapters, const RepairCalls& calls) {
    std::vector<const DeviceRecord*> devices;
    for (const AdapterRecord& adapter : adapters) {
        for (const DeviceRecord& device : adapter.table.Devices()) devices.push_back(&device);
    }
    return RepairAndKeep(devices, calls);
}

std::vector<QueueRepair> RepairQueueOfBox(const DeviceRecord& device, const RepairCalls& calls) {
    return RepairAndKeep({&device}, calls);
}

RememberedBox RememberedBoxFor(const DeviceRecord& device, const lumiro::platform::PrinterConnectionInfo& info) {
    return RememberedBox{MacOfRecord(device), info.queue, info.device_uri, info.printer_uuid, info.make_and_model};
}

std::wstring RepairMessageText(const QueueRepair& repair) {
    using lumiro::platform::Utf8ToWide;
    if (repair.result == RepairResult::Unconfirmed) {
        return L"프린터 '" + Utf8ToWide(repair.queue) + L"'의 프린터 서버(" + Utf8ToWide(MacText(repair.mac)) +
               L")가 확인할 수 없는 주소에서 응답하여 프린터의 주소를 바꾸지 않았습니다.\n현재 주소: " +
               Utf8ToWide(DeviceAddressText(repair.old_device)) + L"\n응답한 주소: " + Utf8ToWide(DeviceAddressText(repair.new_device));
    }
    return L"프린터 서버의 주소가 바뀌어 프린터 '" + Utf8ToWide(repair.queue) + L"'의 주소를 새 주소로 바꾸었습니다.\n이전 주소: " +
           Utf8ToWide(DeviceAddressText(repair.old_device)) + L"\n새 주소: " + Utf8ToWide(DeviceAddressText(repair.new_device));
}

std::string RepairLineText(const QueueRepair& repair) {
    if (repair.result == RepairResult::Unconfirmed) {
        return "Queue " + repair.queue + " not repaired: box " + MacText(repair.mac) + " answered from " +
               DeviceAddressText(repair.new_device) + ", an address the wizard could not confirm; the queue still prints to " +
               DeviceAddressText(repair.old_device) + "\n";
    }
    return "Queue " + repair.queue + " repaired: box " + MacText(repair.mac) + " moved from " +
           DeviceAddressText(repair.old_device) + " to " + DeviceAddressText(repair.new_device) + " (device " +
           repair.new_device + ")\n";
}
