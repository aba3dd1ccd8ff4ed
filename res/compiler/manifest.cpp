// Parsing the resource manifest and building the embedded resources from the files it lists.
#include "res/compiler/manifest.h"

#include <cctype>
#include <fstream>
#include <iterator>
#include <set>
#include <utility>

namespace lumiro::res {
namespace {

// Upper-cases byte by byte; the cast to unsigned char keeps bytes above 0x7F from reaching toupper
// as negative values. Ids and type words are stored upper-cased, so "gif" and "GIF" form the same
// (type, id) pair in ParseManifest's duplicate check.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Accepts a non-empty word of letters, digits and underscores that does not start with a digit.
// The leading-digit rule keeps names apart from numeric ids, so ParseKey sends "1ABC" to the
// number branch, where the 'A' rejects it.
bool IsNameWord(const std::string& word) {
    if (word.empty() || std::isdigit(static_cast<unsigned char>(word[0]))) return false;
    for (char c : word) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    }
    return true;
}

// A decimal id from 1 to 65535, or a name.
bool ParseKey(const std::string& word, ResourceKey* key) {
    // The limit is checked after each digit, so value never grows past 65535 * 10 + 9. For
    // example, "65536" fails on its last digit, and "0" or "000" fail as zero. Leading zeros pass:
    // "007" gives 7.
    if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0]))) {
        unsigned long value = 0;
        for (char c : word) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
            value = value * 10 + static_cast<unsigned long>(c - '0');
            if (value > 0xFFFF) return false;
        }
        if (value == 0) return false;
        key->number = static_cast<std::uint16_t>(value);
        key->name.clear();
        return true;
    }
    // A named key keeps number 0; callers tell named and numbered keys apart by whether name is
    // empty.
    if (!IsNameWord(word)) return false;
    key->number = 0;
    key->name = Upper(word);
    return true;
}

// Reads a double-quoted text with \" \\ \n \t escapes; the quote must close the line.
bool ParseQuoted(const std::string& rest, std::string* out, std::string* error) {
    if (rest.empty() || rest[0] != '"') {
        *error = "a STRING needs its text in double quotes";
        return false;
    }
    out->clear();
    // When the loop ends normally, i rests on the closing quote.
    size_t i = 1;
    for (; i < rest.size() && rest[i] != '"'; ++i) {
        if (rest[i] != '\\') {
            out->push_back(rest[i]);
            continue;
        }
        // A backslash as the last character leaves i equal to rest.size(), which the check below
        // reports as a missing closing quote.
        if (++i == rest.size()) break;
        switch (rest[i]) {
            case '"': out->push_back('"'); break;
            case '\\': out->push_back('\\'); break;
            case 'n': out->push_back('\n'); break;
            case 't': out->push_back('\t'); break;
            default: *error = std::string("unknown escape \\") + rest[i]; return false;
        }
    }
    if (i >= rest.size()) {
        *error = "the text's closing quote is missing";
        return false;
    }
    // Only whitespace may follow the closing quote. Comments count only at the start of a line, so
    // a line such as "x" # note is rejected here.
    for (++i; i < rest.size(); ++i) {
        if (!std::isspace(static_cast<unsigned char>(rest[i]))) {
            *error = "text after the closing quote";
            return false;
        }
    }
    return true;
}

// Decodes strictly and fails on the first bad sequence. ParseManifest calls it only to validate
// STRING text, and BuildResources calls it to produce the UTF-32 text.
bool DecodeUtf8(const std::string& in, std::u32string* out) {
    out->clear();
    for (size_t i = 0; i < in.size();) {
        const auto b = static_cast<unsigned char>(in[i]);
        // The lead byte sets how many continuation bytes follow: 110xxxxx gives 1, 1110xxxx gives
        // 2 and 11110xxx gives 3. A stray continuation byte or 0xF8 and above gives -1.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        // Fails when fewer than extra bytes remain after the lead. For example, E2 82 at the end
        // needs two continuation bytes but has only one.
        if (extra < 0 || in.size() - i <= static_cast<size_t>(extra)) return false;
        // 0x3F >> extra keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3
        // continuation bytes.
        char32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(in[i + static_cast<size_t>(k)]);
            if ((c >> 6) != 2) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        static const char32_t UTF8_MIN_CODE_POINT[] = {0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), values
        // beyond U+10FFFF and surrogate halves.
        if (cp < UTF8_MIN_CODE_POINT[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        out->push_back(cp);
        i += static_cast<size_t>(extra) + 1;
    }
    return true;
}

// Reads in binary mode, so CRLF bytes reach resources unchanged. bad() separates a read error from
// the normal end of file; an empty file yields an empty vector and true.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Little-endian reads with no bounds check; callers must already know that at + 1 (or at + 3 for
// Le32) lies inside b.
std::uint32_t Le16(const std::vector<std::uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
std::uint32_t Le32(const std::vector<std::uint8_t>& b, size_t at) {
    return Le16(b, at) | (Le16(b, at + 2) << 16);
}
// Appends the low 16 bits of v, low byte first.
void PutLe16(std::vector<std::uint8_t>* b, std::uint32_t v) {
    b->push_back(static_cast<std::uint8_t>(v));
    b->push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

// Splits lines by hand. The loop runs while start <= size so that a last line without '\n' is
// still handled, and each pass breaks once end reaches the text's end. Example: "a\n" yields "a"
// and then an empty line that stops the loop.
bool ParseManifest(const std::string& text, const std::string& base_dir, std::vector<ManifestLine>* out,
                   ManifestError* error) {
    out->clear();
    // Keyed on the type word as well as the id, so BITMAP 5 and ICON 5 may coexist.
    std::set<std::pair<std::string, std::string>> seen;  // (type word, id) pairs already listed
    size_t start = 0;
    int line_no = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++line_no;
        // Drops a CR so files with CRLF line ends parse the same.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t pos = line.find_first_not_of(" \t");
        // '#' marks a comment only as the first non-blank character; blank lines are skipped too.
        if (pos == std::string::npos || line[pos] == '#') {
            if (end == text.size()) break;
            continue;
        }
        // Each call moves pos past the word it returns, so the id, then the type, then the rest
        // are read in order.
        auto next_word = [&](std::string* word) {
            size_t b = line.find_first_not_of(" \t", pos);
            if (b == std::string::npos) return false;
            size_t e = line.find_first_of(" \t", b);
            if (e == std::string::npos) e = line.size();
            *word = line.substr(b, e - b);
            pos = e;
            return true;
        };
        auto fail = [&](const std::string& message) {
            error->line = line_no;
            error->message = message;
            return false;
        };
        ManifestLine entry;
        entry.line = line_no;
        std::string id_word;
        if (!next_word(&id_word) || !ParseKey(id_word, &entry.id)) {
            return fail("the id '" + id_word + "' is neither a number from 1 to 65535 nor a name");
        }
        // Only a name word is accepted as a type; a numeric type such as "2" is rejected.
        if (!next_word(&entry.type_word) || !IsNameWord(entry.type_word)) {
            return fail("a type (BITMAP, ICON, DIALOG, STRING, RCDATA or a name) must follow the id");
        }
        entry.type_word = Upper(entry.type_word);
        // rest keeps inner spaces, so a file path may contain blanks; only trailing blanks are
        // trimmed.
        size_t rest_at = line.find_first_not_of(" \t", pos);
        std::string rest = rest_at == std::string::npos ? "" : line.substr(rest_at);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
        if (entry.type_word == "STRING") {
            // A STRING needs a numeric id because BuiltString holds only a number. The UTF-8 check
            // here is what lets BuildResources decode the text without checking the result.
            if (!entry.id.name.empty()) return fail("a STRING id must be a number");
            std::string message;
            if (!ParseQuoted(rest, &entry.text, &message)) return fail(message);
            std::u32string check;
            if (!DecodeUtf8(entry.text, &check)) return fail("the text is not valid UTF-8");
        } else {
            if (rest.empty()) return fail("a file must follow the type");
            // A relative path is joined to base_dir. For example, base "res" and "img/a.bmp" give
            // "res/img/a.bmp"; a path starting with '/' is kept as written.
            entry.path = (rest[0] == '/' || base_dir.empty()) ? rest : base_dir + "/" + rest;
        }
        // Numbers are printed back in decimal, so "007" and "7" collide as duplicates.
        const std::string id_text = entry.id.name.empty() ? std::to_string(entry.id.number) : entry.id.name;
        if (!seen.emplace(entry.type_word, id_text).second) {
            return fail(entry.type_word + " " + id_text + " is listed twice");
        }
        out->push_back(std::move(entry));
        if (end == text.size()) break;
    }
    return true;
}

// 18 bytes covers the 14-byte file header plus the info header's 4-byte size field. The output is
// every byte after the file header; that header's own fields are not consulted.
bool BitmapFileToResource(const std::vector<std::uint8_t>& file, std::vector<std::uint8_t>* out,
                          std::string* error) {
    // BITMAPFILEHEADER (14 bytes) then at least a BITMAPINFOHEADER's size field.
    if (file.size() < 18 || file[0] != 'B' || file[1] != 'M') {
        *error = "not a BMP file";
        return false;
    }
    const std::uint32_t header_size = Le32(file, 14);
    // 12 is the smallest info header accepted, and the whole header must lie inside the file.
    if (header_size < 12 || 14 + static_cast<size_t>(header_size) > file.size()) {
        *error = "the BMP file's info header is cut short";
        return false;
    }
    out->assign(file.begin() + 14, file.end());
    return true;
}

bool SplitIconFile(const std::vector<std::uint8_t>& file, std::uint16_t first_image_id,
                   std::vector<std::uint8_t>* group, std::vector<std::vector<std::uint8_t>>* images,
                   std::string* error) {
    // ICONDIR: reserved 0, type 1, count; then 16-byte entries: width, height, colours, reserved,
    // planes (2), bit count (2), bytes (4), offset of the image in the file (4).
    if (file.size() < 6 || Le16(file, 0) != 0 || Le16(file, 2) != 1 || Le16(file, 4) == 0) {
        *error = "not an ICO file";
        return false;
    }
    const std::uint32_t count = Le16(file, 4);
    // The sum is computed in 32 bits because count is uint32, so it cannot wrap. For example,
    // first_image_id 65535 with 2 images gives 65536 and is rejected with the same message as a
    // short directory.
    if (6 + 16 * static_cast<size_t>(count) > file.size() || first_image_id + count - 1 > 0xFFFF) {
        *error = "the ICO directory is cut short";
        return false;
    }
    group->clear();
    images->clear();
    PutLe16(group, 0);
    PutLe16(group, 1);
    PutLe16(group, count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const size_t at = 6 + 16 * static_cast<size_t>(i);
        const std::uint32_t bytes = Le32(file, at + 8);
        const std::uint32_t offset = Le32(file, at + 12);
        // offset is tested first so that file.size() - offset cannot wrap. Empty images are
        // rejected.
        if (bytes == 0 || offset > file.size() || bytes > file.size() - offset) {
            *error = "image " + std::to_string(i) + " of the ICO file lies outside it";
            return false;
        }
        images->emplace_back(file.begin() + offset, file.begin() + offset + bytes);
        // GRPICONDIRENTRY: the first 12 bytes as in the file, then the image's resource id.
        group->insert(group->end(), file.begin() + static_cast<std::ptrdiff_t>(at),
                      file.begin() + static_cast<std::ptrdiff_t>(at + 12));
        // Each group entry is 14 bytes: the file entry's first 12 bytes, then image i's id
        // first_image_id + i in place of the file offset.
        PutLe16(group, first_image_id + i);
    }
    return true;
}

bool BuildResources(const std::vector<ManifestLine>& lines, std::vector<BuiltResource>* resources,
                    std::vector<BuiltString>* strings, ManifestError* error) {
    resources->clear();
    strings->clear();
    // Shared by all ICON lines, so images get consecutive ids across files. For example, a first
    // .ico with 3 images takes 1 to 3, and the next one starts at 4.
    std::uint32_t next_icon_image = 1;
    for (const ManifestLine& line : lines) {
        auto fail = [&](const std::string& message) {
            error->line = line.line;
            error->message = message;
            return false;
        };
        if (line.type_word == "STRING") {
            BuiltString s;
            s.id = line.id.number;
            // The result is ignored because ParseManifest already rejects STRING text that is not
            // valid UTF-8.
            DecodeUtf8(line.text, &s.text);
            strings->push_back(std::move(s));
            continue;
        }
        std::vector<std::uint8_t> bytes;
        // Every type other than STRING needs a readable file, even custom types that are copied
        // unchanged.
        if (!ReadFile(line.path, &bytes)) return fail("cannot read " + line.path);
        std::string message;
        if (line.type_word == "BITMAP") {
            BuiltResource r{{RES_TYPE_BITMAP, {}}, line.id, {}};
            if (!BitmapFileToResource(bytes, &r.data, &message)) return fail(line.path + ": " + message);
            resources->push_back(std::move(r));
        } else if (line.type_word == "ICON") {
            BuiltResource group{{RES_TYPE_GROUP_ICON, {}}, line.id, {}};
            std::vector<std::vector<std::uint8_t>> images;
            // Checked before the cast to 16 bits. In that case message stays empty, so the failure
            // below reports too many icon images; SplitIconFile fills message on its own failures.
            if (next_icon_image > 0xFFFF ||
                !SplitIconFile(bytes, static_cast<std::uint16_t>(next_icon_image), &group.data, &images,
                               &message)) {
                return fail(line.path + ": " + (message.empty() ? "too many icon images" : message));
            }
            // next_icon_image still holds the value passed to SplitIconFile, so the ids taken here
            // match those written into the group entries. Images are pushed before their group.
            for (auto& image : images) {
                resources->push_back(BuiltResource{
                    {RES_TYPE_ICON, {}}, {static_cast<std::uint16_t>(next_icon_image++), {}}, std::move(image)});
            }
            resources->push_back(std::move(group));
        } else if (line.type_word == "DIALOG") {
            resources->push_back(BuiltResource{{RES_TYPE_DIALOG, {}}, line.id, std::move(bytes)});
        } else if (line.type_word == "RCDATA") {
            resources->push_back(BuiltResource{{RES_TYPE_RCDATA, {}}, line.id, std::move(bytes)});
        } else {
            // A custom type is keyed by its upper-cased name, with number 0.
            resources->push_back(BuiltResource{{0, line.type_word}, line.id, std::move(bytes)});
        }
    }
    return true;
}

}  // namespace lumiro::res
