// The trace channels: their switches, the line format and the cleaning of what a line carries.
#include "platform/os/debug_trace.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/os/output_files.h"
#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace lumiro::platform {

// One bit per channel, bit i for the TraceChannel whose value is i; StartTrace stores it and
// TraceOn reads it.
std::atomic<std::uint32_t> g_traceChannels{0};

namespace {

// Indexed by TraceChannel's value, so the order must follow the enum: the static_assert below
// checks only the count, not the order.
constexpr const char* CHANNEL_NAMES[] = {"link", "adapters", "discovery", "printing", "update",
                                         "pages", "a11y", "display", "app"};
static_assert(std::size(CHANNEL_NAMES) == static_cast<std::size_t>(TraceChannel::Count));
// With Count at 9 this is (1 << 9) - 1 = 0x1FF, one bit for each channel and none above.
constexpr std::uint32_t ALL_CHANNELS = (1u << static_cast<unsigned>(TraceChannel::Count)) - 1;
constexpr const char* CUT_MARK = "...";

// Where the lines go; standard error until StartTrace opens a file.
std::mutex g_traceLock;
int g_traceFd = STDERR_FILENO;  // guarded by g_traceLock

// The length of the valid UTF-8 sequence at text[at], or 0 when the bytes there are not one.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above only
    // code points past 0x10FFFF, so they fall to the else, as do ASCII and continuation bytes.
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07;
    } else {
        return 0;
    }
    // A sequence the text ends inside of, as when Clean's cut falls in the middle of one, counts
    // as invalid, so its bytes come out escaped.
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // Example: E0 9F BF decodes to 0x7FF, which two bytes could carry, so it is refused as
    // overlong. C1 controls (C2 80 to C2 9F) are refused like the ASCII ones, so they cannot drive
    // a terminal.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    const bool c1_control = code >= 0x80 && code <= 0x9F;
    if (overlong || surrogate || c1_control || code > 0x10FFFF) return 0;
    return length;
}

void AppendEscaped(std::string& out, unsigned char byte) {
    char escaped[5];
    // Five bytes hold the four of \xNN and the NUL; a newline becomes the text \x0A and so cannot
    // start a forged line.
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
}

// Local wall-clock time with milliseconds, e.g. 09:05:03.042 for a tv_usec of 42517.
std::string TimeStamp() {
    timeval now{};
    gettimeofday(&now, nullptr);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03ld", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long>(now.tv_usec / 1000));
    return text;
}

void WriteWhole(int fd, const std::string& line) {
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(fd, line.data() + done, line.size() - done);
        // An interrupted write is retried; after a short one the loop writes the bytes still left.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a trace that cannot be written is dropped; the program goes on
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace

namespace {

// The cut is made on the raw text before escaping, so a cleaned line may reach four times
// TRACE_LINE_MAX plus the mark. `cut` comes in true when the caller has already lost the end.
std::string Clean(std::string_view text, bool cut) {
    std::string out;
    if (text.size() > TRACE_LINE_MAX) {
        text = text.substr(0, TRACE_LINE_MAX);
        cut = true;
    }
    out.reserve(text.size() + 8);
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte >= 0x20 && byte < 0x7F) {
            out += static_cast<char>(byte);
            ++at;
        } else if (const std::size_t length = byte >= 0x80 ? Utf8SequenceLength(text, at) : 0; length > 0) {
            out.append(text.substr(at, length));
            at += length;
        } else {
            AppendEscaped(out, byte);
            ++at;
        }
    }
    if (cut) out += CUT_MARK;
    return out;
}

}  // namespace

std::string CleanTraceText(std::string_view text) { return Clean(text, false); }

// Example: the bytes 01 02 03 with max 2 give "01 02 ..."; a zero length gives an empty text.
std::string TraceHex(const void* bytes, std::size_t length, std::size_t max) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string out;
    const std::size_t shown = length < max ? length : max;
    out.reserve(shown * 3 + 4);
    for (std::size_t i = 0; i < shown; ++i) {
        char pair[4];
        std::snprintf(pair, sizeof pair, i == 0 ? "%02x" : " %02x", p[i]);
        out += pair;
    }
    if (shown < length) out += " ...";
    return out;
}

std::string TraceWide(std::wstring_view text) { return WideToUtf8(std::wstring(text)); }

std::string TraceChannelNames() {
    std::string names;
    for (const char* name : CHANNEL_NAMES) {
        if (!names.empty()) names += ',';
        names += name;
    }
    return names + ",all";
}

bool ParseTraceSettings(std::string_view text, TraceSettings* settings, std::string* bad_word) {
    TraceSettings parsed;
    std::size_t at = 0;
    // Example: "link, printing" splits at the comma and at the space into "link", an empty word
    // that is skipped, and "printing", setting bits 0 and 3 (channels 9). Every word only adds, so
    // their order does not matter.
    while (at < text.size()) {
        const std::size_t end = text.find_first_of(", ", at);
        const std::string_view word = text.substr(at, end == std::string_view::npos ? text.size() - at : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        if (word.empty()) continue;
        if (word == "all") {
            parsed.channels = ALL_CHANNELS;
            continue;
        }
        if (word == "file") {
            parsed.target = TraceTarget::StateFolderFile;
            continue;
        }
        bool known = false;
        for (std::size_t i = 0; i < std::size(CHANNEL_NAMES); ++i) {
            if (word == CHANNEL_NAMES[i]) {
                parsed.channels |= 1u << i;
                known = true;
            }
        }
        if (!known) {
            // The unknown word is cut to 64 bytes and cleaned, so it can be shown in a message as
            // it is.
            if (bad_word != nullptr) *bad_word = CleanTraceText(word.substr(0, 64));
            return false;
        }
    }
    *settings = parsed;
    return true;
}

bool StartTrace(const TraceSettings& settings, std::string* file_path, std::string* why) {
    bool ok = true;
    // A file is made only when some channel is on; "file" alone opens nothing.
    if (settings.target == TraceTarget::StateFolderFile && settings.channels != 0) {
        std::string reason;
        const int folder = OpenStateRootFolder(StateFolders::Create, &reason);
        if (folder < 0) {
            if (why != nullptr) *why = reason;
            ok = false;
        } else {
            const std::time_t now = std::time(nullptr);
            tm local{};
            localtime_r(&now, &local);
            char name[64];
            std::snprintf(name, sizeof name, "trace-%04d%02d%02d-%02d%02d%02d-%ld.log", local.tm_year + 1900,
                          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                          static_cast<long>(getpid()));
            // The name carries the local time to the second and the process id, so two processes
            // get different names.
            const int fd = CreateFreshFile(folder, name, 0600);
            close(folder);
            if (fd < 0) {
                if (why != nullptr) *why = std::string("cannot create ") + name + ": " + std::strerror(errno);
                ok = false;
            } else {
                // Close-on-exec keeps the trace file out of programs this process starts.
                fcntl(fd, F_SETFD, FD_CLOEXEC);
                std::lock_guard lock(g_traceLock);
                // A file opened by an earlier call is closed and replaced; standard error is never
                // closed.
                if (g_traceFd != STDERR_FILENO) close(g_traceFd);
                g_traceFd = fd;
                if (file_path != nullptr) *file_path = StateRoot() + "/" + name;
            }
        }
    }
    // Stored whether or not the file opened, so after a failure the chosen channels still trace,
    // to standard error.
    g_traceChannels.store(settings.channels, std::memory_order_relaxed);
    return ok;
}

void TraceWrite(TraceChannel channel, const char* function, const char* format, ...) {
    // One byte past TRACE_LINE_MAX holds vsnprintf's NUL; `n` is the length the whole text would
    // have had, so n > TRACE_LINE_MAX means its end was dropped.
    char text[TRACE_LINE_MAX + 1];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    const bool cut = static_cast<std::size_t>(n) > TRACE_LINE_MAX;  // vsnprintf wrote only what fits
    const std::string cleaned = Clean(std::string_view(text, cut ? TRACE_LINE_MAX : static_cast<std::size_t>(n)), cut);
    const auto index = static_cast<std::size_t>(channel);
    char head[96];
    // The head is built in 96 bytes, and snprintf cuts a function name too long for it. A channel
    // value past the table prints as "?".
    std::snprintf(head, sizeof head, "%s [%ld] %s %s: ", TimeStamp().c_str(), static_cast<long>(syscall(SYS_gettid)),
                  index < std::size(CHANNEL_NAMES) ? CHANNEL_NAMES[index] : "?", function);
    std::string line = head + cleaned + "\n";
    // Formatting and cleaning happen outside the lock; only the write is under it, so lines from
    // different threads do not interleave.
    std::lock_guard lock(g_traceLock);
    WriteWhole(g_traceFd, line);
}

}  // namespace lumiro::platform
