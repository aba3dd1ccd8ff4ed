// Splitting key/value text into pairs, looking keys up and reading numbers.
#include "link/key_value.h"

#include <limits>

int SplitPairs(std::string_view text, PairList& pairs) {
    // The reset comes first, so a text with no pairs leaves an empty list rather than an earlier
    // call's pairs.
    pairs.count = 0;
    // The cut is at the first NUL: "a=1\0b=2" yields only a=1.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    // A text with "&"-separated words but no "=" anywhere yields no pairs at all.
    if (text.find('=') == std::string_view::npos) return 0;
    std::size_t start = 0;
    // Once 128 pieces are stored, the rest of the text is ignored.
    while (pairs.count < MAX_PAIRS) {
        const std::size_t end = text.find('&', start);
        // The last piece runs to the end of the text, so a trailing "&" adds one empty piece
        // without a value.
        const std::string_view piece = text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
        TextPair& pair = pairs.pairs[pairs.count++];
        const std::size_t equals = piece.find('=');
        pair.has_value = equals != std::string_view::npos;
        // For "k=a=b" the key is "k" and the value "a=b".
        pair.key = pair.has_value ? piece.substr(0, equals) : piece;
        pair.value = pair.has_value ? piece.substr(equals + 1) : std::string_view();
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return pairs.count;
}

bool FindValue(const PairList& pairs, std::string_view key, std::string& out) {
    out.clear();
    const int count = pairs.count < MAX_PAIRS ? pairs.count : MAX_PAIRS;
    for (int i = 0; i < count; ++i) {
        const TextPair& pair = pairs.pairs[i];
        if (!pair.has_value || pair.key != key) continue;
        // The first match decides, even when its value is empty.
        out.assign(pair.value);
        for (char& c : out) {
            if (c == '+') c = ' ';
        }
        // An empty first match ends the search with false, so a later pair with the same key is
        // never reached.
        return !out.empty();
    }
    return false;
}

std::int32_t ReadNumber(std::string_view text) {
    std::size_t i = 0;
    auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; };
    while (i < text.size() && is_space(text[i])) ++i;
    bool negative = false;
    // Only one sign is taken: "--5" reads as 0, since a digit must follow.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    constexpr std::int64_t limit = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is 2^31, so "-2147483648" comes out exact while larger positive values saturate
        // at INT32_MAX.
        if (value > limit) value = limit;  // saturate; keeps the sum from overflowing
    }
    if (negative) return static_cast<std::int32_t>(-value);
    return value >= limit ? std::numeric_limits<std::int32_t>::max() : static_cast<std::int32_t>(value);
}
