// update-server: the download server of the lab and of the tests.
//
//   update-server [--listen ADDR] [--port N] [--version TEXT] [--mode MODE] [--files DIR]
//                 [--cut-after N] [--pause-ms N] [--log FILE] [--ready FILE]
//                 [--signing-key FILE] [--signature MODE]
//
// Answers the raw version request (GET /online_upgrade/lumiro_network_printer_setup.version) with
// --version (default 1.05) and closes; serves GET /online_upgrade/NAME from --files over HTTP/1.0
// (200 with Content-Length, or 404). --mode plain|silent|pieces|status-line|close|stream|trickle makes it
// misbehave (server.h says how); --cut-after N ends an installer download after N body bytes.
// GET /online_upgrade/NAME.sig of a served NAME answers its signed statement (program, version from
// NAME, kind, size, SHA-256; tools/updateserver/signing.h) by --signing-key (default: the
// repository's test key, whose public half the build puts beside the wizard); --signature MODE
// (good|none|other-key|not-base64|short|oversize|file-only|other-program|older-version|wrong-size|wrong-hash|package) serves a wrong one instead. --version takes the escapes \0 \r \n \t \\ \xHH; in pieces mode '|' separates the pieces.
// Listens on --listen (default 127.0.0.1) port --port (default 80; 0 picks a free one). A
// non-loopback address is refused outside a lab's lan namespace, so that nothing of it reaches a
// real network. --ready FILE receives the port number once it listens. One log line per request and per
// answer, to --log (appended) or standard error. SIGTERM or SIGINT end it cleanly.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "tools/updateserver/request.h"
#include "tools/updateserver/server.h"

namespace {

int g_stopPipe[2] = {-1, -1};

void OnSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(g_stopPipe[1], &byte, 1);
    errno = saved;
}

struct Options {
    std::string listen = "127.0.0.1";
    long port = 80;
    std::string log;
    std::string ready;
    std::string signing_key = LUMIRO_TEST_SIGNING_KEY;
    updateserver::Config config;
};

bool ParseNumber(const std::string& text, long long low, long long high, long long* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long parsed = std::strtoll(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed < low || parsed > high) return false;
    *value = parsed;
    return true;
}

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return false;
        const std::string value = argv[++i];
        long long number = 0;
        if (arg == "--listen") {
            options.listen = value;
        } else if (arg == "--port" && ParseNumber(value, 0, 65535, &number)) {
            options.port = static_cast<long>(number);
        } else if (arg == "--version") {
            options.config.version = value;
        } else if (arg == "--mode") {
            const auto mode = updateserver::ParseMode(value);
            if (!mode) return false;
            options.config.mode = *mode;
        } else if (arg == "--files") {
            options.config.files = value;
        } else if (arg == "--cut-after" && ParseNumber(value, 0, 1LL << 40, &number)) {
            options.config.cut_after = number;
        } else if (arg == "--pause-ms" && ParseNumber(value, 0, 60000, &number)) {
            options.config.pause_ms = static_cast<int>(number);
        } else if (arg == "--log") {
            options.log = value;
        } else if (arg == "--ready") {
            options.ready = value;
        } else if (arg == "--signing-key") {
            options.signing_key = value;
        } else if (arg == "--signature") {
            const auto mode = updateserver::ParseSignatureMode(value);
            if (!mode) return false;
            options.config.signature = *mode;
        } else {
            return false;
        }
    }
    std::string decoded;
    return updateserver::DecodeEscapes(options.config.version, &decoded) &&
           updateserver::SplitPieces(options.config.version).has_value();
}

bool SameFile(const char* a, const char* b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Loopback is always allowed; any other address only inside a lab's lan namespace: the same
// namespace as one of the names "*-lan" that `ip netns` keeps under /run/netns. Anything that cannot
// be checked counts as outside.
bool AddressAllowed(const in_addr& address) {
    if ((ntohl(address.s_addr) >> 24) == 127) return true;
    if (SameFile("/proc/self/ns/net", "/proc/1/ns/net")) return false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, "-lan") == 0 &&
            SameFile(entry.path().c_str(), "/proc/self/ns/net"))
            return true;
    }
    return false;
}

int Listen(const in_addr& address, long port, std::string* error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::strerror(errno);
        return -1;
    }
    const int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<uint16_t>(port));
    local.sin_addr = address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 || ::listen(fd, 16) != 0) {
        *error = std::strerror(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

int BoundPort(int fd) {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return -1;
    return ntohs(local.sin_port);
}

// The ready file appears whole: written beside it, then renamed.
bool WriteReady(const std::string& path, int port) {
    const std::string temporary = path + ".tmp";
    FILE* file = std::fopen(temporary.c_str(), "w");
    if (file == nullptr) return false;
    std::fprintf(file, "%d\n", port);
    const bool written = std::fclose(file) == 0;
    return written && std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: update-server [--listen ADDR] [--port N] [--version TEXT] "
                     "[--mode plain|silent|pieces|status-line|close|stream|trickle] [--files DIR] [--cut-after N] "
                     "[--pause-ms N] [--log FILE] [--ready FILE] [--signing-key FILE] "
                     "[--signature good|none|other-key|not-base64|short|oversize|file-only|other-program|older-version|wrong-size|wrong-hash|package]\n");
        return 2;
    }
    if (!updateserver::ReadSigningSeed(options.signing_key, &options.config.signing_seed)) {
        std::fprintf(stderr, "update-server: cannot read the signing key %s\n", options.signing_key.c_str());
        return 2;
    }
    in_addr address{};
    if (::inet_pton(AF_INET, options.listen.c_str(), &address) != 1) {
        std::fprintf(stderr, "update-server: '%s' is not an IPv4 address\n", options.listen.c_str());
        return 2;
    }
    if (!AddressAllowed(address)) {
        std::fprintf(stderr,
                     "update-server: refusing to listen on %s outside a lab namespace; use 127.0.0.1 or start it "
                     "through tools/netlab\n",
                     options.listen.c_str());
        return 3;
    }
    FILE* log_file = stderr;
    if (!options.log.empty()) {
        log_file = std::fopen(options.log.c_str(), "a");
        if (log_file == nullptr) {
            std::fprintf(stderr, "update-server: cannot open log %s: %s\n", options.log.c_str(), std::strerror(errno));
            return 2;
        }
    }
    if (::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    std::string error;
    const int listener = Listen(address, options.port, &error);
    if (listener < 0) {
        std::fprintf(stderr, "update-server: cannot listen on %s:%ld: %s\n", options.listen.c_str(), options.port,
                     error.c_str());
        return 1;
    }
    updateserver::Log log(log_file);
    const int port = BoundPort(listener);
    log.Line("listening address=" + options.listen + " port=" + std::to_string(port) +
             " mode=" + updateserver::ModeName(options.config.mode));
    if (!options.ready.empty() && !WriteReady(options.ready, port)) {
        std::fprintf(stderr, "update-server: cannot write %s\n", options.ready.c_str());
        return 1;
    }
    const int status = updateserver::RunServer(listener, g_stopPipe[0], options.config, log);
    log.Line("stopped");
    ::close(listener);
    if (log_file != stderr) std::fclose(log_file);
    return status;
}
