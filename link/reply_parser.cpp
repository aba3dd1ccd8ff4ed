// The reply parser: discovery answers into device records, authentication and configuration answers, list files.
#include "link/reply_parser.h"

#include <cstdio>
#include <cstring>
#include <memory>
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

constexpr char EXCLUDED_MODEL[] = "Lumiro Z908";
constexpr char EXCLUDED_MODEL_SHORT[] = "z908";
constexpr char DEFAULT_APCP_VERSION[] = "1.0";

// A deciphered payload and its pairs; the pairs point into text, so both live together.
struct AnswerText {
    std::string text;
    PairList pairs;

    explicit AnswerText(const AnswerFrame& frame) : text(DecipherBytes(frame.payload)) { SplitPairs(text, pairs); }
    AnswerText(const AnswerText&) = delete;
    AnswerText& operator=(const AnswerText&) = delete;

    bool Find(std::string_view key, std::string& out) const { return FindValue(pairs, key, out); }

    template <std::size_t N>
    void Text(std::string_view key, char (&field)[N]) const {
        std::string value;
        if (Find(key, value)) FillTextField(field, value);
    }

    void Number(std::string_view key, std::int32_t& field) const {
        std::string value;
        if (Find(key, value)) field = ReadNumber(value);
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
    FillTextField(record.cups_manufacturer, combined);
    FillTextField(record.cups_product, combined);

    std::string value;
    if (answer.Find("product", value)) {
        if (value == EXCLUDED_MODEL || value == EXCLUDED_MODEL_SHORT) return false;
        FillTextField(record.product, value);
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

void SetAuthAnswerPause(DWORD milliseconds) { g_dwAuthPauseMs = milliseconds; }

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
    if (path == nullptr) return;
    FILE* file = nullptr;
    if (fopen_s(&file, path, "a+b") != 0 || file == nullptr) return;
    if (bytes != nullptr && length > 0) std::fwrite(bytes, 1, length, file);
    std::fclose(file);
}
