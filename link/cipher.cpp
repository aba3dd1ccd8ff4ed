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

// Everything that depends on the two keys alone, derived once: the key schedules cost hundreds of
// divisions, far more than the steps of a typical payload. The state after the lead-in is the same
// in both directions (each step feeds the clear byte back), so a payload that starts with the usual
// lead-in is deciphered from it directly.
struct KeyedStart {
    CipherState main;             // MainState, before the lead-in
    BYTE lead[CIPHER_LEAD_LENGTH];  // the lead-in every enciphered payload starts with
    CipherState after_lead;       // the main state once the lead-in has gone through it
};

const KeyedStart& Start() {
    static const KeyedStart start = [] {
        KeyedStart k{};
        k.main = MainState(CIPHER_ENCIPHER);
        CipherState s = k.main;
        CipherState lead = NewState(CIPHER_KEY_LEAD, CIPHER_ENCIPHER);
        for (std::size_t n = 0; n < CIPHER_LEAD_LENGTH; ++n)
            k.lead[n] = Step(s, Step(lead, static_cast<BYTE>(CIPHER_KEY_LEAD[n % 10])));
        k.after_lead = s;
        return k;
    }();
    return start;
}

// Step over a run of bytes, with the step counter and the sum kept in locals: box writes through a
// byte pointer could otherwise alias them and force a reload at every byte.
template <bool ENCIPHER>
void StepRun(CipherState& state, const BYTE* __restrict in, BYTE* __restrict out, std::size_t count) {
    BYTE box[256];
    std::memcpy(box, state.box, sizeof box);
    BYTE pos = state.pos;
    BYTE acc = state.acc;
    for (std::size_t i = 0; i < count; ++i) {
        const BYTE x = in[i];
        const BYTE b = box[pos];
        const BYTE y = static_cast<BYTE>(box[static_cast<BYTE>(pos + 123)] ^ box[b] ^ b ^ x ^ acc);
        const BYTE clear = ENCIPHER ? x : y;
        acc = static_cast<BYTE>(acc + clear);
        const BYTE k = static_cast<BYTE>(255 - pos);
        const BYTE v = static_cast<BYTE>(box[box[k]] ^ box[k] ^ clear);
        box[k] = v;
        box[v] = static_cast<BYTE>(box[v] ^ acc);
        pos = static_cast<BYTE>(pos + 1);
        if (out != nullptr) out[i] = y;
    }
    std::memcpy(state.box, box, sizeof box);
    state.pos = pos;
    state.acc = acc;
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

    const KeyedStart& start = Start();
    CipherState s;
    if (encipher) {
        std::memcpy(out, start.lead, CIPHER_LEAD_LENGTH);
        s = start.after_lead;
        s.direction = CIPHER_ENCIPHER;
        StepRun<true>(s, text, out + CIPHER_LEAD_LENGTH, length);
    } else {
        if (std::memcmp(text, start.lead, CIPHER_LEAD_LENGTH) == 0) {
            s = start.after_lead;
            s.direction = direction;
        } else {
            // Running an unusual lead-in through brings the state to where its sender's was after it.
            s = start.main;
            s.direction = direction;
            StepRun<false>(s, text, nullptr, CIPHER_LEAD_LENGTH);
        }
        StepRun<false>(s, text + CIPHER_LEAD_LENGTH, out, length - CIPHER_LEAD_LENGTH);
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
