// Test helpers for the link protocol: answer frames built byte by byte, byte-exact comparison with dumps.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "link/cipher.h"
#include "link/frame.h"
#include "platform/core/types.h"

namespace linktest {

using Mac = std::array<BYTE, 6>;

inline constexpr Mac ADAPTER_MAC = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
inline constexpr Mac DEVICE_MAC = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
inline constexpr Mac BROADCAST = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The fields of a device's answer; written out by hand, not through the frame builder under test.
struct Answer {
    Mac dst = ADAPTER_MAC;
    Mac src = DEVICE_MAC;
    WORD ether_type = 0x887E;
    BYTE msg_type = 1;
    BYTE msg_subtype = 2;
    BYTE flags = 0x80;
    BYTE command = 0;
    DWORD sequence = 1;
    std::vector<BYTE> payload;
    std::optional<DWORD> fragment_length;  // the field as sent; the payload size unless given
};

inline void PutLe32(std::vector<BYTE>& out, DWORD v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(v >> (8 * i)));
}

inline std::vector<BYTE> Bytes(const Answer& a) {
    std::vector<BYTE> out(a.dst.begin(), a.dst.end());
    out.insert(out.end(), a.src.begin(), a.src.end());
    out.push_back(static_cast<BYTE>(a.ether_type >> 8));
    out.push_back(static_cast<BYTE>(a.ether_type & 0xFF));
    out.push_back(a.msg_type);
    out.push_back(a.msg_subtype);
    out.push_back(a.flags);
    out.push_back(a.command);
    PutLe32(out, static_cast<DWORD>(a.payload.size()));
    PutLe32(out, a.fragment_length.value_or(static_cast<DWORD>(a.payload.size())));
    PutLe32(out, a.sequence);
    out.insert(out.end(), a.payload.begin(), a.payload.end());
    return out;
}

// A discovery answer from `src` carrying the enciphered text.
inline Answer DiscoveryAnswer(std::string_view text, Mac src = DEVICE_MAC, BYTE flags = 0x80) {
    Answer a;
    a.src = src;
    a.flags = flags;
    a.payload = EncipherText(text);
    return a;
}

// Runs the answer tests on a whole captured frame; fails the test when it is not an answer.
inline AnswerFrame Accept(const std::vector<BYTE>& bytes, DWORD sequence = 1) {
    AnswerFrame frame{};
    EXPECT_EQ(CheckAnswer(bytes.data(), bytes.size(), bytes.size(), ADAPTER_MAC.data(), sequence, &frame),
              AnswerCheck::Answer);
    return frame;
}

inline std::string HexDump(std::span<const BYTE> bytes) {
    std::string out;
    char cell[32];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i % 16 == 0) {
            std::snprintf(cell, sizeof cell, "%s%04zx:", i == 0 ? "" : "\n", i);
            out += cell;
        }
        std::snprintf(cell, sizeof cell, " %02x", bytes[i]);
        out += cell;
    }
    return out;
}

// Byte-exact comparison: on mismatch, the first differing offset and both dumps.
inline ::testing::AssertionResult SameBytes(std::span<const BYTE> expected, std::span<const BYTE> actual) {
    std::size_t i = 0;
    while (i < expected.size() && i < actual.size() && expected[i] == actual[i]) ++i;
    if (i == expected.size() && i == actual.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "first difference at offset " << i << " (expected " << expected.size()
                                         << " bytes, got " << actual.size() << ")\nexpected:\n"
                                         << HexDump(expected) << "\nactual:\n"
                                         << HexDump(actual);
}

}  // namespace linktest
