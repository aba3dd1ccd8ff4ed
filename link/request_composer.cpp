// Request composition and the code, section and item tables of the link vocabulary.
#include "link/request_composer.h"

#include <cstring>

#include "link/cipher.h"
#include "link/frame.h"
#include "link/link_context.h"

// Zero at start; this file only ever clears marks. A mark sits at [section index][item index], and
// those indexes come from IndexesForNames.
std::int32_t PendingRegister[SECTION_COUNT][ITEM_COUNT] = {};

namespace {

// Request codes 1 to 23; an entry with no section names nothing. Item 12 is spelt "stauts" as the
// devices expect; it is not the item "status" and has no index.
constexpr CodeNames CODE_TABLE[] = {
    {nullptr, nullptr},           // 0: no code
    {"sysinfo", "lan"},           // 1
    {"sysinfo", "sysname"},       // 2
    {"sysinfo", "wireless"},      // 3
    {"sysinfo", "security"},      // 4
    {"sysinfo", "macauth"},       // 5
    {"sysinfo", "wds"},           // 6
    {"sysinfo", "apsearch"},      // 7
    {"sysinfo", "channelsearch"}, // 8
    {"sysinfo", "wlclientsearch"},// 9
    {"sysinfo", "host"},          // 10
    {"sysinfo", "syslog"},        // 11
    {"sysinfo", "stauts"},        // 12
    {nullptr, nullptr},           // 13
    {nullptr, nullptr},           // 14
    {"netconf", "lan"},           // 15
    {"sysconf", "sysname"},       // 16
    {"netconf", "mode"},          // 17
    {"netconf", "wireless"},      // 18
    {"netconf", "security"},      // 19
    {"netconf", "macauth"},       // 20
    {"netconf", "wds"},           // 21
    {"sysconf", "login"},         // 22
    {"sysconf", "time"},          // 23
};
// The table has 24 entries (0 to 23), so NamesForCode accepts codes 1 to 23 before it checks for
// an empty entry.
constexpr int CODE_COUNT = static_cast<int>(sizeof CODE_TABLE / sizeof CODE_TABLE[0]);

// A name's position is its section index: sysinfo 0, sysconf 1, netconf 2, linkstatus 3.
constexpr const char* SECTION_NAMES[SECTION_COUNT] = {"sysinfo", "sysconf", "netconf", "linkstatus"};

// A name's position is its item index: lan 0, wireless 1, status 20, change_lansubnet 33. The 34
// names match ITEM_COUNT, so any index found here fits PendingRegister.
constexpr const char* ITEM_NAMES[ITEM_COUNT] = {
    "lan",          "wireless",    "channelsearch",    "apsearch",         "wlclientsearch", "security",
    "macauth",      "wds",         "sysname",          "wireless_mode",    "login",          "host",
    "syslog",       "firm",        "time_server",      "firmup",           "firm_status",    "mode",
    "conf_status",  "time",        "status",           "save",             "internal",       "internet",
    "wan",          "type",        "pppoe",            "info",             "ready",          "stop",
    "fakeon",       "fakeoff",     "lanwan_samesubnet", "change_lansubnet",
};

// A linear scan with exact, case-sensitive comparison of whole names. It returns the first match,
// or -1 when the name is absent.
template <std::size_t N>
int IndexOf(const char* const (&names)[N], std::string_view name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == names[i]) return static_cast<int>(i);
    }
    return -1;
}

}  // namespace

bool ComposeRequest(LinkContext& context, BYTE msg_subtype, std::string_view text) {
    // This guard keeps the write into entries[entry_count] inside the queue. A negative count is
    // refused as well.
    if (context.entry_count < 0 || context.entry_count >= LINK_MAX_ENTRIES) return false;
    // The enciphered text and the NUL the cipher writes after it must fit payload_bytes.
    if (text.size() + CIPHER_LEAD_LENGTH + 1 > LINK_PAYLOAD_CAPACITY) return false;
    RequestEntry& entry = context.entries[context.entry_count];
    // The whole entry is zeroed so nothing from an earlier request stays past the new payload's
    // end.
    std::memset(&entry, 0, sizeof entry);
    entry.msg_type = MSG_DISCOVERY;
    entry.msg_subtype = msg_subtype;
    entry.flags = 0;
    entry.command = 0;
    entry.last_sent_sequence = 0;
    // Encipher returns the length it wrote, or a negative value when it fails. On failure
    // entry_count is not advanced, so the slot is not queued.
    const int length = Encipher(reinterpret_cast<const BYTE*>(text.data()), text.size(), entry.payload_bytes,
                                sizeof entry.payload_bytes);
    if (length < 0) return false;
    entry.total_length = length;
    // The count grows only after the payload is in place, so the queue never counts a half-built
    // entry.
    ++context.entry_count;
    return true;
}

std::optional<CodeNames> NamesForCode(int code) {
    // Code 13 passes the range test but has a null section, so it yields nullopt like codes 0 and
    // 24.
    if (code <= 0 || code >= CODE_COUNT || CODE_TABLE[code].section == nullptr) return std::nullopt;
    return CODE_TABLE[code];
}

std::optional<NameIndexes> IndexesForNames(std::string_view section, std::string_view item) {
    const int s = IndexOf(SECTION_NAMES, section);
    const int i = IndexOf(ITEM_NAMES, item);
    if (s < 0 || i < 0) return std::nullopt;
    return NameIndexes{s, i};
}

void ClearPending(std::string_view section, std::string_view item) {
    // For example, ("netconf", "wireless") gives indexes {2, 1}. ("sysinfo", "stauts") finds no
    // item index, so nothing is cleared.
    if (const auto indexes = IndexesForNames(section, item)) PendingRegister[indexes->section][indexes->item] = 0;
}

void ClearPendingRegister() { std::memset(PendingRegister, 0, sizeof PendingRegister); }
