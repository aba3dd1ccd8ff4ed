// update-server: what it answers (the version request in one of its modes, installer downloads) and the
// accept loop with a thread per connection.
//
// Threads: RunServer runs on the caller's thread and starts one thread per accepted connection, at
// most MAX_CONNECTIONS at a time (the listener is not polled while that many run). The connection
// descriptors belong to RunServer: a connection thread only shuts its socket down when it is done,
// and RunServer closes it after joining the thread, so a descriptor number is never reused while
// another thread may still touch it. When the stop descriptor becomes readable RunServer shuts every
// connection down, joins the threads and returns.
#pragma once

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

#include "tools/updateserver/signing.h"

namespace updateserver {

inline constexpr int MAX_CONNECTIONS = 16;

enum class Mode {
    Plain,       // the version text, then close
    Silent,      // read the request, answer nothing, keep the connection until the client leaves
    Pieces,      // the version text in pieces, a pause between them
    StatusLine,  // "HTTP/1.0 200 OK\r\n\r\n" before the version text
    Close,       // read the request, close without a byte
    Stream,      // the version text, then bytes without end until the client leaves
    Trickle,     // the version text as in plain mode; any other request (an IPP printer's, say) is
                 // answered a byte every TRICKLE_PAUSE, an HTTP head that never ends, until the client leaves
};

inline constexpr int TRICKLE_PAUSE_MS = 1000;

std::optional<Mode> ParseMode(const std::string& name);
const char* ModeName(Mode mode);

struct Config {
    std::string version = "1.05";  // with the escapes of DecodeEscapes; '|' splits pieces
    Mode mode = Mode::Plain;       // Silent and Close apply to every request, Trickle to all but the version, the others to the version
    std::string files;             // folder of the installers; empty: every download is 404
    long long cut_after = -1;      // installer body bytes sent before the connection closes; -1: all
    int pause_ms = 100;            // between two pieces
    std::string signing_seed;      // the signing key's seed; empty: "NAME.sig" is served from --files as it is
    SignatureMode signature = SignatureMode::Good;  // what "NAME.sig" holds for an installer NAME
};

// One line per event, with the time, written whole (safe from every connection thread).
class Log {
public:
    explicit Log(FILE* file) : m_pFile(file) {}
    void Line(const std::string& text);

private:
    std::mutex m_lock;
    FILE* m_pFile;
};

// Accepts on `listener` until `stop_fd` is readable. Returns 0, or 1 when accepting failed for good.
int RunServer(int listener, int stop_fd, const Config& config, Log& log);

}  // namespace updateserver
