// Code-page conversions through iconv; the ANSI code page is the locale's character set.
#include "platform/os/text.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace lumiro::platform {
namespace {

std::string CharsetFor(UINT code_page) { return code_page == CP_UTF8 ? std::string("UTF-8") : AnsiCharset(); }

// Converts with iconv, replacing each input unit that cannot be converted by `replacement`
// (given in the target encoding) and skipping `skip` bytes of input.
std::string Convert(const char* to, const char* from, const char* in, size_t in_len, const std::string& replacement,
                    size_t skip) {
    std::string out;
    iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return out;
    char* src = const_cast<char*>(in);
    size_t left = in_len;
    char buffer[1024];
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        const size_t rc = ::iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (an incomplete sequence at the end): replace and step over it.
        out += replacement;
        const size_t step = skip < left ? skip : left;
        src += step;
        left -= step;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // A stateful character set (ISO-2022-KR, UTF-7) may still hold a shift state or pending bits:
    // the final call writes what returns the output to its initial state.
    for (;;) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        const size_t rc = ::iconv(cd, nullptr, nullptr, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc != static_cast<size_t>(-1) || errno != E2BIG) break;
    }
    ::iconv_close(cd);
    return out;
}

// True when the bytes end between two characters of the character set: the last sequence is
// complete. Bytes that are not a sequence at all count as characters of their own.
bool EndsOnCharacterBoundary(iconv_t cd, std::string_view bytes) {
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(bytes.data());
    size_t left = bytes.size();
    char buffer[256];
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        if (::iconv(cd, &src, &left, &dst, &room) != static_cast<size_t>(-1)) continue;
        if (errno == E2BIG) continue;
        if (errno == EINVAL) return false;  // an incomplete sequence at the end
        ++src;                              // EILSEQ: step over the stray byte
        --left;
        ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    return true;
}

std::wstring ToWide(UINT code_page, const char* src, size_t len) {
    const wchar_t replacement = 0xFFFD;
    const std::string bytes = Convert("WCHAR_T", CharsetFor(code_page).c_str(), src, len,
                                      std::string(reinterpret_cast<const char*>(&replacement), sizeof replacement), 1);
    return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

std::string ToNarrow(UINT code_page, const wchar_t* src, size_t len, const char* default_char) {
    return Convert(CharsetFor(code_page).c_str(), "WCHAR_T", reinterpret_cast<const char*>(src), len * sizeof(wchar_t),
                   default_char != nullptr ? std::string(default_char) : std::string("?"), sizeof(wchar_t));
}

}  // namespace

std::string AnsiCharset() {
    const char* codeset = ::nl_langinfo(CODESET);
    if (codeset == nullptr || *codeset == '\0' || std::strcmp(codeset, "ANSI_X3.4-1968") == 0 ||
        std::strcmp(codeset, "ASCII") == 0)
        return "UTF-8";
    return codeset;
}

std::string WideToCharset(const std::wstring& text, const char* charset) {
    return Convert(charset, "WCHAR_T", reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t), "?",
                   sizeof(wchar_t));
}

std::size_t AnsiPrefixLength(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text.size();
    iconv_t cd = ::iconv_open("WCHAR_T", AnsiCharset().c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return max_bytes;
    // No character set of a locale has sequences longer than this.
    constexpr std::size_t LONGEST_SEQUENCE = 6;
    std::size_t cut = max_bytes;
    for (std::size_t n = max_bytes; n + LONGEST_SEQUENCE > max_bytes && n > 0; --n) {
        if (EndsOnCharacterBoundary(cd, text.substr(0, n))) {
            cut = n;
            break;
        }
        if (n == 1) cut = 0;
    }
    ::iconv_close(cd);
    return cut;
}

std::string WideToUtf8(const std::wstring& text) { return ToNarrow(CP_UTF8, text.data(), text.size(), nullptr); }
std::wstring Utf8ToWide(const std::string& text) { return ToWide(CP_UTF8, text.data(), text.size()); }
std::string WideToAnsi(const std::wstring& text) { return ToNarrow(CP_ACP, text.data(), text.size(), nullptr); }
std::wstring AnsiToWide(const std::string& text) { return ToWide(CP_ACP, text.data(), text.size()); }

bool IsControlCharacter(wchar_t c) {
    const auto u = static_cast<std::uint32_t>(c);
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
}

std::wstring ControlsAsBlanks(std::wstring text) {
    for (wchar_t& c : text)
        if (IsControlCharacter(c)) c = L' ';
    return text;
}

}  // namespace lumiro::platform

int MultiByteToWideChar(UINT code_page, DWORD, LPCSTR src, int src_len, LPWSTR dst, int dst_len) {
    if (src == nullptr || dst_len < 0 || (dst_len > 0 && dst == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t len = src_len < 0 ? std::strlen(src) + 1 : static_cast<size_t>(src_len);
    const std::wstring wide = lumiro::platform::ToWide(code_page, src, len);
    if (dst_len == 0) return static_cast<int>(wide.size());
    if (wide.size() > static_cast<size_t>(dst_len)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, wide.data(), wide.size() * sizeof(wchar_t));
    return static_cast<int>(wide.size());
}

int WideCharToMultiByte(UINT code_page, DWORD, LPCWSTR src, int src_len, LPSTR dst, int dst_len, LPCSTR default_char,
                        BOOL* used_default) {
    if (src == nullptr || dst_len < 0 || (dst_len > 0 && dst == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const size_t len = src_len < 0 ? std::wcslen(src) + 1 : static_cast<size_t>(src_len);
    const std::string narrow = lumiro::platform::ToNarrow(code_page, src, len, default_char);
    if (used_default != nullptr) *used_default = FALSE;
    if (dst_len == 0) return static_cast<int>(narrow.size());
    if (narrow.size() > static_cast<size_t>(dst_len)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(dst, narrow.data(), narrow.size());
    return static_cast<int>(narrow.size());
}
