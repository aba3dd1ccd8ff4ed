// update-server: reading a request, answering it in the configured mode, and the accept loop.
#include "tools/updateserver/server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <list>
#include <memory>
#include <system_error>
#include <thread>

#include "tools/updateserver/request.h"

namespace updateserver {
namespace {

constexpr std::size_t REQUEST_LIMIT = 16 * 1024;          // a request is a line or a short HTTP head
constexpr auto REQUEST_WAIT = std::chrono::seconds(10);   // for the whole request to arrive
constexpr int POLL_STEP_MS = 100;                         // how often a waiting thread looks at `stop`
// STREAM_CHUNK is the size of each block of '0' bytes repeated in stream mode; FILE_CHUNK bounds
// each read from an installer file.
constexpr std::size_t STREAM_CHUNK = 4096;
constexpr std::size_t FILE_CHUNK = 64 * 1024;
// In status-line mode this is sent before the version text; the empty line ends the HTTP head, so
// the version text becomes the body.
constexpr char STATUS_LINE[] = "HTTP/1.0 200 OK\r\n\r\n";

using Clock = std::chrono::steady_clock;

// Waits until fd is readable (or writable), the stop flag is set, or the deadline passes.
bool WaitFor(int fd, short events, const std::atomic<bool>& stop, Clock::time_point deadline) {
    // This polls in POLL_STEP_MS steps instead of once until the deadline, so a set stop flag is
    // noticed within one step. A signal interruption is retried. Any ready state, including a
    // hang-up or error reported in revents, returns true so the following recv or send sees it. A
    // stop, the deadline or another poll error returns false.
    while (!stop.load() && Clock::now() < deadline) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, POLL_STEP_MS);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
    return false;
}

bool SendAll(int fd, const char* data, std::size_t size, const std::atomic<bool>& stop) {
    while (size > 0) {
        // There is no deadline here. A client that stops reading is left only on stop, a poll
        // error or a failed send.
        if (!WaitFor(fd, POLLOUT, stop, Clock::time_point::max())) return false;
        // MSG_NOSIGNAL turns a send to a closed peer into an error instead of SIGPIPE.
        // MSG_DONTWAIT keeps a nearly full socket buffer from blocking; EAGAIN goes back to
        // waiting.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool SendAll(int fd, const std::string& bytes, const std::atomic<bool>& stop) {
    return SendAll(fd, bytes.data(), bytes.size(), stop);
}

// What the client sends until its request is whole, it stops sending, or the limit is reached.
std::string ReadRequest(int fd, const std::atomic<bool>& stop) {
    std::string bytes;
    // One deadline covers the whole request, not each read, so a client sending a byte at a time
    // cannot hold the thread past REQUEST_WAIT.
    const Clock::time_point deadline = Clock::now() + REQUEST_WAIT;
    char buffer[1024];
    while (!RequestComplete(bytes) && bytes.size() < REQUEST_LIMIT) {
        if (!WaitFor(fd, POLLIN, stop, deadline)) break;
        // The read size is capped so the total never passes REQUEST_LIMIT. For example, with 16000
        // bytes held, at most 384 more are read.
        const ssize_t got = ::recv(fd, buffer, std::min(sizeof buffer, REQUEST_LIMIT - bytes.size()), MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero means the client closed its side; whatever has arrived is returned and answered.
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Silent mode: read and drop whatever comes until the client leaves or the server stops.
void WaitForClientToLeave(int fd, const std::atomic<bool>& stop) {
    char buffer[1024];
    // This returns on end of stream or a real receive error. While the client keeps sending, its
    // data is read and discarded.
    while (WaitFor(fd, POLLIN, stop, Clock::time_point::max())) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return;
    }
}

// The pause sleeps in 10 ms steps, so a stop cuts it short.
void PauseFor(int milliseconds, const std::atomic<bool>& stop) {
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(milliseconds);
    while (!stop.load() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void AnswerVersion(int fd, const Config& config, Log& log, const std::atomic<bool>& stop) {
    std::string text;
    // Each decoded piece goes out in its own send, with a pause before every piece but the first,
    // so the client sees the text split across reads. A bad escape leaves pieces empty, nothing is
    // sent, and the log shows pieces=0.
    if (config.mode == Mode::Pieces) {
        const auto pieces = SplitPieces(config.version);
        std::size_t sent = 0;
        for (std::size_t i = 0; pieces && i < pieces->size(); ++i) {
            if (i > 0) PauseFor(config.pause_ms, stop);
            if (!SendAll(fd, (*pieces)[i], stop)) break;
            sent += (*pieces)[i].size();
        }
        log.Line("answer version mode=pieces pieces=" + std::to_string(pieces ? pieces->size() : 0) +
                 " bytes=" + std::to_string(sent));
        return;
    }
    DecodeEscapes(config.version, &text);  // main checked the text
    if (config.mode == Mode::StatusLine) text = STATUS_LINE + text;
    const bool sent = SendAll(fd, text, stop);
    // Plain, status-line and trickle (which reaches here only for the version path) end after the
    // one send.
    if (config.mode != Mode::Stream) {
        log.Line(std::string("answer version mode=") + ModeName(config.mode) + " bytes=" + std::to_string(text.size()) +
                 (sent ? "" : " send-failed"));
        return;
    }
    // Stream mode repeats blocks of '0' until a send fails because the client left or stop was
    // set; if the first send failed, the loop never runs.
    const std::string endless(STREAM_CHUNK, '0');
    std::size_t total = text.size();
    while (sent && SendAll(fd, endless, stop)) total += endless.size();
    log.Line("answer version mode=stream bytes=" + std::to_string(total) + " client-left");
}

constexpr char SIGNATURE_SUFFIX[] = ".sig";

bool EndsWith(const std::string& text, const std::string& end) {
    // The text must be strictly longer than the ending, so a name that is exactly ".sig" does not
    // count.
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The whole content of regular file `name` in the installers' folder.
std::optional<std::string> ReadServedFile(const Config& config, const std::string& name) {
    // With no folder configured, no file is served.
    if (config.files.empty()) return std::nullopt;
    // The name is an InstallerName result with ".sig" cut off, so it holds no '/' and keeps the
    // first character that was checked not to be '.'.
    const int file = ::open((config.files + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> content;
    // Only a regular file gives content; a directory or device gives none. A read error drops the
    // partial content, so a truncated file is never signed.
    if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode)) {
        content.emplace();
        char buffer[FILE_CHUNK];
        ssize_t got = 0;
        while ((got = ::read(file, buffer, sizeof buffer)) != 0) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                content.reset();
                break;
            }
            content->append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(file);
    return content;
}

// "NAME.sig" for an installer NAME that is served: the statement the configured mode calls for.
void AnswerSignature(int fd, const std::string& name, const Config& config, Log& log, const std::atomic<bool>& stop) {
    // EndsWith already guaranteed the suffix and a longer name, so the installer name left here is
    // non-empty.
    const std::string installer = name.substr(0, name.size() - std::strlen(SIGNATURE_SUFFIX));
    const std::optional<std::string> content = ReadServedFile(config, installer);
    const std::optional<std::string> text =
        content ? SignatureText(*content, InstallerVersion(installer), config.signing_seed, config.signature)
                : std::nullopt;
    // A missing installer and signature mode none both end as 404.
    if (!text) {
        SendAll(fd, HttpHead(404, 0), stop);
        log.Line("answer signature status=404 name=\"" + EscapeBytes(name) + "\"");
        return;
    }
    // The body is sent only if the whole head went out.
    const bool sent = SendAll(fd, HttpHead(200, text->size()), stop) && SendAll(fd, *text, stop);
    log.Line("answer signature status=200 name=\"" + EscapeBytes(name) + "\" mode=" +
             SignatureModeName(config.signature) + " bytes=" + std::to_string(text->size()) + (sent ? "" : " send-failed"));
}

void AnswerFile(int fd, const RequestLine& line, const Config& config, Log& log, const std::atomic<bool>& stop) {
    // Only GET and HEAD are served; any other method gets 400.
    if (line.method != "GET" && line.method != "HEAD") {
        SendAll(fd, HttpHead(400, 0), stop);
        log.Line("answer status=400 method=\"" + EscapeBytes(line.method) + "\"");
        return;
    }
    const std::optional<std::string> name = InstallerName(line.target);
    // A statement is built only for GET when a seed is set. HEAD of NAME.sig, or a server with no
    // seed, falls through and serves the file from the folder as it is.
    if (name && line.method == "GET" && !config.signing_seed.empty() && EndsWith(*name, SIGNATURE_SUFFIX)) {
        AnswerSignature(fd, *name, config, log, stop);
        return;
    }
    int file = -1;
    struct stat info {};
    if (name && !config.files.empty()) {
        file = ::open((config.files + "/" + *name).c_str(), O_RDONLY | O_CLOEXEC);
        // fstat runs on the opened descriptor, so the type check and the reads refer to the same
        // file.
        if (file >= 0 && (::fstat(file, &info) != 0 || !S_ISREG(info.st_mode))) {
            ::close(file);
            file = -1;
        }
    }
    if (file < 0) {
        SendAll(fd, HttpHead(404, 0), stop);
        log.Line("answer file status=404 target=\"" + EscapeBytes(line.target) + "\"");
        return;
    }
    const std::size_t size = static_cast<std::size_t>(info.st_size);
    // The head always announces the full size, while HEAD sends no body.
    std::size_t body = line.method == "HEAD" ? 0 : size;
    // Example: a 1000-byte file with cut_after 100 gets Content-Length 1000 but only 100 body
    // bytes before the connection ends, so the client sees a short body.
    if (config.cut_after >= 0 && static_cast<std::size_t>(config.cut_after) < body)
        body = static_cast<std::size_t>(config.cut_after);
    bool ok = SendAll(fd, HttpHead(200, size), stop);
    std::size_t sent = 0;
    std::unique_ptr<char[]> buffer(new char[FILE_CHUNK]);
    while (ok && sent < body) {
        // A read never asks for more than the body still owed; a file that shrinks meanwhile ends
        // the loop when read returns 0.
        const ssize_t got = ::read(file, buffer.get(), std::min(FILE_CHUNK, body - sent));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        ok = SendAll(fd, buffer.get(), static_cast<std::size_t>(got), stop);
        if (ok) sent += static_cast<std::size_t>(got);
    }
    ::close(file);
    // "cut" marks a GET that delivered fewer bytes than the announced size.
    log.Line("answer file status=200 name=\"" + EscapeBytes(*name) + "\" size=" + std::to_string(size) +
             " sent=" + std::to_string(sent) + (sent < size && line.method != "HEAD" ? " cut" : ""));
}

// Trickle mode: an answer that starts and never ends, a byte at a time.
void TrickleAnswer(int fd, Log& log, const std::atomic<bool>& stop) {
    // The head never gets its closing empty line. After these bytes, 'x' is sent forever as the
    // value of the X-Trickle field.
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\nX-Trickle: ";
    std::size_t sent = 0;
    bool open = true;
    while (open && !stop.load()) {
        const char byte = sent < head.size() ? head[sent] : 'x';
        open = SendAll(fd, &byte, 1, stop);
        if (open) ++sent;
        PauseFor(TRICKLE_PAUSE_MS, stop);
    }
    log.Line("answer trickle bytes=" + std::to_string(sent) + " client-left");
}

// The request is logged before any mode check, so close and silent connections show it too.
void ServeConnection(int fd, const Config& config, Log& log, const std::atomic<bool>& stop) {
    const std::string request = ReadRequest(fd, stop);
    log.Line("request bytes=" + std::to_string(request.size()) + " raw=\"" + EscapeBytes(request) + "\"");
    if (config.mode == Mode::Close) {
        log.Line("answer close");
        return;
    }
    if (config.mode == Mode::Silent) {
        log.Line("answer silent");
        WaitForClientToLeave(fd, stop);
        return;
    }
    const RequestLine line = ParseRequestLine(request);
    // Trickle answers every target except the version path; the version path goes to
    // AnswerVersion, which treats trickle like plain.
    if (config.mode == Mode::Trickle && line.target != VERSION_PATH) {
        TrickleAnswer(fd, log, stop);
    } else if (line.target == VERSION_PATH) {
        AnswerVersion(fd, config, log, stop);
    } else {
        AnswerFile(fd, line, config, log, stop);
    }
}

// done is set by the connection thread after it finishes. The entry lives in a std::list, so the
// reference the thread captures stays valid until the entry is erased after the join.
struct Connection {
    int fd = -1;
    std::atomic<bool> done{false};
    std::thread thread;
};

void EndConnection(Connection& connection) {
    connection.thread.join();
    ::close(connection.fd);
}

}  // namespace

std::optional<Mode> ParseMode(const std::string& name) {
    // An exact, case-sensitive match against each mode's name; an unknown name gives an empty
    // optional.
    for (const Mode mode :
         {Mode::Plain, Mode::Silent, Mode::Pieces, Mode::StatusLine, Mode::Close, Mode::Stream, Mode::Trickle}) {
        if (name == ModeName(mode)) return mode;
    }
    return std::nullopt;
}

const char* ModeName(Mode mode) {
    switch (mode) {
        case Mode::Plain: return "plain";
        case Mode::Silent: return "silent";
        case Mode::Pieces: return "pieces";
        case Mode::StatusLine: return "status-line";
        case Mode::Close: return "close";
        case Mode::Stream: return "stream";
        case Mode::Trickle: return "trickle";
    }
    return "plain";
}

void Log::Line(const std::string& text) {
    // The time is read and formatted before the lock is taken; only the write and flush run under
    // it, so lines from different threads do not interleave. Milliseconds come from tv_usec /
    // 1000.
    timeval now{};
    ::gettimeofday(&now, nullptr);
    tm parts{};
    ::localtime_r(&now.tv_sec, &parts);
    std::lock_guard<std::mutex> hold(m_lock);
    std::fprintf(m_pFile, "%02d:%02d:%02d.%03ld %s\n", parts.tm_hour, parts.tm_min, parts.tm_sec,
                 static_cast<long>(now.tv_usec / 1000), text.c_str());
    std::fflush(m_pFile);
}

int RunServer(int listener, int stop_fd, const Config& config, Log& log) {
    std::atomic<bool> stop{false};
    std::list<Connection> connections;
    int status = 0;
    while (true) {
        // Finished connections are reaped on every turn, at least once per POLL_STEP_MS, which
        // frees room for new ones.
        for (auto it = connections.begin(); it != connections.end();) {
            if (!it->done.load()) {
                ++it;
                continue;
            }
            EndConnection(*it);
            it = connections.erase(it);
        }
        const bool room = connections.size() < static_cast<std::size_t>(MAX_CONNECTIONS);
        // When full, the listener is polled with no events, so new connections wait in the
        // backlog. The poll still times out each step, so finished threads are reaped.
        pollfd entries[2] = {{stop_fd, POLLIN, 0}, {listener, static_cast<short>(room ? POLLIN : 0), 0}};
        const int ready = ::poll(entries, 2, POLL_STEP_MS);
        if (ready < 0 && errno != EINTR) {
            status = 1;
            break;
        }
        // The stop descriptor is checked first, so a stop wins when both are ready.
        if ((entries[0].revents & POLLIN) != 0) break;
        if (!room || (entries[1].revents & POLLIN) == 0) continue;
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE) {
                // Out of descriptors: wait for a connection to end rather than spin.
                std::this_thread::sleep_for(std::chrono::milliseconds(POLL_STEP_MS));
                continue;
            }
            status = 1;
            break;
        }
        // emplace_back on a list moves no existing element, so the reference given to the thread
        // stays valid.
        Connection& connection = connections.emplace_back();
        connection.fd = fd;
        try {
            connection.thread = std::thread([&connection, &config, &log, &stop] {
                ServeConnection(connection.fd, config, log, stop);
                // The end of the answer for the client; the descriptor itself is closed by RunServer.
                ::shutdown(connection.fd, SHUT_RDWR);
                connection.done.store(true);
            });
        } catch (const std::system_error&) {
            log.Line("refused: no thread for the connection");
            ::close(fd);
            connections.pop_back();
        }
    }
    // The flag is set first so waiting threads leave their loops; shutdown wakes any thread
    // polling its socket. Only then are the threads joined and the descriptors closed.
    stop.store(true);
    for (Connection& connection : connections) ::shutdown(connection.fd, SHUT_RDWR);
    for (Connection& connection : connections) EndConnection(connection);
    return status;
}

}  // namespace updateserver
