// The payload cipher: a keyed byte-stream cipher with a 10-byte lead-in, shared with the devices.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/types.h"

inline constexpr char CIPHER_KEY_MAIN[] = "!kavorpelmit!";
inline constexpr char CIPHER_KEY_LEAD[] = "mirandulet";
// Every enciphered payload starts with this many lead-in bytes, which depend on the keys alone.
inline constexpr std::size_t CIPHER_LEAD_LENGTH = 10;
inline constexpr int CIPHER_ENCIPHER = 1;  // any other direction deciphers
inline constexpr int CIPHER_DECIPHER = 0;
// Returned instead of a length when the output buffer cannot hold the result and its NUL.
inline constexpr int CIPHER_NO_ROOM = -1;

struct CipherState {
    BYTE box[256];        // substitution table; values may repeat; changed by every step
    BYTE pos;             // step counter, wraps at 256
    BYTE acc;             // running sum of the clear bytes
    std::int32_t direction;
};

// Fills box from the key's characters before its NUL (the key must not be empty); box[255] is never 0.
void InitBox(BYTE box[256], const char* key);
CipherState NewState(const char* key, std::int32_t direction);
// One byte in, one byte out. Both directions feed the clear byte back into the state, so the same
// starting state maps x to y when enciphering and y back to x when deciphering.
BYTE Step(CipherState& state, BYTE x);

// Buffer contract for Transform, Encipher and Decipher: out must hold out_capacity bytes, and the
// result needs its length plus one (a NUL always follows the output). Enciphering gives length + 10
// bytes; deciphering gives length - 10, or an empty text when length is below 10. When out_capacity
// is too small the call returns CIPHER_NO_ROOM and writes only an empty text (if out_capacity > 0).
// The states the two keys give are derived once per process (they are constants) and copied for
// each call, so every payload still starts from the same key-derived state; no state is kept
// between calls.
int Transform(const BYTE* text, BYTE* out, int direction, std::size_t length, std::size_t out_capacity);
int Encipher(const BYTE* text, std::size_t length, BYTE* out, std::size_t out_capacity);
int Decipher(const BYTE* data, std::size_t length, BYTE* out, std::size_t out_capacity);

// Conveniences over the same calls for code that holds its bytes in containers.
std::vector<BYTE> EncipherText(std::string_view text);
// The deciphered bytes (empty for fewer than 10 bytes); may contain NULs if the data does.
std::string DecipherBytes(std::span<const BYTE> data);
