// Windows Sockets over BSD sockets: start-up counting, per-thread errors, and the calls whose Windows
// form differs from the BSD one.
#include <fcntl.h>
#include <poll.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <cstring>
#include <vector>

namespace {

// The system's own fd_set operations, taken before the header below replaces the macros; callers
// have checked the range.
void RawFdSet(int fd, fd_set* set) { FD_SET(fd, set); }
void RawFdClr(int fd, fd_set* set) { FD_CLR(fd, set); }
bool RawFdIsSet(int fd, const fd_set* set) { return FD_ISSET(fd, set) != 0; }

}  // namespace

#include "platform/os/winsock.h"

namespace {

constexpr WORD WINSOCK_HIGHEST_VERSION = MAKEWORD(2, 2);
constexpr unsigned short WINSOCK_MAX_SOCKETS = 32767;
constexpr unsigned short WINSOCK_MAX_UDP_DATAGRAM = 65467;
// gethostbyname's per-thread storage starts here and doubles on ERANGE up to the limit: a hosts
// file line with an absurd number of aliases cannot make it grow without end.
constexpr std::size_t RESOLVER_BUFFER_START = 1024;
constexpr std::size_t RESOLVER_BUFFER_LIMIT = 64 * 1024;

std::atomic<int> g_nStartups{0};
thread_local int t_nLastError = 0;

int ErrnoToWinsock(int error) {
    switch (error) {
        case 0: return 0;
        case EINTR: return WSAEINTR;
        case EBADF: return WSAENOTSOCK;
        case EACCES: case EPERM: return WSAEACCES;
        case EFAULT: return WSAEFAULT;
        case EINVAL: return WSAEINVAL;
        case EMFILE: case ENFILE: return WSAEMFILE;
        case EAGAIN: return WSAEWOULDBLOCK;
        case EINPROGRESS: return WSAEWOULDBLOCK;  // Windows reports a started connect this way
        case EALREADY: return WSAEALREADY;
        case ENOTSOCK: return WSAENOTSOCK;
        case EMSGSIZE: return WSAEMSGSIZE;
        case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
        case EOPNOTSUPP: return WSAEOPNOTSUPP;
        case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
        case EADDRINUSE: return WSAEADDRINUSE;
        case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
        case ENETDOWN: return WSAENETDOWN;
        case ENETUNREACH: return WSAENETUNREACH;
        case ECONNABORTED: return WSAECONNABORTED;
        case ECONNRESET: case EPIPE: return WSAECONNRESET;
        case ENOBUFS: case ENOMEM: return WSAENOBUFS;
        case EISCONN: return WSAEISCONN;
        case ENOTCONN: return WSAENOTCONN;
        case ESHUTDOWN: return WSAESHUTDOWN;
        case ETIMEDOUT: return WSAETIMEDOUT;
        case ECONNREFUSED: return WSAECONNREFUSED;
        case EHOSTUNREACH: return WSAEHOSTUNREACH;
        default: return WSAEINVAL;
    }
}

int FailWith(int winsock_error) {
    t_nLastError = winsock_error;
    return SOCKET_ERROR;
}

int FailFromErrno() { return FailWith(ErrnoToWinsock(errno)); }

// A SOCKET that is not a descriptor number of this process (INVALID_SOCKET, or past INT_MAX) is
// refused before any system call sees it.
bool ToDescriptor(SOCKET s, int* fd) {
    if (s > static_cast<SOCKET>(INT_MAX)) return false;
    *fd = static_cast<int>(s);
    return true;
}

bool IsNonBlocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_NONBLOCK) != 0;
}

bool InSetRange(SOCKET s) { return s < static_cast<SOCKET>(FD_SETSIZE); }

void CopyText(char* field, std::size_t size, const char* text) {
    std::strncpy(field, text, size - 1);
    field[size - 1] = '\0';
}

}  // namespace

int WSAStartup(WORD version_requested, LPWSADATA data) {
    if (data == nullptr) return WSAEFAULT;
    // Version 0.x does not exist; anything above the highest is granted as the highest.
    if (LOBYTE(version_requested) == 0) return WSAVERNOTSUPPORTED;
    std::memset(data, 0, sizeof(*data));
    const bool above = LOBYTE(version_requested) > 2 ||
                       (LOBYTE(version_requested) == 2 && HIBYTE(version_requested) > 2);
    data->wVersion = above ? WINSOCK_HIGHEST_VERSION : version_requested;
    data->wHighVersion = WINSOCK_HIGHEST_VERSION;
    data->iMaxSockets = WINSOCK_MAX_SOCKETS;
    data->iMaxUdpDg = WINSOCK_MAX_UDP_DATAGRAM;
    CopyText(data->szDescription, sizeof(data->szDescription), "WinSock 2.0");
    CopyText(data->szSystemStatus, sizeof(data->szSystemStatus), "Running");
    g_nStartups.fetch_add(1);
    return 0;
}

int WSACleanup() {
    int count = g_nStartups.load();
    while (count > 0) {
        if (g_nStartups.compare_exchange_weak(count, count - 1)) return 0;
    }
    return FailWith(WSANOTINITIALISED);
}

int WSAGetLastError() { return t_nLastError; }

void WSASetLastError(int error) { t_nLastError = error; }

int closesocket(SOCKET s) {
    int fd = -1;
    if (!ToDescriptor(s, &fd)) return FailWith(WSAENOTSOCK);
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    if (::close(fd) != 0 && errno != EINTR) return FailFromErrno();
    return 0;
}

int ioctlsocket(SOCKET s, long cmd, u_long* argp) {
    int fd = -1;
    if (!ToDescriptor(s, &fd)) return FailWith(WSAENOTSOCK);
    if (argp == nullptr) return FailWith(WSAEFAULT);
    if (cmd == static_cast<long>(FIONBIO)) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0) return FailFromErrno();
        const int wanted = *argp != 0 ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        if (::fcntl(fd, F_SETFL, wanted) != 0) return FailFromErrno();
        return 0;
    }
    if (cmd == static_cast<long>(FIONREAD)) {
        int waiting = 0;
        if (::ioctl(fd, FIONREAD, &waiting) != 0) return FailFromErrno();
        *argp = static_cast<u_long>(std::max(waiting, 0));
        return 0;
    }
    return FailWith(WSAEINVAL);
}

int connect(SOCKET s, const sockaddr* name, int namelen) {
    int fd = -1;
    if (!ToDescriptor(s, &fd)) return FailWith(WSAENOTSOCK);
    if (name == nullptr || namelen < 0) return FailWith(WSAEFAULT);
    if (::connect(fd, name, static_cast<socklen_t>(namelen)) != 0) return FailFromErrno();
    return 0;
}

int send(SOCKET s, const char* buf, int len, int flags) {
    int fd = -1;
    if (!ToDescriptor(s, &fd)) return FailWith(WSAENOTSOCK);
    if (len < 0 || (buf == nullptr && len > 0)) return FailWith(WSAEFAULT);
    while (true) {
        const ssize_t sent = ::send(fd, static_cast<const void*>(buf), static_cast<std::size_t>(len), flags | MSG_NOSIGNAL);
        if (sent >= 0) return static_cast<int>(sent);
        if (errno == EINTR) continue;
        // A blocking socket that runs into SO_SNDTIMEO has timed out, as Windows calls it.
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && !IsNonBlocking(fd)) return FailWith(WSAETIMEDOUT);
        return FailFromErrno();
    }
}

int recv(SOCKET s, char* buf, int len, int flags) {
    int fd = -1;
    if (!ToDescriptor(s, &fd)) return FailWith(WSAENOTSOCK);
    if (len < 0 || (buf == nullptr && len > 0)) return FailWith(WSAEFAULT);
    while (true) {
        const ssize_t got = ::recv(fd, static_cast<void*>(buf), static_cast<std::size_t>(len), flags);
        if (got >= 0) return static_cast<int>(got);
        if (errno == EINTR) continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && !IsNonBlocking(fd)) return FailWith(WSAETIMEDOUT);
        return FailFromErrno();
    }
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
    int fd = -1;
    if (!ToDescriptor(s, &fd)) return FailWith(WSAENOTSOCK);
    if (optlen < 0 || (optval == nullptr && optlen > 0)) return FailWith(WSAEFAULT);
    if (level == SOL_SOCKET && (optname == SO_SNDTIMEO || optname == SO_RCVTIMEO)) {
        if (optval == nullptr || optlen < static_cast<int>(sizeof(DWORD))) return FailWith(WSAEFAULT);
        DWORD milliseconds = 0;
        std::memcpy(&milliseconds, optval, sizeof milliseconds);
        timeval limit{};
        limit.tv_sec = static_cast<time_t>(milliseconds / 1000);
        limit.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
        if (::setsockopt(fd, level, optname, &limit, sizeof limit) != 0) return FailFromErrno();
        return 0;
    }
    if (::setsockopt(fd, level, optname, static_cast<const void*>(optval), static_cast<socklen_t>(optlen)) != 0) return FailFromErrno();
    return 0;
}

namespace lumiro::platform {
namespace {

// What each set asks poll for, and which results make a socket count in that set. A socket whose
// peer has gone (or whose connection attempt failed) counts as readable and writable, as select has
// it on BSD sockets: the next call on it reports the failure.
constexpr short WATCH_READ = POLLIN;
constexpr short WATCH_WRITE = POLLOUT;
constexpr short WATCH_EXCEPT = POLLPRI;
constexpr short READY_READ = POLLIN | POLLHUP | POLLERR;
constexpr short READY_WRITE = POLLOUT | POLLHUP | POLLERR;
constexpr short READY_EXCEPT = POLLPRI;

void AddWatched(std::vector<pollfd>& watched, int fd, short events) {
    for (pollfd& entry : watched) {
        if (entry.fd == fd) {
            entry.events = static_cast<short>(entry.events | events);
            return;
        }
    }
    watched.push_back(pollfd{fd, events, 0});
}

void CollectSet(std::vector<pollfd>& watched, const fd_set* set, short events) {
    if (set == nullptr) return;
    for (int fd = 0; fd < FD_SETSIZE; ++fd) {
        if (RawFdIsSet(fd, set)) AddWatched(watched, fd, events);
    }
}

// Keeps in `set` only the sockets whose poll result matches `ready`; returns how many stayed.
int NarrowSet(const std::vector<pollfd>& watched, fd_set* set, short ready) {
    if (set == nullptr) return 0;
    int count = 0;
    for (const pollfd& entry : watched) {
        if (!RawFdIsSet(entry.fd, set)) continue;
        // POLLNVAL: not an open descriptor; it is reported by the whole call failing.
        if ((entry.revents & ready) != 0) {
            ++count;
        } else {
            RawFdClr(entry.fd, set);
        }
    }
    return count;
}

int PollTimeout(const timeval* timeout) {
    if (timeout == nullptr) return -1;
    const long long ms = static_cast<long long>(timeout->tv_sec) * 1000 + (timeout->tv_usec + 999) / 1000;
    return static_cast<int>(std::min<long long>(ms, INT_MAX));
}

}  // namespace

int WinsockSelect(int /*nfds: ignored, as on Windows*/, fd_set* readfds, fd_set* writefds, fd_set* exceptfds,
                  const timeval* timeout) {
    if (timeout != nullptr && (timeout->tv_sec < 0 || timeout->tv_usec < 0 || timeout->tv_usec >= 1000000))
        return FailWith(WSAEINVAL);
    std::vector<pollfd> watched;
    CollectSet(watched, readfds, WATCH_READ);
    CollectSet(watched, writefds, WATCH_WRITE);
    CollectSet(watched, exceptfds, WATCH_EXCEPT);
    if (watched.empty()) return FailWith(WSAEINVAL);

    const int wait_ms = PollTimeout(timeout);
    int ready = 0;
    if (wait_ms < 0) {
        do { ready = ::poll(watched.data(), watched.size(), -1); } while (ready < 0 && errno == EINTR);
    } else {
        // A signal must not stretch the wait: what is left of it is waited again.
        timespec start{};
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        int left_ms = wait_ms;
        while ((ready = ::poll(watched.data(), watched.size(), left_ms)) < 0 && errno == EINTR) {
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            const long long spent = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
            left_ms = static_cast<int>(std::max<long long>(wait_ms - spent, 0));
        }
    }
    if (ready < 0) return FailFromErrno();
    for (const pollfd& entry : watched) {
        if ((entry.revents & POLLNVAL) != 0) return FailWith(WSAENOTSOCK);
    }
    return NarrowSet(watched, readfds, READY_READ) + NarrowSet(watched, writefds, READY_WRITE) +
           NarrowSet(watched, exceptfds, READY_EXCEPT);
}

hostent* WinsockGetHostByName(const char* name) {
    thread_local hostent t_host{};
    thread_local std::vector<char> t_buffer(RESOLVER_BUFFER_START);
    if (name == nullptr) {
        FailWith(WSAEFAULT);
        return nullptr;
    }
    while (true) {
        hostent* result = nullptr;
        int host_error = 0;
        const int rc = ::gethostbyname_r(name, &t_host, t_buffer.data(), t_buffer.size(), &result, &host_error);
        if (rc == ERANGE && t_buffer.size() < RESOLVER_BUFFER_LIMIT) {
            t_buffer.resize(t_buffer.size() * 2);
            continue;
        }
        if (rc == 0 && result != nullptr && result->h_addrtype == AF_INET && result->h_addr_list != nullptr &&
            result->h_addr_list[0] != nullptr) {
            return result;
        }
        switch (rc == 0 ? host_error : NO_RECOVERY) {
            case TRY_AGAIN: FailWith(WSATRY_AGAIN); break;
            case NO_RECOVERY: FailWith(WSANO_RECOVERY); break;
            case NO_DATA: FailWith(WSANO_DATA); break;
            default: FailWith(WSAHOST_NOT_FOUND); break;
        }
        return nullptr;
    }
}

void WinsockFdSet(SOCKET s, fd_set* set) {
    if (set != nullptr && InSetRange(s)) RawFdSet(static_cast<int>(s), set);
}

void WinsockFdClr(SOCKET s, fd_set* set) {
    if (set != nullptr && InSetRange(s)) RawFdClr(static_cast<int>(s), set);
}

int WinsockFdIsSet(SOCKET s, const fd_set* set) {
    return set != nullptr && InSetRange(s) && RawFdIsSet(static_cast<int>(s), set) ? 1 : 0;
}

}  // namespace lumiro::platform
