// Text conversions: UTF-8, the locale's "ANSI code page" and wide strings, as the Win32 calls do them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/core/types.h"

inline constexpr UINT CP_ACP = 0;
inline constexpr UINT CP_UTF8 = 65001;

// Windows semantics: a negative source length means "up to and including the NUL"; a zero output
// size asks for the size needed; the result counts output units (0 on failure). Unmappable
// characters become '?' in a narrow result and U+FFFD in a wide one.
int MultiByteToWideChar(UINT code_page, DWORD flags, LPCSTR src, int src_len, LPWSTR dst, int dst_len);
int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR src, int src_len, LPSTR dst, int dst_len,
                        LPCSTR default_char, BOOL* used_default);

namespace lumiro::platform {

// The character set that stands for the ANSI code page: the locale's, except that the plain
// C/POSIX locale (7-bit ASCII) is taken as UTF-8 so that Korean names survive.
std::string AnsiCharset();

// The text in any character set iconv knows; unmappable characters become '?'. Stateful sets end
// in their initial shift state.
std::string WideToCharset(const std::wstring& text, const char* charset);

// How many bytes of the ANSI-code-page text fit in max_bytes without cutting a character in two:
// the text's length when it fits, else the longest prefix that ends between characters.
std::size_t AnsiPrefixLength(std::string_view text, std::size_t max_bytes);

std::string WideToUtf8(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
std::wstring AnsiToWide(const std::string& text);

// Text from outside (a box's name, a printer's model) shown on one line: every control character
// (C0, DEL, C1) and the Unicode line and paragraph separators become blanks, so that a line feed
// a box sends can neither break a row in two nor be taken for the rows' own field separator.
bool IsControlCharacter(wchar_t c);
std::wstring ControlsAsBlanks(std::wstring text);

}  // namespace lumiro::platform
