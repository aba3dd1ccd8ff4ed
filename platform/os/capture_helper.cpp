// The program's side of the capture helper: starting it with nothing of this process's environment,
// the length-checked requests and replies, and a new helper when the last one ended.
#include "platform/os/capture_helper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <mutex>

#include "platform/capture_helper/capture_wire.h"
#include "platform/os/child_output.h"

namespace lumiro::platform {

// One open capture: the helper generation and slot it was opened on, the header and frame buffer
// that HelperNext fills and hands out by pointer, and the last failure's text for HelperPerror.
struct HelperCapture {
    unsigned generation = 0;  // the helper it was opened on
    std::uint8_t slot = 0;
    pcap_pkthdr header{};
    u_char frame[CAPTURE_FRAME_MAX] = {};
    std::string error;
};

namespace {

// A helper that does not answer within this long is taken for dead and ended. Every request is
// answered at once (a NEXT within about a millisecond); only opening an adapter takes longer.
constexpr int REPLY_TIMEOUT_MS = 5000;
constexpr char HELPER_ENDED[] = "the capture helper ended";

// The one helper process: its pid, this side's socket end, and the network namespace (device and
// inode of the thread's ns link) it was started in. It also holds a generation raised at each
// start, and which slots hold open captures, with their count in `open`.
struct Helper {
    pid_t pid = 0;
    int fd = -1;
    dev_t ns_dev = 0;
    ino_t ns_ino = 0;
    unsigned generation = 0;
    bool slots[CAPTURE_SLOTS] = {};
    int open = 0;
};

std::mutex g_mutex;
Helper g_helper;       // guarded by g_mutex
std::string g_path;    // guarded by g_mutex; "" for the default

// Identifies the calling thread's network namespace by the device and inode of its /proc link. On
// false, dev and ino are left unchanged.
bool ThreadNamespace(dev_t* dev, ino_t* ino) {
    struct stat own {};
    if (::stat("/proc/thread-self/ns/net", &own) != 0) return false;
    *dev = own.st_dev;
    *ino = own.st_ino;
    return true;
}

// When /proc/self/exe cannot be read, the bare name is used with no folder.
std::string DefaultPath() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return CAPTURE_HELPER_NAME;
    return (self.parent_path() / CAPTURE_HELPER_NAME).string();
}

void Stop() {
    if (g_helper.fd >= 0) ::close(g_helper.fd);
    if (g_helper.pid > 0) {
        ::kill(g_helper.pid, SIGKILL);
        // Waits until the killed child is reaped so it leaves no zombie, retrying only on
        // interruption.
        while (::waitpid(g_helper.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    // Every field but the generation is cleared. Keeping the number makes each HelperCapture
    // opened earlier stale, because Current compares generations and the next Start raises it.
    const unsigned generation = g_helper.generation;
    g_helper = Helper{};
    g_helper.generation = generation;
}

bool Alive() {
    if (g_helper.pid <= 0 || g_helper.fd < 0) return false;
    // Someone else reaping it (or SIGCHLD ignored) shows as an error: gone all the same.
    return ::waitpid(g_helper.pid, nullptr, WNOHANG) == 0;
}

bool Start(std::string* why) {
    const std::string path = g_path.empty() ? DefaultPath() : g_path;
    int pair[2];
    // SEQPACKET keeps each request and reply one whole message, which Exchange relies on when it
    // checks a reply's length. CLOEXEC keeps both ends out of other children; dup2 gives the
    // helper its copy without the flag.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) {
        *why = std::string("cannot make the capture helper's socket: ") + std::strerror(errno);
        return false;
    }
    int child_end = pair[1];
    if (child_end == CAPTURE_SOCKET_FD) {
        // dup2 onto itself would leave close-on-exec set.
        child_end = ::fcntl(pair[1], F_DUPFD_CLOEXEC, CAPTURE_SOCKET_FD + 1);
        ::close(pair[1]);
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, child_end, CAPTURE_SOCKET_FD);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    InitChildSignalAttributes(&attributes);
    const char* lab_only = std::getenv(CAPTURE_LAB_ONLY_VARIABLE);
    char lab_argument[] = CAPTURE_LAB_ONLY_ARGUMENT;
    std::string program = path;
    // Unless the lab-only variable is set and non-empty, the second entry is nullptr, ending argv
    // after the program name.
    char* argv[] = {program.data(), lab_only != nullptr && *lab_only != 0 ? lab_argument : nullptr, nullptr};
    // The helper gets nothing of this process's environment.
    char* envp[] = {nullptr};
    pid_t pid = 0;
    // A failed F_DUPFD_CLOEXEC leaves child_end negative, which is reported as EMFILE without
    // spawning.
    const int spawned = child_end < 0 ? EMFILE : ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv, envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The parent drops its copy of the child's end, so only the helper holds it.
    if (child_end >= 0) ::close(child_end);
    if (spawned != 0) {
        ::close(pair[0]);
        *why = "cannot start the capture helper " + path + ": " + std::strerror(spawned);
        return false;
    }
    g_helper.pid = pid;
    g_helper.fd = pair[0];
    ++g_helper.generation;
    // Records the namespace of the thread doing the start; Ensure compares later callers against
    // it.
    ThreadNamespace(&g_helper.ns_dev, &g_helper.ns_ino);
    return true;
}

bool Ensure(std::string* why) {
    dev_t dev = 0;
    ino_t ino = 0;
    const bool known = ThreadNamespace(&dev, &ino);
    if (Alive()) {
        // A namespace that cannot be read keeps a live helper as it is.
        if (!known || (dev == g_helper.ns_dev && ino == g_helper.ns_ino)) return true;
        // A live helper in another namespace is replaced only when no capture is open, since Stop
        // would end those captures.
        if (g_helper.open > 0) {
            *why = "a capture is open in another network namespace";
            return false;
        }
    }
    // Also reached when the helper died: Stop reaps it and clears its state before a fresh start.
    Stop();
    return Start(why);
}

struct Reply {
    std::uint8_t kind = 0;
    std::uint8_t message[CAPTURE_MESSAGE_MAX] = {};
    std::size_t length = 0;  // of the payload
    const std::uint8_t* Payload() const { return message + CAPTURE_HEADER_BYTES; }
};

// Little-endian: the bytes 01 02 00 00 read as 0x0201, which is 513.
std::uint32_t ReadU32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// One request and its reply. False when the helper did not answer properly; it is then ended, and
// the next request starts another.
bool Exchange(std::uint8_t kind, std::uint8_t slot, const void* payload, std::size_t length, Reply* reply,
              std::string* why) {
    std::uint8_t message[CAPTURE_MESSAGE_MAX];
    message[0] = kind;
    message[1] = slot;
    message[2] = 0;
    message[3] = 0;
    // Header: kind, slot, two zero bytes, then the payload length little-endian in bytes 4 to 7. A
    // length of 300 gives 0x2C 0x01 0 0.
    for (int i = 0; i < 4; ++i) message[4 + i] = static_cast<std::uint8_t>(length >> (8 * i));
    if (length > 0) std::memcpy(message + CAPTURE_HEADER_BYTES, payload, length);
    // Each failure ends the helper, so a socket left mid-exchange is never reused; the next Ensure
    // starts another.
    const auto fail = [&](const char* text) {
        *why = text;
        Stop();
        return false;
    };
    // MSG_NOSIGNAL turns sending to a dead helper into an error instead of SIGPIPE.
    if (::send(g_helper.fd, message, CAPTURE_HEADER_BYTES + length, MSG_NOSIGNAL) < 0) return fail(HELPER_ENDED);
    pollfd ready{g_helper.fd, POLLIN, 0};
    int polled = 0;
    while ((polled = ::poll(&ready, 1, REPLY_TIMEOUT_MS)) < 0 && errno == EINTR) {
    }
    if (polled <= 0) return fail("the capture helper did not answer");
    // MSG_TRUNC makes recv report a message's full length even when it is longer than the buffer,
    // so an oversized reply is caught below. MSG_DONTWAIT is enough because poll saw data ready.
    const ssize_t got = ::recv(g_helper.fd, reply->message, sizeof reply->message, MSG_TRUNC | MSG_DONTWAIT);
    if (got <= 0) return fail(HELPER_ENDED);
    const auto size = static_cast<std::size_t>(got);
    // A reply must echo the request's slot, keep bytes 2 and 3 zero, and declare exactly the
    // payload size received.
    if (size > sizeof reply->message || size < CAPTURE_HEADER_BYTES || reply->message[1] != slot ||
        reply->message[2] != 0 || reply->message[3] != 0 ||
        ReadU32(reply->message + 4) != size - CAPTURE_HEADER_BYTES) {
        return fail("the capture helper's answer was malformed");
    }
    reply->kind = reply->message[0];
    reply->length = size - CAPTURE_HEADER_BYTES;
    // A FAILED reply is still a proper answer: its text, cut to CAPTURE_TEXT_MAX, becomes the
    // reason, true is returned, and the caller decides from the kind.
    if (reply->kind == CAPTURE_FAILED) {
        why->assign(reinterpret_cast<const char*>(reply->Payload()), std::min<std::size_t>(reply->length, CAPTURE_TEXT_MAX));
    }
    return true;
}

// A capture works only on the generation it was opened on, and only while that helper lives.
bool Current(const HelperCapture* capture) {
    return capture->generation == g_helper.generation && Alive();
}

}  // namespace

HelperCapture* HelperOpen(const char* device, char* errbuf) {
    const auto refuse = [&](const std::string& text) -> HelperCapture* {
        std::snprintf(errbuf, PCAP_ERRBUF_SIZE, "%s", text.c_str());
        return nullptr;
    };
    const std::size_t length = device != nullptr ? std::strlen(device) : 0;
    // Null, empty or overlong names are refused before locking or starting any helper.
    if (length == 0 || length > CAPTURE_DEVICE_NAME_MAX) return refuse("not an adapter name");
    const std::lock_guard<std::mutex> lock(g_mutex);
    std::string why;
    if (!Ensure(&why)) return refuse(why);
    int slot = 0;
    while (slot < CAPTURE_SLOTS && g_helper.slots[slot]) ++slot;
    if (slot == CAPTURE_SLOTS) return refuse("too many captures open at once");
    Reply reply;
    if (!Exchange(CAPTURE_OPEN, static_cast<std::uint8_t>(slot), device, length, &reply, &why)) return refuse(why);
    // The helper's own refusal: `why` already holds its text, and the helper keeps running.
    if (reply.kind == CAPTURE_FAILED) return refuse(why);
    // Any other kind or payload size breaks the protocol, so the helper is ended as after a failed
    // exchange.
    if (reply.kind != CAPTURE_DONE || reply.length != 6) {
        Stop();
        return refuse("the capture helper's answer was malformed");
    }
    auto* capture = new HelperCapture;
    capture->generation = g_helper.generation;
    capture->slot = static_cast<std::uint8_t>(slot);
    // Slot and count are marked only once the helper has confirmed the open.
    g_helper.slots[slot] = true;
    ++g_helper.open;
    return capture;
}

int HelperSend(HelperCapture* capture, const u_char* bytes, int length) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    // A capture from an ended helper fails at once without starting another, because its slot
    // means nothing to a later helper.
    if (!Current(capture)) {
        capture->error = HELPER_ENDED;
        return -1;
    }
    if (length < CAPTURE_FRAME_MIN || length > CAPTURE_FRAME_MAX) {
        capture->error = "frame size out of bounds";
        return -1;
    }
    Reply reply;
    // After a failed exchange or a FAILED reply, Exchange has already put the reason in
    // capture->error.
    if (!Exchange(CAPTURE_SEND, capture->slot, bytes, static_cast<std::size_t>(length), &reply, &capture->error)) return -1;
    if (reply.kind == CAPTURE_DONE) return 0;
    if (reply.kind != CAPTURE_FAILED) capture->error = "the capture helper's answer was malformed";
    return -1;
}

int HelperNext(HelperCapture* capture, pcap_pkthdr** header, const u_char** bytes) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    if (!Current(capture)) {
        capture->error = HELPER_ENDED;
        return -1;
    }
    Reply reply;
    if (!Exchange(CAPTURE_NEXT, capture->slot, nullptr, 0, &reply, &capture->error)) return -1;
    // NOTHING with a payload is malformed and fails the check below.
    if (reply.kind == CAPTURE_NOTHING && reply.length == 0) return 0;
    if (reply.kind == CAPTURE_FAILED) return -1;
    if (reply.kind != CAPTURE_FRAME || reply.length < 4 || reply.length - 4 > CAPTURE_FRAME_MAX) {
        capture->error = "the capture helper's answer was malformed";
        return -1;
    }
    // The payload is the frame's original length as 4 little-endian bytes, then the captured
    // bytes. A 64-byte payload gives caplen 60, with len read from the first four.
    const auto caplen = static_cast<bpf_u_int32>(reply.length - 4);
    std::memcpy(capture->frame, reply.Payload() + 4, caplen);
    ::gettimeofday(&capture->header.ts, nullptr);
    capture->header.caplen = caplen;
    capture->header.len = ReadU32(reply.Payload());
    *header = &capture->header;
    *bytes = capture->frame;
    // The pointers lead into this capture's own buffers, which the next HelperNext on it
    // overwrites.
    return 1;
}

void HelperClose(HelperCapture* capture) {
    if (capture == nullptr) return;
    {
        const std::lock_guard<std::mutex> lock(g_mutex);
        // Only a current helper is told. A stale capture's slot went away with its helper's state
        // in Stop.
        if (Current(capture)) {
            Reply reply;
            std::string why;
            if (Exchange(CAPTURE_CLOSE, capture->slot, nullptr, 0, &reply, &why)) {
                // When the exchange fails, Stop has already cleared every slot, so nothing is
                // freed here.
                g_helper.slots[capture->slot] = false;
                --g_helper.open;
            }
        }
    }
    // Deleted outside the lock, whether or not the helper answered.
    delete capture;
}

void HelperPerror(HelperCapture* capture, const char* prefix) {
    std::fprintf(stderr, "%s: %s\n", prefix, capture != nullptr ? capture->error.c_str() : HELPER_ENDED);
}

bool HelperMayCapture() {
    const std::lock_guard<std::mutex> lock(g_mutex);
    std::string why;
    if (!Ensure(&why)) return false;
    Reply reply;
    // Asked on slot 0 with no payload. Only a DONE reply holding the single byte 1 means the right
    // is held.
    if (!Exchange(CAPTURE_ASK_RIGHT, 0, nullptr, 0, &reply, &why)) return false;
    return reply.kind == CAPTURE_DONE && reply.length == 1 && reply.Payload()[0] == 1;
}

pid_t CaptureHelperPid() {
    const std::lock_guard<std::mutex> lock(g_mutex);
    // Checking liveness first makes a helper that died unnoticed report 0.
    return Alive() ? g_helper.pid : 0;
}

std::string CaptureHelperPath() {
    const std::lock_guard<std::mutex> lock(g_mutex);
    return g_path.empty() ? DefaultPath() : g_path;
}

void SetCaptureHelperPath(const std::string& path) {
    const std::lock_guard<std::mutex> lock(g_mutex);
    // Changes only the program used by the next Start; a running helper is kept.
    g_path = path;
}

}  // namespace lumiro::platform
