// Box file parser: blocks of settings, each standing for one box or a numbered run of boxes.
#include "tools/devicesim/box_file.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <utility>

namespace devicesim {
namespace {

constexpr std::size_t MAX_FILE_BYTES = 1 << 20;

struct BehaviourNameEntry {
    Behaviour behaviour;
    const char* name;
};

constexpr BehaviourNameEntry BEHAVIOUR_NAMES[] = {
    {Behaviour::Normal, "normal"},
    {Behaviour::Silent, "silent"},
    {Behaviour::NeverConfirm, "never-confirm"},
    {Behaviour::AnswerTwice, "answer-twice"},
    {Behaviour::AnswerToBroadcast, "answer-to-broadcast"},
    {Behaviour::MoreFirst, "more-first"},
    {Behaviour::PreviousSequence, "previous-sequence"},
    {Behaviour::MalformedShort, "malformed-short"},
    {Behaviour::MalformedOversizedFragmentLength, "malformed-oversized-fragment-length"},
    {Behaviour::MalformedBadCipher, "malformed-bad-cipher"},
    {Behaviour::ForgeConfig, "forge-config"},
    {Behaviour::ForgeListFlood, "forge-list-flood"},
    {Behaviour::ForgeFinal, "forge-final"},
};

// Strips spaces, tabs and carriage returns from both ends, so lines of a file saved with CRLF
// endings parse like LF ones.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Each search restarts just past the inserted text, so a replacement that itself contains `from`
// is not replaced again.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// One [box] block as written, before "count" expands it.
struct Block {
    // Line of the [box] header, used in Expand's error text because blocks are expanded only once
    // they are finished.
    int line = 0;
    // May hold "{n}", which Expand replaces per box; empty means each box is named by its MAC
    // text.
    std::string name;
    // Kept as written and checked only in Expand, so a bad or missing MAC is reported against the
    // block rather than the mac line.
    std::optional<std::string> mac;
    Behaviour behaviour = Behaviour::Normal;
    bool auth = false;
    int count = 1;
    // The answer.* pairs in file order, the key without its "answer." prefix.
    std::vector<std::pair<std::string, std::string>> pairs;
    // Set by a text line, even an empty one; Apply never lets it coexist with pairs.
    std::optional<std::string> text;
};

// A text line wins as it stands; otherwise pairs are joined, e.g. answer.product = Lumiro N300 and
// answer.cups_port = 631 give "product=Lumiro+N300&cups_port=631". Only values have spaces turned
// into '+'; keys are copied unchanged.
std::string AnswerText(const Block& block) {
    if (block.text) return *block.text;
    std::string text;
    for (const auto& [key, value] : block.pairs) {
        if (!text.empty()) text += '&';
        text += key;
        text += '=';
        for (const char c : value) text += c == ' ' ? '+' : c;
    }
    return text;
}

// Expands a finished block into boxes; returns an error text or "".
std::string Expand(const Block& block, std::vector<Box>& boxes, std::set<std::string>& macs) {
    const std::string where = "box at line " + std::to_string(block.line) + ": ";
    if (!block.mac) return where + "no mac";
    BYTE base[6];
    if (!ParseMac(*block.mac, base)) return where + "bad mac '" + *block.mac + "'";
    // Counts the boxes of earlier blocks too, so the limit applies to the whole file.
    if (boxes.size() + static_cast<std::size_t>(block.count) > MAX_BOXES)
        return where + "more than " + std::to_string(MAX_BOXES) + " boxes";
    const std::string text = AnswerText(block);
    // The last three bytes as one 24-bit number, so that numbering carries across bytes:
    // 02:4c:10:00:00:ff with count 2 gives ...:00:00:ff and ...:00:01:00.
    const std::uint32_t low = (static_cast<std::uint32_t>(base[3]) << 16) | (base[4] << 8) | base[5];
    // Refuses a run that would spill into the first three bytes, e.g. base ...:ff:ff:ff with count
    // 2.
    if (low + static_cast<std::uint32_t>(block.count - 1) > 0xFFFFFF) return where + "count runs past the MAC range";
    for (int i = 1; i <= block.count; ++i) {
        Box box;
        const std::string n = std::to_string(i);
        box.name = ReplaceAll(block.name, "{n}", n);
        // The first three bytes never change within a block.
        std::memcpy(box.mac, base, 3);
        const std::uint32_t value = low + static_cast<std::uint32_t>(i - 1);
        box.mac[3] = static_cast<BYTE>(value >> 16);
        box.mac[4] = static_cast<BYTE>(value >> 8);
        box.mac[5] = static_cast<BYTE>(value);
        box.behaviour = block.behaviour;
        box.auth = block.auth;
        box.answer_text = ReplaceAll(text, "{n}", n);
        // Checked per box after "{n}" replacement, since a longer number can push one box over the
        // limit when another fits.
        if (box.answer_text.size() > MAX_ANSWER_TEXT)
            return where + "answer text longer than " + std::to_string(MAX_ANSWER_TEXT) + " bytes";
        // The key is the normalised lowercase colon text, so the same MAC written with "-" or
        // uppercase still counts as a repeat, including across blocks.
        if (!macs.insert(MacText(box.mac)).second) return where + "mac " + MacText(box.mac) + " used twice";
        // Done after the duplicate check because the MAC is only known to be unique at that point.
        if (box.name.empty()) box.name = MacText(box.mac);
        boxes.push_back(std::move(box));
    }
    return {};
}

// Applies one "key = value" line to the block; returns an error text or "".
std::string Apply(Block& block, std::string_view key, std::string_view value) {
    // A repeated key overwrites the earlier value, except answer.* which appends another pair.
    if (key == "mac") {
        block.mac = std::string(value);
    } else if (key == "behaviour" || key == "behavior") {
        const std::optional<Behaviour> b = BehaviourFromName(value);
        if (!b) return "unknown behaviour '" + std::string(value) + "'";
        block.behaviour = *b;
    } else if (key == "auth") {
        if (value != "yes" && value != "no") return "auth must be yes or no";
        block.auth = value == "yes";
    } else if (key == "count") {
        int count = 0;
        for (const char c : value) {
            // Checking the running value before each new digit stops a long digit string from
            // overflowing int; an empty value ends with 0 and fails the range check below.
            if (c < '0' || c > '9' || count > static_cast<int>(MAX_BOXES)) return "bad count '" + std::string(value) + "'";
            count = count * 10 + (c - '0');
        }
        if (count < 1 || count > static_cast<int>(MAX_BOXES)) return "count must be 1 to " + std::to_string(MAX_BOXES);
        block.count = count;
    } else if (key == "text") {
        block.text = std::string(value);
    } else if (key.size() > 7 && key.substr(0, 7) == "answer.") {
        block.pairs.emplace_back(std::string(key.substr(7)), std::string(value));
    } else {
        return "unknown setting '" + std::string(key) + "'";
    }
    // Checked after every line, so the error points at whichever line first makes both present, in
    // either order.
    if (block.text && !block.pairs.empty()) return "text and answer.* lines in one box";
    return {};
}

}  // namespace

BoxFileResult ParseBoxFile(std::string_view text) {
    BoxFileResult result;
    std::set<std::string> macs;
    std::optional<Block> block;
    int line_number = 0;
    // Clears any boxes already expanded, so a failed parse never returns a partial list.
    auto fail = [&result](int line, const std::string& message) {
        result.boxes.clear();
        result.error = line > 0 ? "line " + std::to_string(line) + ": " + message : message;
        return result;
    };
    // Each pass consumes one line; a last line without '\n' is taken whole.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++line_number;
        const std::string_view line = Trim(raw);
        // Comment markers count only at the start of the trimmed line, not after a value.
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            if (line.back() != ']') return fail(line_number, "a section line ends with ']'");
            const std::string_view inside = Trim(line.substr(1, line.size() - 2));
            // Accepts "[box]" or "box" followed by a space or tab and a name; "[boxes]" or "[]"
            // are refused.
            if (inside.substr(0, 3) != "box" || (inside.size() > 3 && inside[3] != ' ' && inside[3] != '\t'))
                return fail(line_number, "only [box] sections are known");
            // A block is expanded only when the next header or the end of text shows it is
            // complete, which is when its settings may come in any order.
            if (block) {
                if (std::string e = Expand(*block, result.boxes, macs); !e.empty()) return fail(0, e);
            }
            block = Block{};
            block->line = line_number;
            block->name = std::string(Trim(inside.substr(3)));
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string_view::npos) return fail(line_number, "expected 'key = value'");
        // Checked after the '=' test, so a line with no '=' before any header reports the format
        // error instead.
        if (!block) return fail(line_number, "a setting before the first [box]");
        const std::string_view key = Trim(line.substr(0, equals));
        const std::string_view value = Trim(line.substr(equals + 1));
        if (std::string e = Apply(*block, key, value); !e.empty()) return fail(line_number, e);
    }
    if (block) {
        if (std::string e = Expand(*block, result.boxes, macs); !e.empty()) return fail(0, e);
    }
    return result;
}

BoxFileResult LoadBoxFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {{}, "cannot open " + path};
    // Reading one byte more than the limit is enough to tell an oversized file from one exactly at
    // the limit without reading it all.
    std::string text(MAX_FILE_BYTES + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > MAX_FILE_BYTES) return {{}, path + ": larger than 1 MiB"};
    BoxFileResult result = ParseBoxFile(text);
    if (!result.error.empty()) result.error = path + ": " + result.error;
    return result;
}

const char* BehaviourName(Behaviour behaviour) {
    for (const BehaviourNameEntry& e : BEHAVIOUR_NAMES) {
        if (e.behaviour == behaviour) return e.name;
    }
    // Reached only for a value missing from BEHAVIOUR_NAMES.
    return "?";
}

std::optional<Behaviour> BehaviourFromName(std::string_view name) {
    for (const BehaviourNameEntry& e : BEHAVIOUR_NAMES) {
        // Exact and case-sensitive; "behavior"-style spelling variants apply only to the key, not
        // the value.
        if (name == e.name) return e.behaviour;
    }
    return std::nullopt;
}

bool ParseMac(std::string_view text, BYTE mac[6]) {
    // Six two-digit pairs plus five separators make 17 characters; anything shorter or longer
    // fails before any byte is written.
    if (text.size() != 17) return false;
    for (int i = 0; i < 6; ++i) {
        int value = 0;
        for (int k = 0; k < 2; ++k) {
            const char c = text[i * 3 + k];
            int digit;
            if (c >= '0' && c <= '9') digit = c - '0';
            else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
            else return false;
            value = value * 16 + digit;
        }
        // Each separator is checked on its own, so ":" and "-" may be mixed within one MAC.
        if (i < 5 && text[i * 3 + 2] != ':' && text[i * 3 + 2] != '-') return false;
        mac[i] = static_cast<BYTE>(value);
    }
    return true;
}

std::string MacText(const BYTE mac[6]) {
    char text[18];
    // Always lowercase with colons, 17 characters plus the terminator, which is the form Expand
    // compares for duplicates.
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

}  // namespace devicesim
