// The payload cipher: key schedule, the stepping function and the two directions with their lead-in.
#include "link/cipher.h"

#include <climits>
#include <cstring>

void InitBox(BYTE box[256], const char* key) {
    const std::size_t length = std::strlen(key);
    const auto* k = reinterpret_cast<const unsigned char*>(key);
    for (unsigned j = 0; j < 256; ++j) box[j] = k[j % length];
    for (unsigned j = 0; j < 256; ++j) {
        const unsigned product = static_cast<unsigned>(k[(256 - j) % length]) * k[j % length] * j;
        box[j] = static_cast<BYTE>(box[j] ^ (product & 0xFF));
    }
    // Transform divides by box[255] (plus 0), so it must never be 0.
    if (box[255] == 0) box[255] = 1;
}

CipherState NewState(const char* key, std::int32_t direction) {
    CipherState state{};
    InitBox(state.box, key);
    state.pos = 0;
    BYTE acc = 0;
    for (BYTE value : state.box) acc = static_cast<BYTE>(acc ^ value);
    state.acc = acc;
    state.direction = direction;
    return state;
}

BYTE Step(CipherState& state, BYTE x) {
    BYTE* box = state.box;
    const BYTE b = box[state.pos];
    const BYTE y = static_cast<BYTE>(box[static_cast<BYTE>(state.pos + 123)] ^ box[b] ^ b ^ x ^ state.acc);
    const BYTE clear = state.direction == CIPHER_ENCIPHER ? x : y;
    state.acc = static_cast<BYTE>(state.acc + clear);
    const BYTE k = static_cast<BYTE>(255 - state.pos);
    const BYTE v = static_cast<BYTE>(box[box[k]] ^ box[k] ^ clear);
    box[k] = v;
    box[v] = static_cast<BYTE>(box[v] ^ state.acc);
    state.pos = static_cast<BYTE>(state.pos + 1);
    return y;
}

namespace {

// The main key's state after its extra mixing; both directions start from it.
CipherState MainState(int direction) {
    CipherState s = NewState(CIPHER_KEY_MAIN, direction);
    s.acc = static_cast<BYTE>(s.acc ^ 0x0A);
    for (unsigned j = 0; j < 256; ++j) {
        const unsigned divisor = static_cast<unsigned>(s.box[255 - j]) + j;  // j = 0: box[255], never 0
        s.box[j] = static_cast<BYTE>(s.box[j] ^ (10u % divisor));
    }
    return s;
}

void WriteEmpty(BYTE* out, std::size_t out_capacity) {
    if (out != nullptr && out_capacity > 0) out[0] = 0;
}

}  // namespace

int Transform(const BYTE* text, BYTE* out, int direction, std::size_t length, std::size_t out_capacity) {
    const bool encipher = direction == CIPHER_ENCIPHER;
    if (length > static_cast<std::size_t>(INT_MAX) - CIPHER_LEAD_LENGTH - 1 || (length > 0 && text == nullptr)) {
        WriteEmpty(out, out_capacity);
        return CIPHER_NO_ROOM;
    }
    // Fewer bytes than the lead-in carry no text.
    const std::size_t result =
        encipher ? length + CIPHER_LEAD_LENGTH : (length >= CIPHER_LEAD_LENGTH ? length - CIPHER_LEAD_LENGTH : 0);
    if (out == nullptr || out_capacity < result + 1) {
        WriteEmpty(out, out_capacity);
        return CIPHER_NO_ROOM;
    }
    if (!encipher && length < CIPHER_LEAD_LENGTH) {
        out[0] = 0;
        return 0;
    }

    CipherState s = MainState(direction);
    if (encipher) {
        CipherState lead = NewState(CIPHER_KEY_LEAD, CIPHER_ENCIPHER);
        for (std::size_t n = 0; n < CIPHER_LEAD_LENGTH; ++n)
            out[n] = Step(s, Step(lead, static_cast<BYTE>(CIPHER_KEY_LEAD[n % 10])));
        for (std::size_t j = 0; j < length; ++j) out[CIPHER_LEAD_LENGTH + j] = Step(s, text[j]);
    } else {
        // Running the lead-in through brings the state to where the sender's was after it.
        for (std::size_t j = 0; j < CIPHER_LEAD_LENGTH; ++j) Step(s, text[j]);
        for (std::size_t j = CIPHER_LEAD_LENGTH; j < length; ++j) out[j - CIPHER_LEAD_LENGTH] = Step(s, text[j]);
    }
    out[result] = 0;
    return static_cast<int>(result);
}

int Encipher(const BYTE* text, std::size_t length, BYTE* out, std::size_t out_capacity) {
    return Transform(text, out, CIPHER_ENCIPHER, length, out_capacity);
}

int Decipher(const BYTE* data, std::size_t length, BYTE* out, std::size_t out_capacity) {
    return Transform(data, out, CIPHER_DECIPHER, length, out_capacity);
}

std::vector<BYTE> EncipherText(std::string_view text) {
    std::vector<BYTE> out(text.size() + CIPHER_LEAD_LENGTH + 1);
    const int n = Encipher(reinterpret_cast<const BYTE*>(text.data()), text.size(), out.data(), out.size());
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

std::string DecipherBytes(std::span<const BYTE> data) {
    std::string out(data.size() + 1, '\0');
    const int n = Decipher(data.data(), data.size(), reinterpret_cast<BYTE*>(out.data()), out.size());
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}
