// Code-page conversions with Windows semantics: sizes, NUL handling, replacement of bad input.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "platform/os/text.h"

namespace {

TEST(TextTest, Utf8RoundTripsKorean) {
    const char* utf8 = "\xED\x94\x84\xEB\xA6\xB0\xED\x84\xB0";  // 프린터
    const int needed = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    ASSERT_EQ(needed, 4);  // three characters and the NUL
    wchar_t wide[8] = {};
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 8), 4);
    EXPECT_EQ(std::wstring(wide), L"프린터");
    char back[16] = {};
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, back, sizeof back, nullptr, nullptr), 10);
    EXPECT_STREQ(back, utf8);
}

TEST(TextTest, TooSmallBufferFailsWithoutWritingPastIt) {
    wchar_t wide[2] = {L'x', L'y'};
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, wide, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(TextTest, InvalidUtf8BecomesReplacementCharacters) {
    const char bad[] = {'a', '\xFF', 'b', '\xE2', '\x82'};
    const std::wstring wide = lumiro::platform::Utf8ToWide(std::string(bad, sizeof bad));
    EXPECT_EQ(wide, std::wstring(L"a\xFFFD" L"b\xFFFD\xFFFD"));
}

TEST(TextTest, AnsiCodePageIsUtf8InTheCLocale) {
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(lumiro::platform::AnsiCharset(), "UTF-8");
    EXPECT_EQ(lumiro::platform::WideToAnsi(L"가"), "\xEA\xB0\x80");
}

}  // namespace
