// update-server: reply-text escapes, the request line, installer names and HTTP heads.
#include "tools/updateserver/request.h"

#include <cstdio>

namespace updateserver {
namespace {

// Maps one hex digit of either case to 0..15 and anything else to -1, so a caller can reject a bad
// digit with a single sign test.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only 200, 400 and 404 get their standard phrase; any other status goes out with the phrase
// "Error".
const char* ReasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 400: return "Bad Request";
        case 404: return "Not Found";
        default: return "Error";
    }
}

}  // namespace

bool DecodeEscapes(const std::string& text, std::string* bytes) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash as the last character is an escape cut short.
        if (++i >= text.size()) return false;
        switch (text[i]) {
            case '0': out += '\0'; break;
            case 'r': out += '\r'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            case 'x': {
                // Both digits must be present and valid, so "\x4" at the end of the text or "\x4g"
                // fails instead of yielding a one-digit byte.
                const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
                const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
                if (high < 0 || low < 0) return false;
                out += static_cast<char>(high * 16 + low);
                // This skips the two digits; the loop's ++i then moves past the second one.
                i += 2;
                break;
            }
            default: return false;
        }
    }
    *bytes = out;
    return true;
}

// Besides the control escapes, '"' is escaped so the result can sit between quotes in a log field.
// Bytes 0x20..0x7E pass unchanged, and all others become \x with two lower-case digits, for
// example 0xFF becomes "\xff".
std::string EscapeBytes(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        switch (c) {
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            default:
                if (u >= 0x20 && u < 0x7F) {
                    out += c;
                } else {
                    char hex[5];
                    // hex[5] holds the backslash, 'x', two digits and the terminator.
                    std::snprintf(hex, sizeof hex, "\\x%02x", u);
                    out += hex;
                }
        }
    }
    return out;
}

std::optional<std::vector<std::string>> SplitPieces(const std::string& text) {
    std::vector<std::string> raw;
    // Without a bar the whole text is decoded first, so an escape such as \x41 becomes one
    // single-byte piece rather than four.
    if (text.find('|') == std::string::npos) {
        std::string all;
        if (!DecodeEscapes(text, &all)) return std::nullopt;
        std::vector<std::string> bytes;
        for (const char c : all) bytes.emplace_back(1, c);
        return bytes;
    }
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find('|', start);
        // A bar at either end, or two bars in a row, yields an empty raw piece here.
        raw.push_back(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    std::vector<std::string> pieces;
    for (const std::string& piece : raw) {
        std::string decoded;
        if (!DecodeEscapes(piece, &decoded)) return std::nullopt;
        // Empty pieces are dropped after decoding, so "a||b" gives the two pieces "a" and "b", and
        // "|" alone gives none.
        if (!decoded.empty()) pieces.push_back(decoded);
    }
    return pieces;
}

RequestLine ParseRequestLine(const std::string& bytes) {
    RequestLine line;
    // Only the text before the first CR or LF counts; with no line end the whole input is the
    // line.
    const std::size_t end = bytes.find_first_of("\r\n");
    const std::string first = bytes.substr(0, end);
    std::size_t pos = 0;
    // Fields are filled in order, runs of spaces before each one are skipped, and fields with no
    // text stay empty. Example: "GET  /x" gives method "GET", target "/x" and version "". Words
    // after the third are ignored.
    std::string* fields[3] = {&line.method, &line.target, &line.version};
    for (std::string* field : fields) {
        while (pos < first.size() && first[pos] == ' ') ++pos;
        const std::size_t stop = first.find(' ', pos);
        *field = first.substr(pos, stop == std::string::npos ? std::string::npos : stop - pos);
        pos = stop == std::string::npos ? first.size() : stop;
    }
    return line;
}

bool RequestComplete(const std::string& bytes) {
    // A bare "\n\n" counts as well as CRLF CRLF, so a client that ends its lines with LF alone is
    // also seen as finished.
    return bytes.find("\r\n\r\n") != std::string::npos || bytes.find("\n\n") != std::string::npos;
}

std::optional<std::string> InstallerName(const std::string& target) {
    const std::string folder = INSTALLER_FOLDER;
    // A target that does not start with the folder has no file.
    if (target.compare(0, folder.size(), folder) != 0) return std::nullopt;
    std::string name;
    for (std::size_t i = folder.size(); i < target.size(); ++i) {
        // A query or fragment ends the name.
        if (target[i] == '?' || target[i] == '#') break;
        if (target[i] != '%') {
            name += target[i];
            continue;
        }
        // A percent sign needs two hex digits; "%2" or "%zz" rejects the whole target.
        const int high = i + 1 < target.size() ? HexValue(target[i + 1]) : -1;
        const int low = i + 2 < target.size() ? HexValue(target[i + 2]) : -1;
        if (high < 0 || low < 0) return std::nullopt;
        name += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // The checks run on the decoded name, so "%2e%2e" (starts with '.') and "a%2fb" (contains '/')
    // are refused just like their plain forms.
    if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return std::nullopt;
    return name;
}

std::string HttpHead(int status, std::size_t length) {
    // The fixed text with a three-digit status, the longest phrase and a 20-digit length fits well
    // inside 256 bytes.
    char head[256];
    std::snprintf(head, sizeof head,
                  "HTTP/1.0 %d %s\r\nContent-Type: application/octet-stream\r\nContent-Length: %zu\r\n"
                  "Connection: close\r\n\r\n",
                  status, ReasonPhrase(status), length);
    return head;
}

}  // namespace updateserver
