// The payload cipher: known values, round trips, the lead-in, short input and the buffer contract.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/cipher.h"
#include "link_test_support.h"

namespace {

using linktest::SameBytes;

const std::vector<BYTE> LEAD_IN = {0xF3, 0x99, 0x59, 0x43, 0x86, 0x6B, 0x45, 0x41, 0x8A, 0xDA};

TEST(CipherTest, KnownValues) {
    // Worked out independently from the algorithm; the devices decipher exactly these bytes.
    struct Case {
        const char* text;
        std::vector<BYTE> tail;  // after the lead-in
    } const cases[] = {
        {"", {}},
        {"CC01", {0x8E, 0xF5, 0x00, 0x3F}},
        {"mode=wizard&", {0xA0, 0xF3, 0x2E, 0xFD, 0x92, 0x4F, 0x94, 0x92, 0xD9, 0xCD, 0xE9, 0xAD}},
        {"cups_port=631", {0xAE, 0xE3, 0x3E, 0xE3, 0x8A, 0x90, 0x63, 0x43, 0xFD, 0xDC, 0xB6, 0x5F, 0xBB}},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> expected = LEAD_IN;
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_TRUE(SameBytes(expected, EncipherText(c.text))) << c.text;
    }
}

TEST(CipherTest, EncipherWritesLengthPlusTenAndANul) {
    BYTE out[32];
    std::memset(out, 0xEE, sizeof out);
    ASSERT_EQ(Encipher(reinterpret_cast<const BYTE*>("CC01"), 4, out, sizeof out), 14);
    EXPECT_EQ(out[14], 0);
    EXPECT_EQ(out[15], 0xEE);  // nothing written beyond the NUL

    BYTE clear[32];
    ASSERT_EQ(Decipher(out, 14, clear, sizeof clear), 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(clear), "CC01");
}

TEST(CipherTest, RoundTripsEveryByteValueAndLength) {
    std::vector<BYTE> text(1014);
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<BYTE>(i * 37 + 11);
    text[0] = 0;  // a text starting with 0 deciphers like any other; length comes from the caller
    for (std::size_t length : {std::size_t{0}, std::size_t{1}, std::size_t{255}, std::size_t{256},
                               std::size_t{257}, std::size_t{1014}}) {
        std::vector<BYTE> enciphered(length + 11);
        ASSERT_EQ(Encipher(text.data(), length, enciphered.data(), enciphered.size()), int(length + 10));
        EXPECT_TRUE(std::equal(LEAD_IN.begin(), LEAD_IN.end(), enciphered.begin()));
        const std::string back = DecipherBytes(std::span<const BYTE>(enciphered.data(), length + 10));
        ASSERT_EQ(back.size(), length);
        EXPECT_EQ(std::memcmp(back.data(), text.data(), length), 0) << length;
    }
}

TEST(CipherTest, StepIsItsOwnInverseFromTheSameState) {
    CipherState enc = NewState(CIPHER_KEY_MAIN, CIPHER_ENCIPHER);
    CipherState dec = NewState(CIPHER_KEY_MAIN, CIPHER_DECIPHER);
    for (int i = 0; i < 600; ++i) {
        const BYTE x = static_cast<BYTE>(i * 7);
        const BYTE y = Step(enc, x);
        EXPECT_EQ(Step(dec, y), x) << i;
    }
    EXPECT_EQ(std::memcmp(enc.box, dec.box, sizeof enc.box), 0);
    EXPECT_EQ(enc.acc, dec.acc);
    EXPECT_EQ(enc.pos, dec.pos);
}

TEST(CipherTest, InitBoxKeepsTheLastByteNonZero) {
    // Single-character keys cover all key bytes; the rule must hold whatever the key.
    for (int c = 1; c < 256; ++c) {
        const char key[2] = {static_cast<char>(c), 0};
        BYTE box[256];
        InitBox(box, key);
        EXPECT_NE(box[255], 0) << c;
    }
}

TEST(CipherTest, ShortInputDeciphersToEmptyText) {
    const BYTE data[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    for (std::size_t length = 0; length < 10; ++length) {
        BYTE out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(Decipher(data, length, out, sizeof out), 0) << length;
        EXPECT_EQ(out[0], 0);
    }
    BYTE out[2] = {0xEE, 0xEE};
    EXPECT_EQ(Decipher(LEAD_IN.data(), 10, out, sizeof out), 0);  // exactly the lead-in
    EXPECT_EQ(out[0], 0);
}

TEST(CipherTest, TooSmallOutputIsRefusedWithoutWritingPastIt) {
    struct Case {
        int direction;
        std::size_t length;
        std::size_t capacity;
        int expected;
    } const cases[] = {
        {CIPHER_ENCIPHER, 4, 15, 14},
        {CIPHER_ENCIPHER, 4, 14, CIPHER_NO_ROOM},  // no room for the NUL
        {CIPHER_ENCIPHER, 0, 10, CIPHER_NO_ROOM},
        {CIPHER_DECIPHER, 14, 5, 4},
        {CIPHER_DECIPHER, 14, 4, CIPHER_NO_ROOM},
        {CIPHER_DECIPHER, 5, 1, 0},
        {CIPHER_DECIPHER, 5, 0, CIPHER_NO_ROOM},
    };
    const std::vector<BYTE> input = EncipherText("CC01");
    for (const Case& c : cases) {
        std::vector<BYTE> out(c.capacity);  // exact size, so ASan sees any write past it
        EXPECT_EQ(Transform(input.data(), out.data(), c.direction, c.length, c.capacity), c.expected)
            << c.direction << " " << c.length << " " << c.capacity;
        if (c.expected == CIPHER_NO_ROOM && c.capacity > 0) {
            EXPECT_EQ(out[0], 0);
        }
    }
}

// A payload is deciphered from its own lead-in: one that differs from the usual lead-in (a damaged
// or forged frame) brings the state somewhere else, and the text comes out accordingly. Golden
// bytes, taken from the cipher before its keyed start was derived once.
TEST(CipherTest, AnUnusualLeadInIsStillRunThrough) {
    std::vector<BYTE> payload = EncipherText("cups_port=631&cups_name=P");
    payload[0] ^= 0xFF;
    payload[9] ^= 0x01;
    const std::vector<BYTE> expected = {0xFE, 0x3B, 0x05, 0xE0, 0x39, 0xA5, 0x7C, 0x7C, 0x11, 0x5C, 0x6A, 0x07, 0xF9,
                                        0xB6, 0x9A, 0x82, 0x9C, 0xA1, 0x55, 0xD2, 0x7E, 0xB0, 0x92, 0xC5, 0x46};
    BYTE out[64];
    ASSERT_EQ(Decipher(payload.data(), payload.size(), out, sizeof out), static_cast<int>(expected.size()));
    EXPECT_TRUE(linktest::SameBytes(expected, std::span<const BYTE>(out, expected.size())));
}

}  // namespace
