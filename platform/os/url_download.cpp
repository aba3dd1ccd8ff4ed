// URL downloads into files over libcurl: whole bodies only, renamed into place.
#include "platform/os/url_download.h"

#include <curl/curl.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string_view>

#include "platform/os/paths.h"
#include "platform/os/text.h"

namespace lumiro::platform {
namespace {

// Written by tests between downloads and read when a download starts.
std::mutex g_limitsLock;
// The bounds that URLDownloadToFileW applies. CurrentUrlDownloadLimits returns a copy taken under
// the lock, so a download keeps the bounds it started with even if SetUrlDownloadLimits runs
// during its transfer.
UrlDownloadLimits g_limits;

}  // namespace

UrlDownloadLimits CurrentUrlDownloadLimits() {
    std::lock_guard<std::mutex> hold(g_limitsLock);
    return g_limits;
}

void SetUrlDownloadLimits(const UrlDownloadLimits& limits) {
    std::lock_guard<std::mutex> hold(g_limitsLock);
    g_limits = limits;
}

void ResetUrlDownloadLimits() { SetUrlDownloadLimits(UrlDownloadLimits{}); }

// Converts the URL to UTF-8 and percent-encodes each byte that is at or below 0x20, at or above
// 0x7F, or listed in UNSAFE. For example, "é" is the bytes C3 A9: C3 >> 4 picks 'C' and C3 & 0x0F
// picks '3', so the output is "%C3%A9". A '%' is copied unchanged, so "%20" in the input stays
// "%20".
std::string EncodeUrlForWire(const std::wstring& url) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    static constexpr char UNSAFE[] = "\"<>\\^`{|}";
    std::string wire;
    for (const char c : WideToUtf8(url)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || std::strchr(UNSAFE, c) != nullptr) {
            wire += '%';
            wire += HEX[byte >> 4];
            wire += HEX[byte & 0x0F];
        } else {
            wire += c;
        }
    }
    return wire;
}

}  // namespace lumiro::platform

namespace {

using lumiro::platform::UrlDownloadLimits;

// mkostemp replaces the trailing six X's. PART_RANDOM_CHARS must equal that count, because
// RemovePartialDownloads recognizes leftover files by the number of characters after ".part".
constexpr char PART_SUFFIX[] = ".partXXXXXX";
constexpr std::size_t PART_RANDOM_CHARS = 6;  // the X's of PART_SUFFIX
constexpr char ALLOWED_PROTOCOLS[] = "http,https";
// Together with CURLOPT_LOW_SPEED_TIME, curl aborts a transfer that stays below 1 byte per second
// for stall_timeout_s seconds.
constexpr long LOW_SPEED_BYTES_PER_SECOND = 1;

// libcurl's global state is made once, before the first transfer of any thread.
void InitCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The body's sink: the temporary file, with the running count held against the bound.
struct BodySink {
    int fd = -1;
    std::int64_t written = 0;
    std::int64_t limit = 0;
    bool too_large = false;
    bool write_failed = false;
};

// The room left is computed as limit minus written, so adding the chunk size can never overflow.
// For example, with limit 100, written 90 and a 20-byte chunk, 20 > 10, so the chunk is refused
// and none of it is written. Short writes loop until done, and EINTR is retried. A write that
// returns 0 counts as a failure, so the loop cannot spin.
size_t WriteBody(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t bytes = size * count;
    if (static_cast<std::int64_t>(bytes) > sink->limit - sink->written) {
        sink->too_large = true;
        return 0;  // ends the transfer with CURLE_WRITE_ERROR
    }
    size_t done = 0;
    while (done < bytes) {
        const ssize_t put = ::write(sink->fd, data + done, bytes - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            sink->write_failed = true;
            return 0;
        }
        done += static_cast<size_t>(put);
    }
    sink->written += static_cast<std::int64_t>(bytes);
    return bytes;
}

// The sink flags are checked before the curl code. A 0 returned by WriteBody surfaces as
// CURLE_WRITE_ERROR, which would otherwise fall to the default case. CURLE_OK with a status
// outside 200..299, including 0, is treated as not found.
HRESULT ResultOfTransfer(CURLcode code, long status, const BodySink& sink) {
    if (sink.write_failed) return E_ACCESSDENIED;
    if (sink.too_large) return INET_E_DOWNLOAD_FAILURE;
    switch (code) {
    case CURLE_OK:
        return (status >= 200 && status < 300) ? S_OK : INET_E_RESOURCE_NOT_FOUND;
    case CURLE_HTTP_RETURNED_ERROR: return INET_E_RESOURCE_NOT_FOUND;
    case CURLE_URL_MALFORMAT: return INET_E_INVALID_URL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT: return INET_E_CANNOT_CONNECT;
    case CURLE_OUT_OF_MEMORY: return E_OUTOFMEMORY;
    default: return INET_E_DOWNLOAD_FAILURE;
    }
}

// One GET of `wire_url` into `sink`; the HTTP status lands in *status.
CURLcode Transfer(const std::string& wire_url, const UrlDownloadLimits& limits, BodySink* sink, long* status) {
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return CURLE_OUT_OF_MEMORY;
    curl_easy_setopt(curl, CURLOPT_URL, wire_url.c_str());
    // Both lists apply, so the first request and every redirect are limited to http and https.
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, ALLOWED_PROTOCOLS);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, ALLOWED_PROTOCOLS);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, URL_DOWNLOAD_MAX_REDIRECTS);
    // A status of 400 or above ends the transfer with CURLE_HTTP_RETURNED_ERROR.
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // name look-ups must not raise SIGALRM in a thread
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connect_timeout_s);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, LOW_SPEED_BYTES_PER_SECOND);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stall_timeout_s);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.total_timeout_s);
    // curl can refuse a body early when the server announces a larger length. WriteBody's own
    // count still enforces the bound when no length is announced.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, sink);
    const CURLcode code = curl_easy_perform(curl);
    *status = 0;
    // If the lookup fails, *status stays 0, which ResultOfTransfer maps to
    // INET_E_RESOURCE_NOT_FOUND.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, status);
    curl_easy_cleanup(curl);
    return code;
}

bool IsWebUrl(const std::string& wire_url) {
    const auto starts = [&](const char* scheme) { return ::strncasecmp(wire_url.c_str(), scheme, std::strlen(scheme)) == 0; };
    return starts("http://") || starts("https://");
}

}  // namespace

// The limits are read once, at the start of each call, so SetUrlDownloadLimits only affects
// downloads that start afterwards.
HRESULT URLDownloadToFileW(LPUNKNOWN, LPCWSTR url, LPCWSTR file_name, DWORD, LPBINDSTATUSCALLBACK) {
    if (url == nullptr || file_name == nullptr) return E_INVALIDARG;
    try {
        return lumiro::platform::DownloadUrlToFile(url, file_name, lumiro::platform::CurrentUrlDownloadLimits());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Always TRUE, whatever the URL, including null.
BOOL DeleteUrlCacheEntryW(LPCWSTR) { return TRUE; }

namespace lumiro::platform {

HRESULT DownloadUrlToFile(const std::wstring& url, const std::wstring& file_name, const UrlDownloadLimits& limits) {
    if (url.empty() || file_name.empty()) return E_INVALIDARG;
    try {
        const std::string wire_url = lumiro::platform::EncodeUrlForWire(url);
        if (!IsWebUrl(wire_url)) return INET_E_INVALID_URL;
        const std::string destination = lumiro::platform::MapPath(lumiro::platform::WideToUtf8(file_name));
        // An empty mapped path, or one ending in '/', names no file, so it is refused before
        // anything is created.
        if (destination.empty() || destination.back() == '/') return E_ACCESSDENIED;

        // The partial file sits beside the destination so that the final rename stays on one file system.
        std::string part = destination + PART_SUFFIX;
        // mkostemp creates the file exclusively with owner-only mode and rewrites the X's inside
        // `part` itself. That is why `part` can be passed to rename and unlink afterwards.
        const int fd = ::mkostemp(part.data(), O_CLOEXEC);
        if (fd < 0) return errno == ENOMEM ? E_OUTOFMEMORY : E_ACCESSDENIED;

        InitCurlOnce();
        BodySink sink;
        sink.fd = fd;
        sink.limit = limits.max_bytes;
        long status = 0;
        const CURLcode code = Transfer(wire_url, limits, &sink, &status);
        HRESULT result = ResultOfTransfer(code, status, sink);
        // The order is fsync, then close, then rename, so the destination only ever appears with
        // its data synced. close runs even after a failure so the descriptor is released, but a
        // close error only replaces S_OK, never an earlier error.
        if (result == S_OK && ::fsync(fd) != 0) result = E_ACCESSDENIED;
        if (::close(fd) != 0 && result == S_OK) result = E_ACCESSDENIED;
        if (result == S_OK && ::rename(part.c_str(), destination.c_str()) != 0) result = E_ACCESSDENIED;
        // After a successful rename, `part` no longer exists. Any failure removes the partial
        // file, so a failed download leaves nothing behind.
        if (result != S_OK) ::unlink(part.c_str());
        return result;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

int RemovePartialDownloads(const std::string& native_folder) {
    const int folder = ::open(native_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // O_NOFOLLOW and O_DIRECTORY make a symlink or a non-folder count as nothing to clear.
    if (folder < 0) return 0;
    DIR* listing = ::fdopendir(folder);
    if (listing == nullptr) {
        ::close(folder);
        return 0;
    }
    int removed = 0;
    const std::string_view mark = URL_DOWNLOAD_PART_MARK;
    for (const dirent* entry = ::readdir(listing); entry != nullptr; entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        const std::size_t at = name.rfind(mark);
        // rfind takes the last ".part". It must not start the name and must be followed by exactly
        // six characters. So "setup.exe.partA1b2C3" matches, while ".partA1b2C3" and
        // "setup.exe.part" are skipped.
        if (at == std::string_view::npos || at == 0 || name.size() - at - mark.size() != PART_RANDOM_CHARS) continue;
        struct stat st {};
        // Because the stat does not follow symlinks, only regular files are unlinked. Symlinks and
        // folders are left alone.
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlinkat(folder, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(listing);  // closes `folder` too
    return removed;
}

}  // namespace lumiro::platform
