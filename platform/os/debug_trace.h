// The trace a person can switch on when a box is not found or an add fails: one channel per part
// of the program, off by default, switched on with LUMIRO_DEBUG=link,printing (or --debug), and
// written a line at a time to standard error or to a file in the state folder.
//
//     LUMIRO_TRACE_CHANNEL(link);                      // once in a .cpp, after the includes
//     ...
//     TRACE("answer from %s on %s", mac.c_str(), adapter.c_str());
//
// A TRACE whose channel is off costs one relaxed load and a branch: its arguments are not
// evaluated. Each line is "HH:MM:SS.mmm [thread] channel function: text"; the text is cut to
// TRACE_LINE_MAX bytes and every control character, and every byte that is not part of valid
// UTF-8, is written as \xNN, so that what came from the network cannot forge a line or drive the
// terminal it is read on. Never trace a password or what it is made of.
//
// Threads: any thread. The switches are set once at start (before the threads that trace are
// made) and only read afterwards; each line goes out with one write(2) under a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumiro::platform {

// The channels, one per folder a person may want to hear from.
enum class TraceChannel : unsigned {
    link,       // frames sent and heard, per adapter, and why one was dropped
    adapters,   // adapters found, the packet driver service
    discovery,  // the search: its start, its end, what it found
    printing,   // each CUPS request and its answer, the driver chosen, queues made and repaired, jobs
    update,     // the version check, the download, the signature check, what was run or installed
    pages,      // pages shown, the user's choices
    a11y,       // the accessibility bus: registration, events, what a reader asked
    display,    // the display backend chosen, windows mapped, frames presented
    app,        // start-up, the command line, the quit sequence
    Count
};

inline constexpr std::size_t TRACE_LINE_MAX = 1024;  // bytes of text per line, before escaping

// The switches; read through TraceOn.
extern std::atomic<std::uint32_t> g_traceChannels;

inline bool TraceOn(TraceChannel channel) {
    return (g_traceChannels.load(std::memory_order_relaxed) >> static_cast<unsigned>(channel)) & 1u;
}

// Where the lines go.
enum class TraceTarget { StandardError, StateFolderFile };

struct TraceSettings {
    std::uint32_t channels = 0;
    TraceTarget target = TraceTarget::StandardError;
};

// Reads "link,printing", "all", "all,file" (a comma- or space-separated list; "file" sends the
// lines to a file in the state folder instead of standard error). False, with the first word it
// did not know in *bad_word, for anything else; *settings is then left as it was.
bool ParseTraceSettings(std::string_view text, TraceSettings* settings, std::string* bad_word);

// The known channel names, comma-separated, for a usage message.
std::string TraceChannelNames();

// Switches the channels on. For a file target the file "trace-YYYYMMDD-HHMMSS-PID.log" is created in
// the state folder (its name in *file_path); false with the reason in *why when it cannot be, and
// the trace then goes to standard error.
bool StartTrace(const TraceSettings& settings, std::string* file_path, std::string* why);

// Writes one line on `channel` (called by TRACE, after TraceOn).
void TraceWrite(TraceChannel channel, const char* function, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The line as written: control characters and broken UTF-8 escaped, cut to TRACE_LINE_MAX bytes
// (a cut line ends in "..."). Exposed for tests.
std::string CleanTraceText(std::string_view text);

// Helpers for arguments: bytes as hex (at most `max` of them, then "..."), a wide text as UTF-8.
std::string TraceHex(const void* bytes, std::size_t length, std::size_t max = 64);
std::string TraceWide(std::wstring_view text);

}  // namespace lumiro::platform

#define LUMIRO_TRACE_CHANNEL(name)                                                        \
    [[maybe_unused]] static constexpr ::lumiro::platform::TraceChannel lumiro_trace_channel = \
        ::lumiro::platform::TraceChannel::name

#define TRACE(...)                                                                   \
    do {                                                                             \
        if (::lumiro::platform::TraceOn(lumiro_trace_channel))                       \
            ::lumiro::platform::TraceWrite(lumiro_trace_channel, __func__, __VA_ARGS__); \
    } while (0)
