// Service record files: the text form, the checks on reading, and the atomic replacement.
//
// The text form is one "key=value" line per field, all nine fields exactly once:
//   name, display, type, start, error, binary, state, running_at, marked_by
// Text values have control bytes and "%" written as %XX; numbers are plain decimal.
#include "platform/os/service_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>

#include "platform/os/service_manager.h"

namespace lumiro::platform {

namespace {

// Turns a ServiceRecord into its key=value text and back, and reads and replaces record files.
// Serialise writes the nine fields in a fixed order, with text values passed through EscapeValue.
// Parse accepts only text holding each of the nine keys exactly once, with every value passing
// UnescapeValue or a bounded ParseNumber. LoadServiceRecord opens the file without following
// links, reads a bounded size and parses it, then removes a record whose marked_by names a process
// that has ended. SaveServiceRecord writes a temporary file in the same folder and renames it over
// the record.
constexpr std::size_t RECORD_TEXT_LIMIT = SERVICE_RECORD_TEXT_LIMIT;
// A file bigger than this is not read at all: its text stays empty, Parse refuses it, and it loads
// as no service.
constexpr std::size_t RECORD_FILE_LIMIT = 5 * RECORD_TEXT_LIMIT;

// A process is named by its pid and its start time, so that a reused pid is not taken for it.
std::string IdentityOf(const std::string& pid) {
    // A pid with no readable /proc entry gives the empty identity.
    FILE* file = std::fopen(("/proc/" + pid + "/stat").c_str(), "re");
    if (file == nullptr) return {};
    char buffer[1024];
    // One read of at most 1023 bytes, leaving room for the terminator set below.
    const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    buffer[got] = '\0';
    const char* p = std::strrchr(buffer, ')');  // the command name may hold spaces and parentheses
    if (p == nullptr) return {};
    // Fields after the name: state is field 3, the start time field 22.
    for (int field = 2; field < 22 && p != nullptr; ++field) p = std::strchr(p + 1, ' ');
    // Starting from the ')' that ends field 2, each of the 20 steps moves past one space, and the
    // k-th space precedes field k+2, so p now points at the space before field 22; a shorter line
    // gives null and the empty identity.
    if (p == nullptr) return {};
    // The start time runs to the next space; pid "812" with start time 4711 gives "812:4711".
    return pid + ":" + std::string(p + 1, std::strcspn(p + 1, " "));
}

// True only when the marker's pid is all decimal digits and that pid's identity now equals the
// marker; a pid reused by a later process has another start time and reads as ended.
bool MarkerAlive(const std::string& marker) {
    const std::string::size_type colon = marker.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    const std::string pid = marker.substr(0, colon);
    if (pid.find_first_not_of("0123456789") != std::string::npos) return false;
    return IdentityOf(pid) == marker;
}

// Each byte below 0x20, 0x7F and '%' becomes %XX in upper-case hex, so a value never holds a line
// break; "50%\n" becomes "50%25%0A". Bytes 0x80 and up pass unchanged.
std::string EscapeValue(const std::string& value) {
    std::string out;
    for (const char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F || b == '%') {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// Each '%' must be followed by two hex digits; a short escape such as a trailing "%4" refuses the
// whole value.
std::optional<std::string> UnescapeValue(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // For "%41" (size 3) at i = 0, i + 2 is 2, so both digits are inside the text.
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return std::nullopt;
        out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        // Skips the two digits; the loop's ++i passes the '%'.
        i += 2;
    }
    // The limit counts decoded bytes, not the escaped text.
    if (out.size() > RECORD_TEXT_LIMIT) return std::nullopt;
    return out;
}

// Only 1 to 20 plain decimal digits; signs, blanks and hex are refused. Twenty digits can still
// exceed 18446744073709551615, which strtoull reports through errno as ERANGE.
std::optional<std::uint64_t> ParseNumber(const std::string& text) {
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0) return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

// A number above `limit` refuses the record rather than being cut down to a DWORD.
std::optional<DWORD> ParseSmall(const std::string& text, DWORD limit) {
    const std::optional<std::uint64_t> value = ParseNumber(text);
    if (!value || *value > limit) return std::nullopt;
    return static_cast<DWORD>(*value);
}

// Numbers go through std::to_string, so ParseNumber reads them back unchanged.
std::string Serialise(const ServiceRecord& r) {
    std::string out;
    out += "name=" + EscapeValue(r.name) + "\n";
    out += "display=" + EscapeValue(r.display_name) + "\n";
    out += "type=" + std::to_string(r.type) + "\n";
    out += "start=" + std::to_string(r.start_type) + "\n";
    out += "error=" + std::to_string(r.error_control) + "\n";
    out += "binary=" + EscapeValue(r.binary_path) + "\n";
    out += "state=" + std::to_string(r.state) + "\n";
    out += "running_at=" + std::to_string(r.running_at) + "\n";
    out += "marked_by=" + EscapeValue(r.marked_by) + "\n";
    return out;
}

// A record file is checked like any input: a file that does not parse completely is no service.
std::optional<ServiceRecord> Parse(const std::string& text) {
    // Each line splits at its first '=', so a value may hold '='. A line without '=' (an empty one
    // included), or a key seen before, refuses the text.
    std::map<std::string, std::string> fields;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // The last line may lack its '\n'; a final '\n' ends the loop without an empty line, since
        // start then equals the size.
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || !fields.emplace(line.substr(0, eq), line.substr(eq + 1)).second) return std::nullopt;
    }
    static const char* const keys[] = {"name",  "display", "type",       "start",    "error",
                                       "binary", "state",   "running_at", "marked_by"};
    // Nine distinct keys that are all the known ones: this refuses both a missing field and an
    // unknown one.
    if (fields.size() != std::size(keys)) return std::nullopt;
    for (const char* key : keys) {
        if (fields.count(key) == 0) return std::nullopt;
    }
    auto field = [&fields](const char* key) -> const std::string& { return fields.at(key); };
    const std::optional<std::string> name = UnescapeValue(field("name"));
    const std::optional<std::string> display = UnescapeValue(field("display"));
    const std::optional<std::string> binary = UnescapeValue(field("binary"));
    const std::optional<std::string> marked_by = UnescapeValue(field("marked_by"));
    const std::optional<DWORD> type = ParseSmall(field("type"), 0x1FF);
    const std::optional<DWORD> start_type = ParseSmall(field("start"), SERVICE_DISABLED);
    const std::optional<DWORD> error_control = ParseSmall(field("error"), SERVICE_ERROR_CRITICAL);
    const std::optional<DWORD> state = ParseSmall(field("state"), SERVICE_RUNNING);
    const std::optional<std::uint64_t> running_at = ParseNumber(field("running_at"));
    // Every field must have decoded, and the name must not be empty.
    if (!name || name->empty() || !display || !binary || !marked_by || !type || !start_type || !error_control ||
        !state || !running_at)
        return std::nullopt;
    // Any accepted state other than running or start pending (0 up to SERVICE_RUNNING) is set to
    // SERVICE_STOPPED below.
    ServiceRecord r;
    r.name = *name;
    r.display_name = *display;
    r.type = *type;
    r.start_type = *start_type;
    r.error_control = *error_control;
    r.binary_path = *binary;
    // A stop that was under way when its process ended has finished.
    r.state = *state == SERVICE_RUNNING || *state == SERVICE_START_PENDING ? *state : SERVICE_STOPPED;
    r.running_at = *running_at;
    r.marked_by = *marked_by;
    return r;
}

}  // namespace

std::string ProcessIdentity() { return IdentityOf(std::to_string(::getpid())); }

// The record file's name: the service name folded to lower case, other bytes escaped.
std::string ServiceRecordName(const std::string& utf8) {
    // "My Svc" becomes "my%20svc" and "A.B" becomes "a%2Eb"; bytes of 0x80 and up are escaped, not
    // folded.
    std::string out;
    for (char c : utf8) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '_' || b == '-') {
            out += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", b);
            out += escaped;
        }
    }
    return out;
}

// Reads a record; a deletion left unfinished by a process that has ended is finished here.
std::optional<ServiceRecord> LoadServiceRecord(const std::string& path) {
    // A link in place of the record fails to open, and so reads as no service.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 0 &&
        static_cast<std::uint64_t>(st.st_size) <= RECORD_FILE_LIMIT) {
        text.resize(static_cast<std::size_t>(st.st_size));
        const ssize_t got = ::read(fd, text.data(), text.size());
        // A failed read (-1) leaves the text empty; a short read keeps the bytes it got.
        text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    }
    ::close(fd);
    std::optional<ServiceRecord> record = Parse(text);
    // A record marked by this process or by a live one is kept. Otherwise, including when the
    // marker's /proc entry cannot be read, the file is unlinked and no record is returned.
    if (record && !record->marked_by.empty() && record->marked_by != ProcessIdentity() && !MarkerAlive(record->marked_by)) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    return record;
}

bool SaveServiceRecord(const std::string& path, const ServiceRecord& record) {
    const std::string::size_type slash = path.rfind('/');
    // The temporary file sits in the record's own folder, so the rename stays within one file
    // system. With no '/', npos + 1 wraps to 0, and "rec" becomes ".rec.tmp-XXXXXX" in the current
    // folder.
    std::string temp = path.substr(0, slash + 1) + "." + path.substr(slash + 1) + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // created 0600: owner only
    if (fd < 0) return false;
    const std::string text = Serialise(record);
    // One write must take the whole text; a short write counts as failure.
    bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // close runs even after a failed write, and its own failure also fails the save.
    ok = ::close(fd) == 0 && ok;
    // rename replaces the old record in one step: a reader sees the old file or the new one.
    ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
    // On any failure the temporary file is removed, and the old record stays as it was.
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace lumiro::platform
