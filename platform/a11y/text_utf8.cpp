// UTF-8 from wide window text.
#include "platform/a11y/text_utf8.h"

#include <algorithm>
#include <type_traits>

namespace lumiro::a11y::detail {
namespace {

// Writes one code point as 1 to 4 UTF-8 bytes. Example: U+00E9 is below 0x800, giving
// 0xC0|(0xE9>>6)=0xC3, then 0x80|(0xE9&0x3F)=0xA9.
void Append(std::string* out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out->push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (c >> 6)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (c >> 12)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (c >> 18)));
        out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

}  // namespace

std::string Utf8(const std::wstring& text) { return Utf8Range(text, 0, -1); }

std::string Utf8Range(const std::wstring& text, long start, long end) {
    const long size = static_cast<long>(text.size());
    // Example: on a 5-unit text, (3, -1) reads units 3 and 4. A start at or past end leaves the
    // loop empty.
    if (end < 0 || end > size) end = size;
    start = std::clamp(start, 0L, size);
    std::string out;
    // Offsets count wchar_t units. The unsigned cast stops a unit from sign-extending into a value
    // past U+10FFFF.
    for (long i = start; i < end; ++i) Append(&out, static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(text[static_cast<size_t>(i)])));
    return out;
}

}  // namespace lumiro::a11y::detail
