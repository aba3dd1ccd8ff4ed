// Windows Sockets names over BSD sockets: start-up, SOCKET, error codes, and the calls whose Windows
// form differs from the BSD one (time-outs in milliseconds, ioctlsocket, closesocket, select).
//
// Most names are the BSD calls themselves (::socket, inet_ntoa, inet_addr: glibc's inet_ntoa already
// keeps its text per thread, as Windows does). Where the Windows form differs, this header gives it:
//   - SOCKET is unsigned, as on Windows, so that the overloads below that take a SOCKET first are the
//     ones chosen for a SOCKET: connect (a non-blocking start reports WSAEWOULDBLOCK, as on Windows),
//     send (never raises SIGPIPE: Windows has none, and a peer that hangs up must not end the
//     process), recv (a receive time-out reports WSAETIMEDOUT) and setsockopt (SO_SNDTIMEO and
//     SO_RCVTIMEO take a DWORD of milliseconds).
//   - closesocket, ioctlsocket (FIONBIO, FIONREAD), WSAStartup, WSACleanup, WSAGetLastError,
//     WSASetLastError.
//   - select and gethostbyname have the same C signature on both systems but not the same
//     behaviour: Windows' select ignores its first argument, and Windows keeps gethostbyname's result
//     per thread where glibc shares one buffer among all threads. The two names are macros for our
//     own calls, as the Windows headers make FD_SET and friends macros; include this header after
//     any system header that declares them.
//   - FD_SET, FD_CLR and FD_ISSET are checked: Linux's fd_set is a bitmap of FD_SETSIZE bits, and a
//     socket number at or above it would write outside the set. Such a socket is left out of the set
//     (as Windows leaves a socket out of a full set), and select over sets that hold nothing fails
//     with WSAEINVAL (as on Windows) instead of waiting for nothing.
// A connection attempt that fails is reported writable by select (the BSD rule; Windows reports it
// in the exception set only); the first send or receive on it then fails.
//
// The calls need no WSAStartup on this system; WSAStartup checks the version asked for and counts,
// WSACleanup counts down. WSAGetLastError is per thread, like errno.
#pragma once

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>

#include "platform/core/types.h"

using SOCKET = UINT_PTR;
inline constexpr SOCKET INVALID_SOCKET = ~static_cast<SOCKET>(0);
inline constexpr int SOCKET_ERROR = -1;

inline constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }
inline constexpr BYTE LOBYTE(WORD value) { return static_cast<BYTE>(value & 0xFF); }
inline constexpr BYTE HIBYTE(WORD value) { return static_cast<BYTE>(value >> 8); }

inline constexpr int WSADESCRIPTION_LEN = 256;
inline constexpr int WSASYS_STATUS_LEN = 128;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
};
using LPWSADATA = WSADATA*;

// Error codes as Windows numbers them.
inline constexpr int WSAEINTR = 10004;
inline constexpr int WSAEBADF = 10009;
inline constexpr int WSAEACCES = 10013;
inline constexpr int WSAEFAULT = 10014;
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEMFILE = 10024;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAEINPROGRESS = 10036;
inline constexpr int WSAEALREADY = 10037;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEMSGSIZE = 10040;
inline constexpr int WSAEPROTONOSUPPORT = 10043;
inline constexpr int WSAEOPNOTSUPP = 10045;
inline constexpr int WSAEAFNOSUPPORT = 10047;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAEADDRNOTAVAIL = 10049;
inline constexpr int WSAENETDOWN = 10050;
inline constexpr int WSAENETUNREACH = 10051;
inline constexpr int WSAECONNABORTED = 10053;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOBUFS = 10055;
inline constexpr int WSAEISCONN = 10056;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAESHUTDOWN = 10058;
inline constexpr int WSAETIMEDOUT = 10060;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSAEHOSTUNREACH = 10065;
inline constexpr int WSASYSNOTREADY = 10091;
inline constexpr int WSAVERNOTSUPPORTED = 10092;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAHOST_NOT_FOUND = 11001;
inline constexpr int WSATRY_AGAIN = 11002;
inline constexpr int WSANO_RECOVERY = 11003;
inline constexpr int WSANO_DATA = 11004;

// Start-up: versions 1.0 to 2.2 are granted (the highest this layer speaks is 2.2).
int WSAStartup(WORD version_requested, LPWSADATA data);
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

int closesocket(SOCKET s);
// FIONBIO: *argp != 0 makes the socket non-blocking, 0 blocking again. FIONREAD: bytes waiting.
int ioctlsocket(SOCKET s, long cmd, u_long* argp);

int connect(SOCKET s, const sockaddr* name, int namelen);
int send(SOCKET s, const char* buf, int len, int flags);
int recv(SOCKET s, char* buf, int len, int flags);
// A length written as sizeof: on Windows it converts to int; here it would tie with the BSD call.
inline int send(SOCKET s, const char* buf, std::size_t len, int flags) {
    return send(s, buf, len > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(len), flags);
}
inline int recv(SOCKET s, char* buf, std::size_t len, int flags) {
    return recv(s, buf, len > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(len), flags);
}
// SO_SNDTIMEO and SO_RCVTIMEO: optval points at a DWORD of milliseconds (0: no time-out); every
// other option is passed on as it is.
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);

namespace lumiro::platform {

// select as Windows has it: nfds is ignored; the sets say which sockets to watch. A null timeout
// waits without limit. SOCKET_ERROR with WSAEINVAL when no set holds a socket or the time-out is
// negative.
int WinsockSelect(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const timeval* timeout);

// gethostbyname through the system resolver (hosts file, then DNS, as nsswitch says), IPv4 only;
// the result lives in storage of the calling thread until its next call. Null on failure, with
// WSAHOST_NOT_FOUND, WSATRY_AGAIN, WSANO_RECOVERY or WSANO_DATA.
hostent* WinsockGetHostByName(const char* name);

// The checked fd_set macros: a socket outside the set's range is never written or read.
void WinsockFdSet(SOCKET s, fd_set* set);
void WinsockFdClr(SOCKET s, fd_set* set);
int WinsockFdIsSet(SOCKET s, const fd_set* set);

}  // namespace lumiro::platform

#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#define FD_SET(s, set) ::lumiro::platform::WinsockFdSet(static_cast<SOCKET>(s), (set))
#define FD_CLR(s, set) ::lumiro::platform::WinsockFdClr(static_cast<SOCKET>(s), (set))
#define FD_ISSET(s, set) ::lumiro::platform::WinsockFdIsSet(static_cast<SOCKET>(s), (set))
#define select ::lumiro::platform::WinsockSelect
#define gethostbyname ::lumiro::platform::WinsockGetHostByName
