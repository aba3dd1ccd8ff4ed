// The remembered boxes: the line format read defensively, and the file in the state root.
#include "printing/remembered_boxes.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/os/files.h"
#include "platform/os/paths.h"
#include "printing/printer_address.h"

namespace {

constexpr std::size_t QUEUE_MAX = 127;
constexpr std::size_t DEVICE_MAX = 1023;
constexpr std::size_t UUID_MAX = 127;
constexpr std::size_t MODEL_MAX = lumiro::printing::PRINTER_TEXT_MAX;
constexpr std::size_t FIELDS_BEFORE = 3;  // the lines earlier versions wrote
constexpr std::size_t FIELDS_NOW = 5;
constexpr std::string_view DEVICE_SCHEME = "ipp://";
constexpr const char* HEADER =
    "# lumiro-wizard: the box (MAC) behind each queue it added, the device it gave the queue, and the printer's uuid and "
    "make and model\n";
constexpr std::size_t FILE_MAX = REMEMBERED_BOXES_MAX * REMEMBERED_LINE_MAX;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsQueueChar(char c) {
    return c > ' ' && c < 0x7F && c != '/' && c != '\\' && c != '?' && c != '\'' && c != '"' && c != '#';
}

bool IsUriChar(char c) { return c > ' ' && c < 0x7F; }

bool ValidQueue(std::string_view q) {
    return !q.empty() && q.size() <= QUEUE_MAX && std::all_of(q.begin(), q.end(), IsQueueChar);
}

bool ValidDevice(std::string_view d) {
    return d.size() > DEVICE_SCHEME.size() && d.size() <= DEVICE_MAX && d.substr(0, DEVICE_SCHEME.size()) == DEVICE_SCHEME &&
           std::all_of(d.begin(), d.end(), IsUriChar);
}

bool ValidUuid(std::string_view u) { return u.size() <= UUID_MAX && std::all_of(u.begin(), u.end(), IsUriChar); }

// The printer's own words as the add keeps them: a text that cleaning would change is not one.
bool ValidModel(std::string_view m) {
    return m.size() <= MODEL_MAX && lumiro::printing::CleanPrinterText(m, MODEL_MAX) == m;
}

std::vector<std::string_view> SplitAtTabs(std::string_view line) {
    std::vector<std::string_view> fields;
    while (fields.size() <= FIELDS_NOW) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) break;
        line.remove_prefix(tab + 1);
    }
    return fields;
}

bool ParseLine(std::string_view line, RememberedBox* out) {
    const std::vector<std::string_view> fields = SplitAtTabs(line);
    if (fields.size() != FIELDS_BEFORE && fields.size() != FIELDS_NOW) return false;
    RememberedBox box;
    if (!ParseMacText(fields[0], &box.mac)) return false;
    if (!ValidQueue(fields[1]) || !ValidDevice(fields[2])) return false;
    box.queue = fields[1];
    box.device_uri = fields[2];
    if (fields.size() == FIELDS_NOW) {
        if (!ValidUuid(fields[3]) || !ValidModel(fields[4])) return false;
        box.printer_uuid = fields[3];
        box.make_and_model = fields[4];
    }
    *out = std::move(box);
    return true;
}

std::string FilePath() { return lumiro::platform::StateRoot() + "/" + REMEMBERED_BOXES_FILE; }
std::string LockPath() { return FilePath() + ".lock"; }

// The file's lock, held while the object lives: an exclusive flock on a file of its own beside it
// (the file itself is replaced by each write, so a lock on it would be on a name that goes).
class FileLock {
public:
    FileLock() {
        m_nFd = lumiro::platform::OpenStateFile(LockPath(), O_RDWR | O_CREAT | O_CLOEXEC);
        if (m_nFd < 0) return;
        int result = -1;
        do {
            result = ::flock(m_nFd, LOCK_EX);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            ::close(m_nFd);
            m_nFd = -1;
        }
    }
    ~FileLock() {
        if (m_nFd >= 0) ::close(m_nFd);  // closing the last descriptor releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool Held() const { return m_nFd >= 0; }

private:
    int m_nFd = -1;
};

}  // namespace

bool ParseMacText(std::string_view text, MacAddress* mac) {
    if (text.size() != 17) return false;
    MacAddress out{};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::size_t at = i * 3;
        const int hi = HexDigit(text[at]);
        const int lo = HexDigit(text[at + 1]);
        if (hi < 0 || lo < 0) return false;
        if (i < 5 && text[at + 2] != ':' && text[at + 2] != '-') return false;
        out[i] = static_cast<BYTE>(hi * 16 + lo);
    }
    if (mac != nullptr) *mac = out;
    return true;
}

std::string MacText(const MacAddress& mac) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4], mac[5]);
    return text;
}

std::vector<RememberedBox> ParseRememberedBoxes(std::string_view text) {
    std::vector<RememberedBox> boxes;
    while (!text.empty() && boxes.size() < REMEMBERED_BOXES_MAX) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // The last line without its line end may have been cut by a crash mid-write of an older
        // version of the file: it is read like any other and stands only when it is whole.
        if (line.empty() || line.front() == '#' || line.size() > REMEMBERED_LINE_MAX) continue;
        RememberedBox box;
        if (!ParseLine(line, &box)) continue;
        const bool seen = std::any_of(boxes.begin(), boxes.end(), [&](const RememberedBox& b) {
            return strcasecmp(b.queue.c_str(), box.queue.c_str()) == 0;
        });
        if (!seen) boxes.push_back(std::move(box));
    }
    return boxes;
}

std::string FormatRememberedBoxes(const std::vector<RememberedBox>& boxes) {
    std::string text = HEADER;
    for (const RememberedBox& b : boxes) {
        // Never write what would not read back.
        if (!ValidQueue(b.queue) || !ValidDevice(b.device_uri) || !ValidUuid(b.printer_uuid) || !ValidModel(b.make_and_model))
            continue;
        text += MacText(b.mac) + "\t" + b.queue + "\t" + b.device_uri + "\t" + b.printer_uuid + "\t" + b.make_and_model + "\n";
    }
    return text;
}

std::vector<RememberedBox> ReadRememberedBoxes() {
    const int fd = lumiro::platform::OpenStateFile(FilePath(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char buffer[4096];
    while (text.size() < FILE_MAX) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ParseRememberedBoxes(text);
}

namespace {

// The write itself, with the lock held by the caller.
bool WriteLocked(const std::vector<RememberedBox>& boxes) {
    const std::string path = FilePath();
    // The state root is made and checked on the way to the lock (OpenStateFile); the temporary file
    // gets a name no other writer uses, created owner-only and never through an existing name.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const std::string text = FormatRememberedBoxes(boxes);
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) ok = false;
        else done += static_cast<std::size_t>(wrote);
    }
    ok = ::fsync(fd) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

// Temporary files a writer that crashed mid-write left ("remembered_boxes.XXXXXX"); with the lock
// held no writer is busy with one, so every such name in the state root is a leftover.
void RemoveLeftoverTemporaries() {
    const std::string prefix = std::string(REMEMBERED_BOXES_FILE) + ".";
    constexpr std::size_t TEMPORARY_TAIL = 6;  // mkostemp's XXXXXX
    DIR* folder = ::opendir(lumiro::platform::StateRoot().c_str());
    if (folder == nullptr) return;
    for (const dirent* entry = ::readdir(folder); entry != nullptr; entry = ::readdir(folder)) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + TEMPORARY_TAIL || name.substr(0, prefix.size()) != prefix) continue;
        const std::string_view tail = name.substr(prefix.size());
        if (!std::all_of(tail.begin(), tail.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
            continue;
        ::unlinkat(::dirfd(folder), entry->d_name, 0);
    }
    ::closedir(folder);
}

}  // namespace

bool WriteRememberedBoxes(const std::vector<RememberedBox>& boxes) {
    const FileLock lock;
    return lock.Held() && WriteLocked(boxes);
}

bool UpdateRememberedBoxes(const std::function<bool(std::vector<RememberedBox>&)>& edit) {
    const FileLock lock;
    if (!lock.Held()) return false;
    RemoveLeftoverTemporaries();
    std::vector<RememberedBox> boxes = ReadRememberedBoxes();
    if (!edit(boxes)) return true;
    return WriteLocked(boxes);
}

bool RememberBox(const RememberedBox& box) {
    return UpdateRememberedBoxes([&box](std::vector<RememberedBox>& boxes) {
        boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                                   [&](const RememberedBox& b) { return strcasecmp(b.queue.c_str(), box.queue.c_str()) == 0; }),
                    boxes.end());
        if (boxes.size() >= REMEMBERED_BOXES_MAX) boxes.erase(boxes.begin());  // the oldest goes
        boxes.push_back(box);
        return true;
    });
}
