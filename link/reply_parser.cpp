// The reply parser: discovery answers into device records, authentication and configuration answers, list files.
#include "link/reply_parser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/cipher.h"
#include "link/link_context.h"
#include "link/request_composer.h"
#include "link/text_field.h"
#include "platform/os/files.h"
#include "platform/os/text.h"

DeviceTable g_deviceTable{};
bool answer_seen = false;

namespace {

DWORD g_dwAuthPauseMs = AUTH_ANSWER_PAUSE_MS;

// The request the running exchange waits on (see BeginRequest). Like the DeviceTable it is used
// by the thread that runs the exchange only.
struct OutstandingRequest {
    bool to_device = false;            // a request of ours to one device, not a search
    BYTE device_mac[FRAME_MAC_LENGTH] = {};
    const char* list_file = nullptr;   // the list file the request's code names, if any
    std::size_t list_bytes = 0;        // written into list_file for this request so far
    bool list_started = false;         // the request's first list data has started the file afresh
};

OutstandingRequest g_request;

constexpr char EXCLUDED_MODEL[] = "Lumiro Z908";
constexpr char EXCLUDED_MODEL_SHORT[] = "z908";
constexpr char DEFAULT_APCP_VERSION[] = "1.0";

// Fills a field with as much of the value as fits without cutting a character in two.
template <std::size_t N>
void FillFieldWhole(char (&field)[N], std::string_view value) {
    FillTextField(field, value.substr(0, lumiro::platform::AnsiPrefixLength(value, N - 1)));
}

// A deciphered payload and its pairs; the pairs point into text, so both live together.
struct AnswerText {
    std::string text;
    PairList pairs;

    explicit AnswerText(const AnswerFrame& frame) : text(DecipherBytes(frame.payload)) { SplitPairs(text, pairs); }
    AnswerText(const AnswerText&) = delete;
    AnswerText& operator=(const AnswerText&) = delete;

    bool Find(std::string_view key, std::string& out) const { return FindValue(pairs, key, out); }

    // The value as it stands in the text ("+" not yet read as a space), with FindValue's rules:
    // the first pair with the whole key decides, and an empty value counts as absent. Most values
    // hold no "+", and this way they reach their field without a copy on the heap.
    std::optional<std::string_view> Raw(std::string_view key) const {
        const int count = pairs.count < MAX_PAIRS ? pairs.count : MAX_PAIRS;
        for (int i = 0; i < count; ++i) {
            const TextPair& pair = pairs.pairs[i];
            if (!pair.has_value || pair.key != key) continue;
            if (pair.value.empty()) return std::nullopt;
            return pair.value;
        }
        return std::nullopt;
    }

    template <std::size_t N>
    void Text(std::string_view key, char (&field)[N]) const {
        const std::optional<std::string_view> raw = Raw(key);
        if (!raw) return;
        if (raw->find('+') == std::string_view::npos) {
            FillFieldWhole(field, *raw);
            return;
        }
        std::string value(*raw);
        for (char& c : value) {
            if (c == '+') c = ' ';
        }
        FillFieldWhole(field, value);
    }

    void Number(std::string_view key, std::int32_t& field) const {
        const std::optional<std::string_view> raw = Raw(key);
        if (!raw) return;
        if (raw->find('+') == std::string_view::npos) {
            field = ReadNumber(*raw);
            return;
        }
        std::string value;
        Find(key, value);  // "+" read as a space, then the number
        field = ReadNumber(value);
    }
};

// One wide character in the ANSI code page (empty when it cannot be converted at all).
std::string WideCharToAnsi(const wchar_t* wide, int count) {
    const int size = WideCharToMultiByte(CP_ACP, 0, wide, count, nullptr, 0, nullptr, nullptr);
    if (size <= 0) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    const int written = WideCharToMultiByte(CP_ACP, 0, wide, count, out.data(), size, nullptr, nullptr);
    out.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return out;
}

// The device sends its host name in UTF-8; the record holds it in the ANSI code page. The cut at
// 63 bytes falls between characters: a character whose bytes would cross the limit is left out
// whole, so the field never ends in a broken multi-byte sequence.
std::string HostnameToAnsi(std::string_view utf8) {
    // Plain ASCII (what host names mostly are) reads the same in UTF-8 and in every code page a
    // locale can have, so it needs no conversion.
    if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(utf8.substr(0, HOSTNAME_MAX_BYTES));
    const int src_len = static_cast<int>(utf8.size());
    const int wide_len = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), src_len, nullptr, 0);
    if (wide_len <= 0) return {};
    std::vector<wchar_t> wide(static_cast<std::size_t>(wide_len));
    const int got = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), src_len, wide.data(), wide_len);
    if (got <= 0) return {};
    std::string whole = WideCharToAnsi(wide.data(), got);
    if (whole.size() <= HOSTNAME_MAX_BYTES) return whole;
    std::string cut;
    for (int i = 0; i < got; ++i) {
        const std::string one = WideCharToAnsi(&wide[static_cast<std::size_t>(i)], 1);
        if (cut.size() + one.size() > HOSTNAME_MAX_BYTES) break;
        cut += one;
    }
    return cut;
}

bool IsKnownDevice(const BYTE mac[FRAME_MAC_LENGTH]) {
    for (int i = 0; i < g_deviceTable.count && i < DEVICE_TABLE_CAPACITY; ++i) {
        if (std::memcmp(g_deviceTable.devices[i].mac, mac, FRAME_MAC_LENGTH) == 0) return true;
    }
    return false;
}

// Fills a record from a discovery answer; false when the device is not to be listed.
bool FillDeviceRecord(const AnswerText& answer, const AnswerFrame& frame, DeviceRecord& record) {
    answer.Number("cups_port", record.cups_port);
    answer.Text("cups_name", record.cups_name);
    answer.Text("cups_manufacturer", record.cups_manufacturer);
    answer.Text("cups_product", record.cups_product);
    if (record.cups_port == 0 || record.cups_name[0] == '\0' || record.cups_product[0] == '\0') return false;

    // Manufacturer, space, product; when that exceeds 255 bytes the end of the product is cut off,
    // as with every field filled from an answer.
    std::string combined(TextFieldView(record.cups_manufacturer));
    combined += ' ';
    combined += TextFieldView(record.cups_product);
    FillFieldWhole(record.cups_manufacturer, combined);
    FillFieldWhole(record.cups_product, combined);

    std::string value;
    if (answer.Find("product", value)) {
        if (value == EXCLUDED_MODEL || value == EXCLUDED_MODEL_SHORT) return false;
        FillFieldWhole(record.product, value);
    }

    answer.Number("ifindex", record.ifindex);
    answer.Text("occupied_hw", record.occupied_hw);
    if ((frame.flags & FLAG_AUTH) != 0) record.auth_mark = 1;
    answer.Text("name", record.name);
    if (answer.Find("hostname", value)) FillTextField(record.hostname, HostnameToAnsi(value));
    if (answer.Find("wireless_mode", value)) {
        const std::int32_t mode = ReadNumber(value);
        record.wireless_mode = (mode == 0 || mode == 1) ? mode : -1;
    }
    answer.Number("channel", record.channel);
    answer.Number("auth_flag", record.auth_flag);
    answer.Text("hw_addr", record.hw_addr);
    answer.Text("version", record.version);
    answer.Text("ip_addr", record.ip_addr);
    answer.Text("subnet", record.subnet);
    answer.Text("dhcp", record.dhcp);
    answer.Number("dhcp_auto_detect", record.dhcp_auto_detect);
    record.lanwan_samenetwork = -1;
    answer.Number("lanwan_samenetwork", record.lanwan_samenetwork);
    FillTextField(record.apcp_version, DEFAULT_APCP_VERSION);
    answer.Text("apcp_version", record.apcp_version);
    std::memcpy(record.mac, frame.src_mac, FRAME_MAC_LENGTH);
    return true;
}

// A configuration or list answer is ours only while a request to one device is outstanding, and
// only from that device.
bool FromAskedDevice(const AnswerFrame& frame) {
    return g_request.to_device && std::memcmp(frame.src_mac, g_request.device_mac, FRAME_MAC_LENGTH) == 0;
}

// Configuration values for the chosen record, by the answer's combined name.
void ApplyConfigValues(const std::string& combined, const AnswerText* answer, DeviceRecord& record) {
    if (answer == nullptr) return;  // raw list answers carry no pairs
    std::string ignored;
    if (combined == "netconf_internal") {
        answer->Text("dhcp", record.dhcp);
        answer->Number("dhcp_auto_detect", record.dhcp_auto_detect);
    } else if (combined == "sysinfo_internet") {
        if (answer->Find("get", ignored)) return;
        answer->Text("ip", record.ip_addr);
        answer->Text("info", record.info);
        answer->Number("ret", record.ret);
        answer->Number("con_stauts", record.con_stauts);
    } else if (combined == "linkstatus_wan") {
        answer->Text("status", record.wan_status);
    } else if (combined == "sysinfo_lanwan_samesubnet") {
        answer->Number("status", record.lanwan_samenetwork);
        answer->Text("ip_addr", record.ip_addr);
        answer->Text("subnet", record.subnet);
        answer->Text("dhcp", record.dhcp);
    }
}

}  // namespace

void SetAuthAnswerPause(DWORD milliseconds) { g_dwAuthPauseMs = milliseconds; }

void BeginRequest(const RequestEntry& entry, const BYTE device_mac[FRAME_MAC_LENGTH]) {
    g_request = OutstandingRequest{};
    // A search goes to every device, so no single device's answer may change a record.
    g_request.to_device = !(entry.msg_type == MSG_DISCOVERY && entry.msg_subtype != SUB_DIRECT);
    if (device_mac != nullptr) std::memcpy(g_request.device_mac, device_mac, FRAME_MAC_LENGTH);
    g_request.list_file = g_request.to_device ? ListFileForCode(entry.command) : nullptr;
}

void EndRequest() { g_request = OutstandingRequest{}; }

void HandleDiscoveryAnswer(const AnswerFrame& frame) {
    const AnswerText answer(frame);
    if (frame.msg_subtype != SUB_ANSWER) return;

    static constexpr BYTE NO_ADAPTER[FRAME_MAC_LENGTH] = {};
    const BYTE* own_mac = g_pWpcap != nullptr ? g_pWpcap->Context().source_mac : NO_ADAPTER;
    // Once one answer has been taken, answers meant for other adapters are dropped.
    if (answer_seen && std::memcmp(frame.dst_mac, own_mac, FRAME_MAC_LENGTH) != 0) return;
    answer_seen = true;

    if (IsKnownDevice(frame.src_mac)) return;
    // The table holds 100 devices; further new devices are ignored.
    if (g_deviceTable.count < 0 || g_deviceTable.count >= DEVICE_TABLE_CAPACITY) return;

    // Built apart and stored only when complete, so a dropped device leaves its slot untouched.
    DeviceRecord record{};
    if (!FillDeviceRecord(answer, frame, record)) return;
    g_deviceTable.devices[g_deviceTable.count] = record;
    ++g_deviceTable.count;
}

void HandleAuthAnswer(const AnswerFrame& frame) {
    const AnswerText answer(frame);
    (void)answer;
    PumpMessagesFor(g_dwAuthPauseMs);
}

void HandleConfigAnswer(const AnswerFrame& frame) {
    // The engine has already counted it as the turn's answer; whether anything of it is kept
    // depends on who sent it and what we asked.
    if (!FromAskedDevice(frame)) return;
    std::string section;
    std::string item;
    std::unique_ptr<AnswerText> answer;
    if ((frame.flags & FLAG_RAW) != 0) {
        if (frame.command != 11) WriteListData(frame.command, frame.payload.data(), frame.payload.size());
        const auto names = NamesForCode(frame.command);
        if (!names) return;
        section = names->section;
        item = names->item;
    } else {
        answer = std::make_unique<AnswerText>(frame);
        answer->Find("tmenu", section);
        answer->Find("smenu", item);
    }
    if (section.empty() || item.empty()) return;

    const std::string combined = section + "_" + item;
    const std::int32_t chosen = g_deviceTable.chosen;
    if (chosen >= 0 && chosen < DEVICE_TABLE_CAPACITY)
        ApplyConfigValues(combined, answer.get(), g_deviceTable.devices[chosen]);
    ClearPending(section, item);
}

void HandleListAnswer(const AnswerFrame& frame) {
    if ((frame.flags & FLAG_RAW) == 0 || !FromAskedDevice(frame)) return;
    WriteListData(frame.command, frame.payload.data(), frame.payload.size());
}

const char* ListFileForCode(int code) {
    switch (code) {
        case 5:
        case 20:
            return "C:\\mac_list.txt";
        case 6:
        case 21:
            return "C:\\wds_list.txt";
        case 7:
            return "C:\\ap_list.txt";
        case 8:
            return "C:\\channel_list.txt";
        case 9:
            return "C:\\wlclinet_list.txt";
        case 10:
            return "C:\\host_list.txt";
        case 28:
            return "C:\\cmd_result.txt";
        default:
            return nullptr;
    }
}

void WriteListData(int code, const BYTE* bytes, std::size_t length) {
    const char* path = ListFileForCode(code);
    // Only the file of the list we asked for; codes 5 and 20 (and 6 and 21) share theirs.
    if (path == nullptr || g_request.list_file == nullptr || std::strcmp(path, g_request.list_file) != 0) return;
    const std::size_t room = LIST_FILE_MAX_BYTES - std::min(g_request.list_bytes, LIST_FILE_MAX_BYTES);
    const std::size_t count = bytes != nullptr ? std::min(length, room) : 0;
    // Each request's list starts afresh, so the file never holds an earlier request's data.
    const char* mode = g_request.list_started ? "ab" : "wb";
    if (g_request.list_started && count == 0) return;
    FILE* file = nullptr;
    if (fopen_s(&file, path, mode) != 0 || file == nullptr) return;
    g_request.list_started = true;
    if (count > 0) g_request.list_bytes += std::fwrite(bytes, 1, count, file);
    std::fclose(file);
}
