// The remembered boxes: the line format read defensively, and the file in the state root.
#include "printing/remembered_boxes.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/os/files.h"
#include "platform/os/paths.h"

namespace {

constexpr std::size_t QUEUE_MAX = 127;
constexpr std::size_t DEVICE_MAX = 1023;
constexpr std::string_view DEVICE_SCHEME = "ipp://";
constexpr const char* HEADER = "# lumiro-wizard: the box (MAC) behind each queue it added, and the device it gave the queue\n";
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

bool ParseLine(std::string_view line, RememberedBox* out) {
    const std::size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos) return false;
    const std::size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos || line.find('\t', tab2 + 1) != std::string_view::npos) return false;
    RememberedBox box;
    if (!ParseMacText(line.substr(0, tab1), &box.mac)) return false;
    const std::string_view queue = line.substr(tab1 + 1, tab2 - tab1 - 1);
    const std::string_view device = line.substr(tab2 + 1);
    if (!ValidQueue(queue) || !ValidDevice(device)) return false;
    box.queue = queue;
    box.device_uri = device;
    *out = std::move(box);
    return true;
}

std::string FilePath() { return lumiro::platform::StateRoot() + "/" + REMEMBERED_BOXES_FILE; }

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
        if (!ValidQueue(b.queue) || !ValidDevice(b.device_uri)) continue;  // never write what would not read back
        text += MacText(b.mac) + "\t" + b.queue + "\t" + b.device_uri + "\n";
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

bool WriteRememberedBoxes(const std::vector<RememberedBox>& boxes) {
    const std::string path = FilePath();
    const std::string temporary = path + ".new";
    const int fd = lumiro::platform::OpenStateFile(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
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
    // Both names lie in the state root itself, which OpenStateFile has just checked and made.
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
}

bool RememberBox(const MacAddress& mac, const std::string& queue, const std::string& device_uri) {
    std::vector<RememberedBox> boxes = ReadRememberedBoxes();
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                               [&](const RememberedBox& b) { return strcasecmp(b.queue.c_str(), queue.c_str()) == 0; }),
                boxes.end());
    if (boxes.size() >= REMEMBERED_BOXES_MAX) boxes.erase(boxes.begin());  // the oldest goes
    boxes.push_back(RememberedBox{mac, queue, device_uri});
    return WriteRememberedBoxes(boxes);
}
