// URLDownloadToFileW over libcurl, and the Internet cache call that goes with it.
//
// A download is one plain GET (http or https; redirects followed within those two, at most
// URL_DOWNLOAD_MAX_REDIRECTS). Only a 2xx answer whose body arrived whole counts: an HTTP error
// status, a connection that ends early, a body past the size bound, a transfer that stalls or one
// that outlasts the total time limit is a failure. The body is written to a temporary file beside the destination (owner-only, 0600) and
// renamed onto the destination only when it is complete, so the destination never holds half a
// file and a failure leaves nothing behind (a process that ends mid-download leaves its partial
// file, which RemovePartialDownloads clears at the next start). The destination's folder must exist, as on Windows.
// Characters a URL may not carry as they are (spaces, control characters, anything outside ASCII)
// are sent percent-encoded, as the system's own download stack does.
//
// There is no Internet cache here: nothing is kept besides the destination file, so
// DeleteUrlCacheEntryW has nothing to remove and succeeds.
//
// Threads: both calls may be made from any thread; a download blocks its caller until it is over.
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/types.h"
#include "platform/core/com.h"  // HRESULT codes, LPUNKNOWN (header only)

struct IBindStatusCallback;
using LPBINDSTATUSCALLBACK = IBindStatusCallback*;

inline constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005);
inline constexpr HRESULT INET_E_INVALID_URL = static_cast<HRESULT>(0x800C0002);
inline constexpr HRESULT INET_E_CANNOT_CONNECT = static_cast<HRESULT>(0x800C0004);
inline constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = static_cast<HRESULT>(0x800C0005);
inline constexpr HRESULT INET_E_DOWNLOAD_FAILURE = static_cast<HRESULT>(0x800C0008);

inline constexpr long URL_DOWNLOAD_MAX_REDIRECTS = 5;

// Downloads `url` into the file `file_name` (a Windows drive path is mapped under the state root).
// `caller` and `reserved` are accepted as Windows takes them; a progress callback is not supported
// and is never called. S_OK once the whole body is in place; otherwise E_INVALIDARG (no URL or
// file name), INET_E_INVALID_URL (not an http or https URL), INET_E_CANNOT_CONNECT (name not
// resolved, no connection), INET_E_RESOURCE_NOT_FOUND (an HTTP error status or a non-2xx answer),
// INET_E_DOWNLOAD_FAILURE (cut short, too large, stalled), E_ACCESSDENIED (the file cannot be
// written), E_OUTOFMEMORY.
HRESULT URLDownloadToFileW(LPUNKNOWN caller, LPCWSTR url, LPCWSTR file_name, DWORD reserved,
                           LPBINDSTATUSCALLBACK callback);

// Succeeds for any URL: there is no cache to clear.
BOOL DeleteUrlCacheEntryW(LPCWSTR url);

namespace lumiro::platform {

// The bounds of a download. Production code never changes them; tests shrink them.
struct UrlDownloadLimits {
    std::int64_t max_bytes = 256LL * 1024 * 1024;  // a body larger than this fails
    long connect_timeout_s = 30;
    long stall_timeout_s = 60;  // a transfer that moves no byte for this long fails
    // The whole download, connection included: a server that trickles a byte now and then is cut
    // off here (256 MiB at a slow 150 KiB/s still fits).
    long total_timeout_s = 30 * 60;
};

UrlDownloadLimits CurrentUrlDownloadLimits();
void SetUrlDownloadLimits(const UrlDownloadLimits& limits);
void ResetUrlDownloadLimits();

// URLDownloadToFileW with explicit bounds in place of the current ones (a small file such as a
// signature is fetched with a small size bound).
HRESULT DownloadUrlToFile(const std::wstring& url, const std::wstring& file_name, const UrlDownloadLimits& limits);

// The partial-file suffix: "<destination>.part" and six random characters.
inline constexpr char URL_DOWNLOAD_PART_MARK[] = ".part";

// Removes, from the folder `native_folder`, the partial files that downloads into it left behind
// when their process ended mid-transfer (regular files named "<something>.partXXXXXX"). Call it
// only while no download into that folder can run (at start-up, once the single-instance name is
// held). The number of files removed.
int RemovePartialDownloads(const std::string& native_folder);

// The URL as it goes on the wire: UTF-8, with spaces, control characters, bytes outside ASCII and
// the characters " < > \ ^ ` { | } percent-encoded; everything else (a '%' included) as it is.
std::string EncodeUrlForWire(const std::wstring& url);

}  // namespace lumiro::platform
