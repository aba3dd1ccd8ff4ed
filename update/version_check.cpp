// The version check: one raw TCP exchange with the download server, read until the server closes.
#include "update/version_check.h"

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <mutex>

#include "platform/core/message_queue.h"  // Sleep, PostMessageW
#include "platform/os/debug_trace.h"
#include "platform/mfc/wnd.h"
#include "platform/os/text.h"
#include "platform/os/winsock.h"
#include "update/installer_download.h"  // IsUsableVersionText

LUMIRO_TRACE_CHANNEL(update);

std::wstring g_strNewVersion;

namespace lumiro::update {
namespace {

// The settings are written by tests before a check starts and read by the check thread; the lock
// keeps a test that changes them between two checks from racing with a thread still starting.
std::mutex g_settingsLock;
VersionCheckSettings g_settings;

}  // namespace

VersionCheckSettings CurrentVersionCheckSettings() {
    std::lock_guard<std::mutex> hold(g_settingsLock);
    return g_settings;
}

void SetVersionCheckSettings(const VersionCheckSettings& settings) {
    std::lock_guard<std::mutex> hold(g_settingsLock);
    g_settings = settings;
}

void ResetVersionCheckSettings() { SetVersionCheckSettings(VersionCheckSettings{}); }

}  // namespace lumiro::update

namespace {

using lumiro::update::VersionCheckSettings;

// The request buffer: 512 bytes of text and a terminating NUL; the receive chunk is the same 512.
constexpr int REQUEST_BUFFER_SIZE = 513;
constexpr int RECEIVE_CHUNK = 512;
constexpr int DOTTED_ADDRESS_SIZE = 16;  // "255.255.255.255" and its NUL

timeval ToTimeval(DWORD milliseconds) {
    timeval value{};
    value.tv_sec = static_cast<time_t>(milliseconds / 1000);
    value.tv_usec = static_cast<suseconds_t>((milliseconds % 1000) * 1000);
    return value;
}

// The first IPv4 address of the host, as dotted text and back: what the connection uses.
bool ResolveServer(const std::wstring& host, in_addr* address) {
    const hostent* entry = gethostbyname(lumiro::platform::WideToAnsi(host).c_str());
    if (entry == nullptr || entry->h_length != static_cast<int>(sizeof(in_addr)) || entry->h_addr_list == nullptr ||
        entry->h_addr_list[0] == nullptr)
        return false;
    in_addr first{};
    std::memcpy(&first, entry->h_addr_list[0], sizeof first);
    char dotted[DOTTED_ADDRESS_SIZE] = {};
    std::strncpy(dotted, inet_ntoa(first), sizeof dotted - 1);
    address->s_addr = inet_addr(dotted);
    return true;
}

// Starts a non-blocking connection and waits until the socket is writable.
bool ConnectWithin(SOCKET sock, const in_addr& address, unsigned short port, DWORD timeout_ms) {
    u_long non_blocking = 1;
    if (ioctlsocket(sock, FIONBIO, &non_blocking) != 0) return false;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    peer.sin_addr = address;
    // A non-blocking connect reports WSAEWOULDBLOCK while it goes on; anything else has failed.
    if (connect(sock, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == SOCKET_ERROR &&
        WSAGetLastError() != WSAEWOULDBLOCK)
        return false;
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(sock, &writable);
    const timeval wait = ToTimeval(timeout_ms);
    return select(0, nullptr, &writable, nullptr, &wait) > 0;
}

// Back to blocking mode, with a time-out on every send and receive.
void UseBlockingWithTimeouts(SOCKET sock, DWORD timeout_ms) {
    u_long blocking = 0;
    ioctlsocket(sock, FIONBIO, &blocking);
    const DWORD timeout = timeout_ms;
    setsockopt(sock, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
}

// The request in the ANSI code page, cut to the buffer, in one send.
bool SendRequest(SOCKET sock, const std::wstring& request, char (&buffer)[REQUEST_BUFFER_SIZE]) {
    std::memset(buffer, 0, sizeof buffer);
    const std::string text = lumiro::platform::WideToAnsi(request);
    std::memcpy(buffer, text.data(), std::min(text.size(), sizeof buffer - 1));
    return send(sock, buffer, static_cast<int>(std::strlen(buffer)), 0) > 0;
}

enum class ReceiveEnd { ClosedByServer, Failed, TooLong };

// Appends every chunk until the server closes. Each chunk is text up to its first NUL. A server that
// sends a byte now and then never trips the receive time-out: the whole reply has a limit of its own.
ReceiveEnd ReceiveReply(SOCKET sock, char (&buffer)[REQUEST_BUFFER_SIZE], std::wstring& reply,
                        const VersionCheckSettings& settings) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(settings.total_timeout_ms);
    std::size_t received = 0;
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return ReceiveEnd::Failed;
        const DWORD wait = std::min<DWORD>(settings.io_timeout_ms, static_cast<DWORD>(left));
        setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&wait), sizeof wait);
        std::memset(buffer, 0, RECEIVE_CHUNK);
        const int got = recv(sock, buffer, RECEIVE_CHUNK, 0);
        if (got == 0) return ReceiveEnd::ClosedByServer;
        if (got < 0) return ReceiveEnd::Failed;
        received += static_cast<std::size_t>(got);
        if (received > VERSION_REPLY_LIMIT) return ReceiveEnd::TooLong;
        buffer[got] = '\0';
        reply += lumiro::platform::AnsiToWide(std::string(buffer));
    }
}

int Exchange(const VersionCheckSettings& settings, const std::wstring& request, std::wstring& reply) {
    reply.clear();
    in_addr address{};
    if (!ResolveServer(settings.host, &address)) return -1;
    const SOCKET sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (sock == INVALID_SOCKET) return -1;
    char buffer[REQUEST_BUFFER_SIZE];
    bool done = ConnectWithin(sock, address, settings.port, settings.connect_timeout_ms);
    if (done) {
        UseBlockingWithTimeouts(sock, settings.io_timeout_ms);
        done = SendRequest(sock, request, buffer) && ReceiveReply(sock, buffer, reply, settings) == ReceiveEnd::ClosedByServer;
    }
    closesocket(sock);
    if (!done) {
        // Whatever arrived before a failure is not a reply.
        reply.clear();
        return -1;
    }
    return 0;
}

// The C locale's conversion, whatever locale the process runs in: a version is written with a point.
double ConvertDecimal(const std::string& digits) {
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (c_locale == static_cast<locale_t>(nullptr)) return std::strtod(digits.c_str(), nullptr);
    return ::strtod_l(digits.c_str(), nullptr, c_locale);
}

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }

// The white space the runtime skips before a number in the C locale.
bool IsCSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

}  // namespace

int FetchVersionText(const std::wstring& request, std::wstring& reply) {
    return Exchange(lumiro::update::CurrentVersionCheckSettings(), request, reply);
}

double VersionNumber(const std::wstring& text) {
    // Only the decimal form counts: no "inf", "nan" or hexadecimal prefix is a version.
    std::size_t i = 0;
    while (i < text.size() && IsCSpace(text[i])) ++i;
    std::string number;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) number += static_cast<char>(text[i++]);
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) number += static_cast<char>(text[i++]), ++digits;
    if (i < text.size() && text[i] == L'.') {
        number += '.';
        ++i;
        while (i < text.size() && IsDigit(text[i])) number += static_cast<char>(text[i++]), ++digits;
    }
    if (digits == 0) return 0.0;
    if (i < text.size() && (text[i] == L'e' || text[i] == L'E')) {
        std::size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == L'+' || text[j] == L'-')) exponent += static_cast<char>(text[j++]);
        if (j < text.size() && IsDigit(text[j])) {
            while (j < text.size() && IsDigit(text[j])) exponent += static_cast<char>(text[j++]);
            number += exponent;
        }
    }
    return ConvertDecimal(number);
}

std::wstring WithoutFinalLineBreak(const std::wstring& reply) {
    if (reply.size() >= 2 && reply.compare(reply.size() - 2, 2, L"\r\n") == 0) return reply.substr(0, reply.size() - 2);
    if (!reply.empty() && reply.back() == L'\n') return reply.substr(0, reply.size() - 1);
    return reply;
}

bool IsNewerVersion(const std::wstring& reply) {
    const double offered = VersionNumber(reply);
    return offered != 0.0 && offered > VersionNumber(APP_VERSION);
}

DWORD VersionCheckThread(LPVOID page) {
    // Nothing may leave a thread entry by exception: a failure of any kind is "no update".
    bool newer = false;
    try {
        ::Sleep(lumiro::update::CurrentVersionCheckSettings().pause_ms);
        std::wstring reply;
        // The text goes into the installer's URL and file name: one that could not be a file name
        // in the temporary folder offers no update. A version file saved by an editor ends in a
        // line break, which is not part of the version.
        const int fetched = FetchVersionText(VERSION_REQUEST, reply);
        TRACE("asked %s for the newest version: %s", lumiro::platform::TraceWide(lumiro::update::CurrentVersionCheckSettings().host).c_str(),
              fetched == 0 ? ("\"" + lumiro::platform::TraceWide(reply.substr(0, 64)) + "\"").c_str() : "no answer");
        if (fetched == 0 && IsNewerVersion(reply) && IsUsableVersionText(reply = WithoutFinalLineBreak(reply))) {
            g_strNewVersion = reply;
            newer = true;
        }
        TRACE("%s", newer ? "a newer version is offered" : "no update");
    } catch (...) {
        newer = false;
    }
    const CWnd* wnd = static_cast<const CWnd*>(page);
    if (wnd != nullptr) ::PostMessageW(wnd->m_hWnd, WM_VERSION_CHECK_DONE, newer ? 1 : 0, 0);
    return 0;
}
