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

// A stateful character set ends its output in the initial state: UTF-7 closes its base64 run, and
// ISO-2022-KR shifts back in. Without the final flush the last character would be lost.
TEST(TextTest, StatefulCharsetsAreFlushedAtTheEnd) {
    EXPECT_EQ(lumiro::platform::WideToCharset(L"\uD55C\uAE00", "UTF-7"), "+1VyuAA-");  // 한글
    EXPECT_EQ(lumiro::platform::WideToCharset(L"\uD55C\uAE00", "ISO-2022-KR"),
              "\x1B$)C\x0EGQ1[\x0F");
}

// Fixed fields are cut between characters of the code page, never inside one.
TEST(TextTest, PrefixesEndBetweenCharacters) {
    std::setlocale(LC_ALL, "C");  // the ANSI code page is UTF-8 here
    const std::string e_acute = "\xC3\xA9";
    const std::string hangul = "\xED\x95\x9C";
    const struct {
        std::string text;
        std::size_t max;
        std::size_t expected;
    } cases[] = {
        {"plain", 255, 5},
        {std::string(254, 'a') + e_acute, 255, 254},
        {std::string(253, 'a') + e_acute, 255, 255},
        {std::string(253, 'a') + hangul, 255, 253},
        {std::string(252, 'a') + hangul, 255, 255},
        {std::string(254, 'a') + "\xFF\xFF", 255, 255},  // stray bytes are characters of their own
        {hangul, 2, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lumiro::platform::AnsiPrefixLength(c.text, c.max), c.expected) << c.text.size() << " " << c.max;
    }
}

// Text from outside shown on one line: what could break the line or forge a field separator is
// a blank; everything around it, Korean included, stays as it was.
TEST(TextTest, ControlCharactersBecomeBlanks) {
    const struct {
        std::wstring text;
        std::wstring expected;
    } cases[] = {
        {L"a\nb\rc\td", L"a b c d"},
        {std::wstring(L"x\0y", 3), L"x y"},
        {L"\x1F\x20\x7E\x7F", L"  ~ "},
        {L"\x80\x9F\xA0", L"  \xA0"},
        {L"line\u2028para\u2029end", L"line para end"},
        {L"\uD55C\uAE00 box", L"\uD55C\uAE00 box"},
    };
    for (const auto& c : cases) EXPECT_EQ(lumiro::platform::ControlsAsBlanks(c.text), c.expected);
}

}  // namespace
