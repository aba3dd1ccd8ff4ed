// The discovery command's output: the readable table and the JSON document.
#include "app/discovery_report.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <iterator>
#include <nlohmann/json.hpp>
#include <vector>

#include "link/text_field.h"
#include "platform/os/text.h"

namespace {

using lumiro::platform::AnsiToWide;
using lumiro::platform::WideToUtf8;

// Reads a fixed-size char field through TextFieldView and converts it from the ANSI code page,
// through wide characters, to UTF-8; N comes from the field's own type, so one template serves
// every record field.
template <std::size_t N>
std::string Utf8Field(const char (&field)[N]) {
    return WideToUtf8(AnsiToWide(std::string(TextFieldView(field))));
}

std::string MacText(const BYTE mac[6]) {
    // Six bytes as lowercase two-digit hex with colons take 17 characters plus the terminator,
    // e.g. {0x00,0x1A,0x2B,0x3C,0x4D,0x5E} gives "00:1a:2b:3c:4d:5e".
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

std::string KindText(std::int32_t kind) {
    if (kind == ADAPTER_KIND_ETHERNET) return "Ethernet";
    if (kind == ADAPTER_KIND_WIRELESS) return "wireless";
    // A kind that is neither constant shows its number, e.g. 3 gives "type 3".
    return "type " + std::to_string(kind);
}

// Terminal columns of a code point: wide East Asian characters take two, combining marks none.
int CharWidth(wchar_t c) {
    // Combining diacritical marks add no column to the mark before them.
    if (c >= 0x0300 && c <= 0x036F) return 0;
    const bool wide = (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
                      (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
                      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
    return wide ? 2 : 1;
}

// Sum of CharWidth over the decoded text, e.g. "프린터" is 6 columns and "abc" is 3.
int DisplayWidth(const std::string& utf8) {
    int width = 0;
    for (wchar_t c : lumiro::platform::Utf8ToWide(utf8)) width += CharWidth(c);
    return width;
}

// Device fields come from the network: a host name with an escape sequence or a line feed would
// rewrite the terminal or forge a table row. Control characters (C0, DEL, C1), the line and
// paragraph separators and the bidirectional overrides are shown as visible escapes instead.
bool IsTerminalControl(wchar_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

std::string TerminalText(const std::string& utf8) {
    std::wstring out;
    for (wchar_t c : lumiro::platform::Utf8ToWide(utf8)) {
        if (!IsTerminalControl(c)) {
            out += c;
            continue;
        }
        wchar_t escaped[12];
        std::swprintf(escaped, std::size(escaped), c <= 0xFF ? L"\\x%02X" : L"\\u%04X", static_cast<unsigned>(c));
        out += escaped;
    }
    return WideToUtf8(out);
}

std::string PadTo(const std::string& text, int width) {
    // Pads by display width, not bytes; text already wider than the column is left as it is, never
    // cut.
    return text + std::string(static_cast<std::size_t>(std::max(0, width - DisplayWidth(text))), ' ');
}

// Four cells per row; only the first three are padded, as the last column needs no alignment.
struct Row {
    std::string cells[4];
};

}  // namespace

std::string PrinterUrlText(const DeviceRecord& device) {
    return "http://" + Utf8Field(device.ip_addr) + ":" + std::to_string(device.cups_port) + "/printers/" +
           Utf8Field(device.cups_name);
}

std::string FormatDiscoveryTable(const AdapterTable& adapters) {
    // No adapter gives a sentence rather than empty output, so the command never prints nothing.
    if (adapters.empty()) return "No network adapter to search on (no wired or wireless adapter is up).\n";
    std::string out;
    for (const AdapterRecord& adapter : adapters) {
        const int count = static_cast<int>(adapter.table.Devices().size());
        out += "Adapter " + TerminalText(std::string(TextFieldView(adapter.device))) + " (" + KindText(adapter.kind) + ", " +
               MacText(adapter.mac) + "): " + std::to_string(count) + (count == 1 ? " device\n" : " devices\n");
        // An adapter without devices gets only its heading line, no column headers.
        if (count == 0) continue;
        // The header row is measured with the devices, so a column is never narrower than its
        // heading.
        std::vector<Row> rows = {{{"MODEL / HOST NAME", "IP ADDRESS", "PRINTER URL", "PRINTER"}}};
        for (const DeviceRecord& d : adapter.table.Devices()) {
            rows.push_back({{TerminalText(Utf8Field(d.product) + " / " + Utf8Field(d.hostname)),
                             TerminalText(Utf8Field(d.ip_addr)), TerminalText(PrinterUrlText(d)),
                             TerminalText(Utf8Field(d.cups_product))}});
        }
        int widths[3] = {};
        for (const Row& row : rows) {
            for (int c = 0; c < 3; ++c) widths[c] = std::max(widths[c], DisplayWidth(row.cells[c]));
        }
        for (const Row& row : rows) {
            out += "  " + PadTo(row.cells[0], widths[0]) + "  " + PadTo(row.cells[1], widths[1]) + "  " +
                   PadTo(row.cells[2], widths[2]) + "  " + row.cells[3];
            while (!out.empty() && out.back() == ' ') out.pop_back();
            out += "\n";
        }
    }
    return out;
}

std::string FormatRepairLines(const std::vector<QueueRepair>& repairs) {
    std::string out;
    // The last character of RepairLineText's text is cut before TerminalText and a line feed is
    // appended after, so each repair ends in one raw line end rather than an escaped one.
    for (const QueueRepair& r : repairs) out += TerminalText(RepairLineText(r).substr(0, RepairLineText(r).size() - 1)) + "\n";
    return out;
}

std::string FormatDiscoveryJson(const AdapterTable& adapters, const std::vector<QueueRepair>& repairs) {
    using Json = nlohmann::ordered_json;
    // ordered_json keeps insertion order, so keys come out in the order written here, not sorted.
    Json list = Json::array();
    for (const AdapterRecord& adapter : adapters) {
        Json devices = Json::array();
        for (const DeviceRecord& d : adapter.table.Devices()) {
            devices.push_back(Json{
                {"wireless_mode", d.wireless_mode},
                {"channel", d.channel},
                {"auth_mark", d.auth_mark},
                {"name", Utf8Field(d.name)},
                {"hostname", Utf8Field(d.hostname)},
                {"mac", MacText(d.mac)},
                {"occupied_hw", Utf8Field(d.occupied_hw)},
                {"auth_flag", d.auth_flag},
                {"hw_addr", Utf8Field(d.hw_addr)},
                {"version", Utf8Field(d.version)},
                {"product", Utf8Field(d.product)},
                {"ip_addr", Utf8Field(d.ip_addr)},
                {"subnet", Utf8Field(d.subnet)},
                {"dhcp", Utf8Field(d.dhcp)},
                {"info", Utf8Field(d.info)},
                {"ret", d.ret},
                {"con_stauts", d.con_stauts},
                {"wan_status", Utf8Field(d.wan_status)},
                {"ifindex", d.ifindex},
                {"dhcp_auto_detect", d.dhcp_auto_detect},
                {"lanwan_samenetwork", d.lanwan_samenetwork},
                {"apcp_version", Utf8Field(d.apcp_version)},
                {"cups_port", d.cups_port},
                {"cups_name", Utf8Field(d.cups_name)},
                {"cups_product", Utf8Field(d.cups_product)},
                {"cups_manufacturer", Utf8Field(d.cups_manufacturer)},
            });
        }
        // Here the kind is the raw number, not KindText's words, so scripts compare it directly.
        list.push_back(Json{{"device", Utf8Field(adapter.device)},
                            {"kind", adapter.kind},
                            {"mac", MacText(adapter.mac)},
                            {"devices", std::move(devices)}});
    }
    // Bytes that are no UTF-8 after all (a code page without a mapping) become U+FFFD, never an error.
    return Json{{"adapters", std::move(list)},
                {"repaired_queues", RepairedQueuesJson(repairs)},
                {"unconfirmed_boxes", UnconfirmedBoxesJson(repairs)}}
               .dump(2, ' ', false, Json::error_handler_t::replace) +
           "\n";
}

nlohmann::ordered_json RepairedQueuesJson(const std::vector<QueueRepair>& repairs) {
    nlohmann::ordered_json repaired = nlohmann::ordered_json::array();
    for (const QueueRepair& r : repairs) {
        // Only repaired queues are listed here; unconfirmed boxes go to the other list, and any
        // other result appears in neither.
        if (r.result != RepairResult::Repaired) continue;
        repaired.push_back({{"queue", r.queue}, {"mac", ::MacText(r.mac)}, {"old_device", r.old_device}, {"new_device", r.new_device}});
    }
    return repaired;
}

nlohmann::ordered_json UnconfirmedBoxesJson(const std::vector<QueueRepair>& repairs) {
    nlohmann::ordered_json unconfirmed = nlohmann::ordered_json::array();
    for (const QueueRepair& r : repairs) {
        if (r.result != RepairResult::Unconfirmed) continue;
        // For an unconfirmed box old_device is the queue's current device and new_device is
        // reported as the one it answered from, since its queue was left unchanged.
        unconfirmed.push_back({{"queue", r.queue}, {"mac", ::MacText(r.mac)}, {"device", r.old_device}, {"answered_device", r.new_device}});
    }
    return unconfirmed;
}
