// Printer addresses: parsing the dialog's URL, percent-encoding, device URIs, queue and Windows names.
#include "printing/printer_address.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstdio>

#include "platform/os/text.h"

namespace lumiro::printing {
namespace {

using platform::Utf8ToWide;
using platform::WideToUtf8;

constexpr std::wstring_view HTTP_SCHEME = L"http://";
constexpr std::wstring_view IPP_SCHEME = L"ipp://";
constexpr std::wstring_view PRINTERS_PATH = L"/printers/";
constexpr int PORT_MAX = 65535;

// Accepts 1 to 5 ASCII digits no greater than max_value, so five digits (at most 99999) never
// overflow int, and *value is left untouched on false. For example "631" gives 631, while "0631",
// "" and "70000" (as a port) are refused; "0" alone passes here.
bool ParseDecimal(std::wstring_view text, int max_value, int* value) {
    if (text.empty() || text.size() > 5) return false;
    if (text.size() > 1 && text[0] == L'0') return false;  // no leading zeros: one spelling per number
    int v = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        v = v * 10 + (c - L'0');
    }
    if (v > max_value) return false;
    *value = v;
    return true;
}

bool ParseIpv4(std::wstring_view text, std::string* host) {
    int octets = 0;
    std::string out;
    while (true) {
        const size_t dot = text.find(L'.');
        const std::wstring_view part = text.substr(0, dot);
        int v = 0;
        if (!ParseDecimal(part, 255, &v)) return false;
        out += std::to_string(v);
        ++octets;
        if (dot == std::wstring_view::npos) break;
        if (octets == 4) return false;
        out += '.';
        text.remove_prefix(dot + 1);
    }
    if (octets != 4) return false;
    *host = out;
    return true;
}

// Valid UTF-8 (shortest forms, no surrogates) with no control character.
bool IsCleanUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte fixes how many continuation bytes follow (1, 2 or 3) and gives its payload
        // bits. A stray continuation byte (10xxxxxx) or a lead of 0xF8 and up is refused.
        int extra = 0;
        uint32_t cp = 0;
        if ((c & 0xE0) == 0xC0) extra = 1, cp = c & 0x1F;
        else if ((c & 0xF0) == 0xE0) extra = 2, cp = c & 0x0F;
        else if ((c & 0xF8) == 0xF0) extra = 3, cp = c & 0x07;
        else return false;
        // The whole sequence must lie inside the string. A lead byte whose continuation bytes
        // would run past the end is refused rather than read.
        if (i + extra >= s.size()) return false;
        for (int k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Each length has a smallest code point it may spell. C0 80 decodes to 0, which is below
        // 0x80, so that overlong form is refused. Values past U+10FFFF and the surrogates
        // D800..DFFF are refused as well.
        static constexpr uint32_t MIN_FOR[] = {0, 0x80, 0x800, 0x10000};
        if (cp < MIN_FOR[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        if (cp >= 0x80 && cp < 0xA0) return false;  // C1 controls
        i += extra + 1;
    }
    return true;
}

// While the name is still wide, this refuses characters that would end or split a URL path, C0/C1
// controls, DEL, surrogates and values past U+10FFFF. The UTF-8 form is then checked again for
// length and cleanliness. An empty name fails through its empty UTF-8 string.
bool CheckName(const std::wstring& wide, std::string* name) {
    for (wchar_t c : wide) {
        if (c == L'/' || c == L'?' || c == L'#') return false;
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return false;
        if (static_cast<uint32_t>(c) > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
    }
    std::string utf8 = WideToUtf8(wide);
    if (utf8.empty() || utf8.size() > PRINTER_NAME_MAX || !IsCleanUtf8(utf8)) return false;
    *name = std::move(utf8);
    return true;
}

// "HOST:PORT" followed by `rest`.
bool ParseHostPort(std::wstring_view text, PrinterAddress* out, std::wstring_view* rest, wchar_t end) {
    const size_t colon = text.find(L':');
    if (colon == std::wstring_view::npos) return false;
    const size_t stop = text.find(end, colon);
    if (stop == std::wstring_view::npos) return false;
    if (!ParseIpv4(text.substr(0, colon), &out->host)) return false;
    if (!ParseDecimal(text.substr(colon + 1, stop - colon - 1), PORT_MAX, &out->port) || out->port == 0) return false;
    *rest = text.substr(stop);
    return true;
}

}  // namespace

bool ParsePrinterAddress(const std::wstring& url, PrinterAddress* out) {
    if (out == nullptr) return false;
    std::wstring_view text = url;
    if (text.starts_with(HTTP_SCHEME)) text.remove_prefix(HTTP_SCHEME.size());
    else if (text.starts_with(IPP_SCHEME)) text.remove_prefix(IPP_SCHEME.size());
    else return false;
    PrinterAddress address;
    std::wstring_view rest;
    if (!ParseHostPort(text, &address, &rest, L'/')) return false;
    if (!rest.starts_with(PRINTERS_PATH)) return false;
    rest.remove_prefix(PRINTERS_PATH.size());
    // Everything after "/printers/" is the name, so a further '/', '?' or '#' refuses the whole
    // address rather than cutting it. *out is written only when every check passed.
    if (!CheckName(std::wstring(rest), &address.name)) return false;
    *out = std::move(address);
    return true;
}

bool IsPrinterHostAllowed(const std::string& host, PrinterHosts hosts) {
    unsigned octets[4] = {};
    char tail = 0;
    if (std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &octets[0], &octets[1], &octets[2], &octets[3], &tail) != 4)
        return false;
    constexpr unsigned THIS_NETWORK = 0, LOOPBACK = 127, FIRST_MULTICAST = 224;
    if (octets[0] == THIS_NETWORK || octets[0] >= FIRST_MULTICAST) return false;
    if (octets[0] == LOOPBACK) return hosts == PrinterHosts::LoopbackToo;
    return true;
}

std::vector<Ipv4Network> LocalIpv4Networks() {
    std::vector<Ipv4Network> networks;
    ifaddrs* list = nullptr;
    // When the interfaces cannot be read the list is empty, and IsDirectedBroadcast then refuses
    // no host.
    if (::getifaddrs(&list) != 0) return networks;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr == nullptr || a->ifa_netmask == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
        // Interfaces that are down, and loopback ones, contribute no network here.
        if ((a->ifa_flags & IFF_UP) == 0 || (a->ifa_flags & IFF_LOOPBACK) != 0) continue;
        Ipv4Network n;
        n.address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
        n.mask = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr);
        networks.push_back(n);
    }
    ::freeifaddrs(list);
    return networks;
}

bool IsDirectedBroadcast(const std::string& host, const std::vector<Ipv4Network>& networks) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, host.c_str(), &parsed) != 1) return false;
    const std::uint32_t address = ntohl(parsed.s_addr);
    constexpr std::uint32_t SMALLEST_WITH_BROADCAST = 0xFFFFFFFCu;  // a /30: two hosts and a broadcast
    for (const Ipv4Network& n : networks) {
        if (n.mask > SMALLEST_WITH_BROADCAST) continue;
        if (address == ((n.address & n.mask) | ~n.mask)) return true;
    }
    return false;
}

// Walks one character at a time and appends a replacement piece for each. The walk stops at the
// first piece that would pass max_bytes, so a multibyte letter is never split. Blanks at both ends
// are trimmed afterwards, so the result can be shorter. With max_bytes 3, "ab" followed by a
// 3-byte letter gives "ab".
std::string CleanPrinterText(std::string_view text, size_t max_bytes) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t length = 1;
        std::string piece;
        if (c < 0x80) {
            piece = (c < 0x20 || c == 0x7F) ? std::string(" ") : std::string(1, static_cast<char>(c));
        } else {
            // The lead byte's form gives the sequence length, which is 0 for a stray continuation
            // byte or a lead of 0xF8 and up. A zero length, or a sequence that runs past the end,
            // leaves the candidate empty.
            length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
            const std::string candidate(length != 0 && i + length <= text.size() ? text.substr(i, length) : "");
            if (candidate.empty() || !IsCleanUtf8(candidate)) {
                // Not UTF-8, or a C1 control: one byte is replaced and the walk goes on after it.
                const bool c1 = !candidate.empty() && c == 0xC2 && static_cast<unsigned char>(candidate[1]) < 0xA0 &&
                                (static_cast<unsigned char>(candidate[1]) & 0xC0) == 0x80;
                // A C1 control (C2 80..C2 9F) is two bytes, and both are taken as one blank. Any
                // other bad byte becomes a single '?', and the bytes after it are read afresh as a
                // new character.
                piece = c1 ? " " : "?";
                length = c1 ? 2 : 1;
            } else {
                piece = candidate;
            }
        }
        if (out.size() + piece.size() > max_bytes) break;
        out += piece;
        i += length;
    }
    // A text of blanks alone gives "". Otherwise the first and last non-blank bytes bound what is
    // kept.
    const size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return out.substr(first, out.find_last_not_of(' ') - first + 1);
}

std::string PercentEncode(std::string_view utf8) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            // The high nibble comes first, then the low one, in uppercase. A blank (0x20) becomes
            // %20 and byte 0xEA becomes %EA.
            out += HEX[c >> 4];
            out += HEX[c & 0x0F];
        }
    }
    return out;
}

// AddConnection and FindQueue compare this exact string with each queue's device-uri. Any change
// in spelling here would stop existing queues from matching.
std::string DeviceUriFor(const PrinterAddress& address) {
    return "ipp://" + address.host + ":" + std::to_string(address.port) + "/printers/" + PercentEncode(address.name);
}

std::wstring WindowsNameFor(const PrinterAddress& address) {
    return L"\\\\" + Utf8ToWide(address.host) + L":" + std::to_wstring(address.port) + L"\\" + Utf8ToWide(address.name);
}

// The host and port go through the same checks as in ParsePrinterAddress. Everything after the
// first backslash that follows the port is the name.
bool ParseWindowsName(const std::wstring& name, PrinterAddress* out) {
    if (out == nullptr) return false;
    std::wstring_view text = name;
    if (text.starts_with(L"\\\\")) text.remove_prefix(2);
    PrinterAddress address;
    std::wstring_view rest;
    if (!ParseHostPort(text, &address, &rest, L'\\')) return false;
    // Drops the backslash that ParseHostPort leaves at the start of rest.
    rest.remove_prefix(1);
    if (!CheckName(std::wstring(rest), &address.name)) return false;
    *out = std::move(address);
    return true;
}

// Works byte by byte on the first PRINTER_NAME_MAX bytes, so a letter of several bytes becomes as
// many underscores. "HP LaserJet" gives "HP_LaserJet", and a 3-byte Hangul letter gives "___".
std::string QueueNameFor(std::string_view printer_name) {
    std::string out;
    for (char ch : printer_name.substr(0, PRINTER_NAME_MAX)) {
        const auto c = static_cast<unsigned char>(ch);
        const bool refused = c <= ' ' || c >= 0x7F || ch == '/' || ch == '\\' || ch == '?' || ch == '\'' ||
                             ch == '"' || ch == '#';
        out += refused ? '_' : ch;
    }
    if (out.empty()) out = "printer";
    return out;
}

}  // namespace lumiro::printing
