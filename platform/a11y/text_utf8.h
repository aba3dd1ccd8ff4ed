// Wide window text as the UTF-8 that ATK speaks, and character ranges of it by character offsets.
#pragma once

#include <string>

namespace lumiro::a11y::detail {

// A code point that UTF-8 cannot carry (a lone surrogate, past U+10FFFF) becomes U+FFFD.
std::string Utf8(const std::wstring& text);
// Characters [start, end) of the text, with end -1 meaning its end; the range is cut to the text,
// so offsets past the end give an empty string rather than a read past it.
std::string Utf8Range(const std::wstring& text, long start, long end);

}  // namespace lumiro::a11y::detail
