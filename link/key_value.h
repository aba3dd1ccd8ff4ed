// Key/value text of the link payloads: pairs "key=value" joined by "&", "+" read as a space.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int MAX_PAIRS = 128;

// One piece of the text between "&"s. A piece without "=" has no value and never matches a key.
struct TextPair {
    std::string_view key;    // up to the first "="
    std::string_view value;  // after the first "=" (may hold more "="), "+" not yet replaced
    bool has_value;
};

// The pairs of one text. They point into the text, which must outlive them.
struct PairList {
    int count = 0;
    TextPair pairs[MAX_PAIRS];
};

// Cuts the text (up to its first NUL, if any) at every "&", keeping at most 128 pieces; a text
// with no "=" anywhere has no pairs. Returns the number of pairs.
int SplitPairs(std::string_view text, PairList& pairs);

// The value of the first pair whose whole key matches (case-sensitive), with "+" read as a space.
// A matching pair with an empty value counts as absent: false and an empty out.
bool FindValue(const PairList& pairs, std::string_view key, std::string& out);

// Decimal number with an optional sign after leading white space; text that does not start with
// digits reads as 0; values beyond the int32 range saturate at its ends.
std::int32_t ReadNumber(std::string_view text);
