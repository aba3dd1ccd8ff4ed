// The reply parser: discovery answers into device records, authentication and configuration answers, list files.
#include "link/reply_parser.h"

#include <algorithm>
#include <atomic>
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
#include "link/trace_text.h"
#include "platform/os/debug_trace.h"
#include "platform/os/files.h"
#include "platform/os/text.h"

LUMIRO_TRACE_CHANNEL(link);

namespace {

// A test seam, set while no exchange runs.
std::atomic<DWORD> g_dwAuthPauseMs{AUTH_ANSWER_PAUSE_MS};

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

bool IsKnownDevice(const DeviceTable& table, const BYTE mac[FRAME_MAC_LENGTH]) {
    const std::span<const DeviceRecord> devices = table.Devices();
    return std::any_of(devices.begin(), devices.end(),
                       [mac](const DeviceRecord& d) { return std::memcmp(d.mac, mac, FRAME_MAC_LENGTH) == 0; });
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

void SetAuthAnswerPause(DWORD milliseconds) { g_dwAuthPauseMs.store(milliseconds); }

ReplyParser::ReplyParser(CWpcap& link, DeviceTable& table) : m_link(link), m_table(table) {}

// A configuration or list answer is ours only while a request to one device is outstanding, and
// only from that device.
bool ReplyParser::FromAskedDevice(const AnswerFrame& frame) const {
    return m_request.to_device && std::memcmp(frame.src_mac, m_request.device_mac, FRAME_MAC_LENGTH) == 0;
}

void ReplyParser::BeginRequest(const RequestEntry& entry, const BYTE device_mac[FRAME_MAC_LENGTH]) {
    m_request = OutstandingRequest{};
    // A search goes to every device, so no single device's answer may change a record.
    m_request.to_device = !(entry.msg_type == MSG_DISCOVERY && entry.msg_subtype != SUB_DIRECT);
    if (device_mac != nullptr) std::memcpy(m_request.device_mac, device_mac, FRAME_MAC_LENGTH);
    m_request.list_file = m_request.to_device ? ListFileForCode(entry.command) : nullptr;
}

void ReplyParser::EndRequest() { m_request = OutstandingRequest{}; }

void ReplyParser::DispatchAnswer(const AnswerFrame& answer) {
    switch (answer.msg_type) {
    case MSG_DISCOVERY:
        HandleDiscoveryAnswer(answer);
        break;
    case MSG_AUTH:
        HandleAuthAnswer(answer);
        break;
    case MSG_CONFIG:
        HandleConfigAnswer(answer);
        break;
    case MSG_LIST:
        HandleListAnswer(answer);
        break;
    default:
        TRACE("answer of type %u from %s: nothing of it is kept", answer.msg_type, TraceMac(answer.src_mac).c_str());
        break;
    }
}

void ReplyParser::HandleDiscoveryAnswer(const AnswerFrame& frame) {
    const AnswerText answer(frame);
    const std::string from = lumiro::platform::TraceOn(lumiro::platform::TraceChannel::link) ? TraceMac(frame.src_mac) : std::string();
    if (frame.msg_subtype != SUB_ANSWER) {
        TRACE("from %s: dropped, a discovery frame of subtype %u is no answer", from.c_str(), frame.msg_subtype);
        return;
    }

    const BYTE* own_mac = m_link.Context().source_mac;
    // Once one answer has been taken, answers meant for other adapters are dropped.
    if (m_link.m_bAnswerSeen && std::memcmp(frame.dst_mac, own_mac, FRAME_MAC_LENGTH) != 0) {
        TRACE("from %s: dropped, meant for another adapter (%s)", from.c_str(), TraceMac(frame.dst_mac).c_str());
        return;
    }
    m_link.m_bAnswerSeen = true;

    if (IsKnownDevice(m_table, frame.src_mac)) {
        TRACE("from %s: dropped, a duplicate of a box already listed", from.c_str());
        return;
    }
    // Built apart and stored only when complete, so a dropped device leaves its slot untouched.
    DeviceRecord record{};
    if (!FillDeviceRecord(answer, frame, record)) {
        TRACE("from %s: not listed (no printer on its USB port, or a model the wizard leaves out)", from.c_str());
        return;
    }
    // The table holds 100 devices; further new devices are ignored.
    if (!m_table.Add(record)) {
        TRACE("from %s: dropped, the table already holds %d boxes", from.c_str(), DEVICE_TABLE_CAPACITY);
        return;
    }
    TRACE("from %s: listed as box %d: %s, %s, printer %s", from.c_str(), m_table.count,
          TraceField(record.product).c_str(), TraceField(record.ip_addr).c_str(), TraceField(record.cups_product).c_str());
}

void ReplyParser::HandleAuthAnswer(const AnswerFrame& frame) {
    const AnswerText answer(frame);
    (void)answer;
    PumpMessagesFor(g_dwAuthPauseMs.load());
}

void ReplyParser::HandleConfigAnswer(const AnswerFrame& frame) {
    // The engine has already counted it as the turn's answer; whether anything of it is kept
    // depends on who sent it and what we asked.
    if (!FromAskedDevice(frame)) {
        TRACE("configuration answer from %s: nothing kept, not from the device asked", TraceMac(frame.src_mac).c_str());
        return;
    }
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
    if (DeviceRecord* chosen = m_table.Chosen()) ApplyConfigValues(combined, answer.get(), *chosen);
    ClearPending(section, item);
}

void ReplyParser::HandleListAnswer(const AnswerFrame& frame) {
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

void ReplyParser::WriteListData(int code, const BYTE* bytes, std::size_t length) {
    const char* path = ListFileForCode(code);
    // Only the file of the list we asked for; codes 5 and 20 (and 6 and 21) share theirs.
    if (path == nullptr || m_request.list_file == nullptr || std::strcmp(path, m_request.list_file) != 0) return;
    const std::size_t room = LIST_FILE_MAX_BYTES - std::min(m_request.list_bytes, LIST_FILE_MAX_BYTES);
    const std::size_t count = bytes != nullptr ? std::min(length, room) : 0;
    // Each request's list starts afresh, so the file never holds an earlier request's data.
    const char* mode = m_request.list_started ? "ab" : "wb";
    if (m_request.list_started && count == 0) return;
    FILE* file = nullptr;
    if (fopen_s(&file, path, mode) != 0 || file == nullptr) return;
    m_request.list_started = true;
    if (count > 0) m_request.list_bytes += std::fwrite(bytes, 1, count, file);
    std::fclose(file);
}
