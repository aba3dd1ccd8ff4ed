// The update statement's strict reader and its writer.
#include "platform/os/update_statement.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/os/signed_program.h"  // SIGNED_PROGRAM_TEXT_LIMIT, SIGNED_PROGRAM_SIZE_LIMIT, DecodeBase64Line

namespace lumiro::platform {
namespace {

// Reads and writes an update statement: a header line, then program, version, kind, size and
// sha256 lines, then a signature line, each key followed by one blank and its value. The reader
// accepts exactly seven lines in that order, checks every value against a strict character set and
// limit, and fills the statement, the decoded signature and signed_part, the text before the
// signature line. The writer emits the first six lines in the same form, each ending in a line
// feed, so its text has the shape the reader keeps as signed_part.
constexpr std::size_t SIGNED_LINES = 6;  // header, program, version, kind, size, sha256
constexpr std::size_t SIZE_DIGITS_LIMIT = 12;
constexpr char HEX_DIGITS[] = "0123456789abcdef";
constexpr char KIND_PROGRAM[] = "program";
constexpr char KIND_DEB[] = "deb ";

bool IsNameCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-'; }
bool IsArchitectureCharacter(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; }
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Cuts `text` into lines at "\n"; false when there are more than `limit` of them. A final line
// without its "\n" is a line too: the last line's line break is optional.
bool SplitLines(std::string_view text, std::size_t limit, std::array<std::string_view, SIGNED_LINES + 1>* lines,
                std::size_t* count) {
    *count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        // Hitting the limit with text still left fails: with a limit of 7, a statement followed by
        // an empty line ("...signature X\n\n") has an eighth line and is refused.
        if (*count == limit) return false;
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            (*lines)[(*count)++] = text.substr(start);
            return true;
        }
        (*lines)[(*count)++] = text.substr(start, end - start);
        // A trailing line feed leaves start at the end, so it adds no empty line; an empty line in
        // the middle still counts as one.
        start = end + 1;
    }
    return true;
}

// "KEY VALUE": the value after exactly one blank, or false.
bool ValueOf(std::string_view line, std::string_view key, std::string_view* value) {
    // Requires at least one byte after the blank, so an empty value fails; further blanks stay in
    // the value, where ReadName or ReadSize reject them.
    if (line.size() <= key.size() + 1 || line.substr(0, key.size()) != key || line[key.size()] != ' ') return false;
    *value = line.substr(key.size() + 1);
    return true;
}

bool ReadName(std::string_view value, std::string* name) {
    if (value.empty() || value.size() > UPDATE_NAME_LIMIT || !std::all_of(value.begin(), value.end(), IsNameCharacter))
        return false;
    name->assign(value);
    return true;
}

// Any byte but a control character; leading and inner blanks belong to the version as offered.
bool ReadVersion(std::string_view value, std::string* version) {
    if (value.empty() || value.size() > UPDATE_VERSION_LIMIT ||
        std::any_of(value.begin(), value.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
        return false;
    version->assign(value);
    return true;
}

bool ReadKind(std::string_view value, UpdateStatement* statement) {
    if (value == KIND_PROGRAM) {
        statement->kind = UpdateKind::Program;
        // A program kind carries no architecture, so any earlier one in the statement is cleared.
        statement->architecture.clear();
        return true;
    }
    const std::string_view prefix(KIND_DEB);
    // "deb amd64" gives DebianPackage with architecture "amd64"; "deb " alone passes this prefix
    // test but fails below on the empty architecture.
    if (value.substr(0, prefix.size()) != prefix) return false;
    const std::string_view architecture = value.substr(prefix.size());
    if (architecture.empty() || architecture.size() > UPDATE_ARCHITECTURE_LIMIT ||
        !std::all_of(architecture.begin(), architecture.end(), IsArchitectureCharacter))
        return false;
    statement->kind = UpdateKind::DebianPackage;
    statement->architecture.assign(architecture);
    return true;
}

bool ReadSize(std::string_view value, std::int64_t* size) {
    // A leading zero is refused, which also refuses "0": the size is at least 1 and has only one
    // spelling, the one std::to_string produces.
    if (value.empty() || value.size() > SIZE_DIGITS_LIMIT || value[0] == '0') return false;
    std::int64_t number = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') return false;
        number = number * 10 + (c - '0');  // twelve digits cannot overflow
    }
    if (number > SIGNED_PROGRAM_SIZE_LIMIT) return false;
    *size = number;
    return true;
}

int HexValue(char c) {
    // Only lowercase digits are found, so 'A' gives -1 and an uppercase hash is refused.
    const char* found = std::find(HEX_DIGITS, HEX_DIGITS + 16, c);
    return found == HEX_DIGITS + 16 ? -1 : static_cast<int>(found - HEX_DIGITS);
}

bool ReadSha256(std::string_view value, unsigned char (&out)[SHA256_BYTES]) {
    if (value.size() != 2 * SHA256_BYTES) return false;
    for (std::size_t i = 0; i < SHA256_BYTES; ++i) {
        const int high = HexValue(value[2 * i]);
        const int low = HexValue(value[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        // Two characters per byte, high nibble first: "a7" gives 10 * 16 + 7 = 167.
        out[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

}  // namespace

bool ParseUpdateStatement(std::string_view text, SignedUpdateStatement* out) {
    if (out == nullptr || text.size() > SIGNED_PROGRAM_TEXT_LIMIT) return false;
    std::array<std::string_view, SIGNED_LINES + 1> lines;
    std::size_t count = 0;
    // Fewer than seven lines also fail, since count must reach the array's size.
    if (!SplitLines(text, lines.size(), &lines, &count) || count != lines.size()) return false;
    UpdateStatement& statement = out->statement;
    std::string_view value;
    if (lines[0] != UPDATE_STATEMENT_HEADER) return false;
    if (!ValueOf(lines[1], "program", &value) || !ReadName(value, &statement.program)) return false;
    if (!ValueOf(lines[2], "version", &value) || !ReadVersion(value, &statement.version)) return false;
    if (!ValueOf(lines[3], "kind", &value) || !ReadKind(value, &statement)) return false;
    if (!ValueOf(lines[4], "size", &value) || !ReadSize(value, &statement.size)) return false;
    if (!ValueOf(lines[5], "sha256", &value) || !ReadSha256(value, statement.sha256)) return false;
    // The signature line: base64 with nothing around it (DecodeBase64Line would forgive a CR).
    if (!ValueOf(lines[6], "signature", &value) || value.find('\r') != std::string_view::npos ||
        !DecodeBase64Line(std::string(value), out->signature, sizeof out->signature))
        return false;
    // signed_part ends where the signature line begins, so it includes the line feed ending the
    // sha256 line; lines[6] points into text, making the difference its offset.
    out->signed_part.assign(text.substr(0, static_cast<std::size_t>(lines[6].data() - text.data())));
    return true;
}

std::string UpdateStatementLines(const UpdateStatement& statement) {
    std::string text = std::string(UPDATE_STATEMENT_HEADER) + "\n";
    text += "program " + statement.program + "\n";
    text += "version " + statement.version + "\n";
    text += statement.kind == UpdateKind::Program ? std::string("kind ") + KIND_PROGRAM + "\n"
                                                  : std::string("kind ") + KIND_DEB + statement.architecture + "\n";
    text += "size " + std::to_string(statement.size) + "\n";
    text += "sha256 ";
    // Each byte becomes two lowercase hex digits, high nibble first, the form ReadSha256 reads
    // back.
    for (const unsigned char byte : statement.sha256) {
        text += HEX_DIGITS[byte >> 4];
        text += HEX_DIGITS[byte & 0x0F];
    }
    text += "\n";
    return text;
}

}  // namespace lumiro::platform
