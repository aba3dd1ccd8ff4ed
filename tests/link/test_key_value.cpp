// Key/value text: splitting, lookup rules and number reading.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <string_view>

#include "link/key_value.h"

namespace {

// Each case splits its text into a fresh PairList and looks up one key. On a miss the expected
// value is "", so FindValue has to empty its output and not leave whatever it held before. The
// "k=&k=2" case shows that only the first match counts, even when that match is empty.
TEST(KeyValueTest, Lookups) {
    struct Case {
        std::string_view text;
        const char* key;
        bool found;
        const char* value;
    } const cases[] = {
        {"a=1&b=2", "b", true, "2"},
        {"name=Office+Printer", "name", true, "Office Printer"},  // "+" reads as a space
        {"k=x=y", "k", true, "x=y"},                              // the key ends at the first "="
        {"k=%41", "k", true, "%41"},                              // no percent-decoding
        {"k=&k=2", "k", false, ""},                               // first match empty: absent
        {"k&k=2", "k", true, "2"},                                // a piece without "=" never matches
        {"Key=1", "key", false, ""},                              // case-sensitive
        {"ab=1", "a", false, ""},                                 // whole keys only
        {"a=1", "ab", false, ""},
        {"a=1&", "a", true, "1"},
        {"&&a=1", "a", true, "1"},
        {"=v", "", true, "v"},
        {"plain text", "plain", false, ""},                       // no "=" anywhere: no pairs
        {"", "a", false, ""},
        {std::string_view("a=1\0b=2", 7), "b", false, ""},                             // the text ends at its NUL
    };
    for (const Case& c : cases) {
        PairList pairs;
        SplitPairs(c.text, pairs);
        // Seeding the output with "stale" means a lookup that reports a miss without touching the
        // value fails every case whose expected value is "".
        std::string value = "stale";
        EXPECT_EQ(FindValue(pairs, c.key, value), c.found) << c.text << " / " << c.key;
        EXPECT_EQ(value, c.value) << c.text << " / " << c.key;
    }
}

// This builds 130 pairs, k1=v1 through k130=v130, and only the first MAX_PAIRS are kept. k128 must
// still be found while k129 and k130 must not, which ties the limit to the 128th pair.
TEST(KeyValueTest, AtMost128PairsAreTaken) {
    std::string text;
    // Each pair is followed by "&", so the text ends in an empty piece that the split must skip
    // without counting it.
    for (int i = 1; i <= 130; ++i) text += "k" + std::to_string(i) + "=v" + std::to_string(i) + "&";
    PairList pairs;
    EXPECT_EQ(SplitPairs(text, pairs), MAX_PAIRS);
    std::string value;
    EXPECT_TRUE(FindValue(pairs, "k128", value));
    EXPECT_EQ(value, "v128");
    EXPECT_FALSE(FindValue(pairs, "k129", value));
    EXPECT_FALSE(FindValue(pairs, "k130", value));

    // The same PairList is reused. Text with no "=" anywhere yields zero pairs, yet "a=1&b" counts
    // 2: a piece without "=" adds to the count even though it never matches a lookup.
    EXPECT_EQ(SplitPairs("no pairs here", pairs), 0);
    EXPECT_EQ(SplitPairs("a=1&b", pairs), 2);
}

// The expected values describe prefix reading. Leading spaces and a sign are accepted, and
// trailing characters are ignored, so "12abc" gives 12. Text without digits gives 0. Overflow
// clamps to INT_MAX or INT_MIN instead of wrapping. "0x10" stops at the "x" and gives 0.
TEST(KeyValueTest, ReadNumber) {
    struct Case {
        const char* text;
        std::int32_t value;
    } const cases[] = {
        {"631", 631},          {"-5", -5},           {"  42", 42},      {"+7", 7},
        {"12abc", 12},         {"abc", 0},           {"", 0},           {"-", 0},
        {"2147483647", INT_MAX}, {"2147483648", INT_MAX}, {"99999999999999999999", INT_MAX},
        {"-2147483648", INT_MIN}, {"-99999999999999999999", INT_MIN}, {"0x10", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ReadNumber(c.text), c.value) << c.text;
}

}  // namespace
