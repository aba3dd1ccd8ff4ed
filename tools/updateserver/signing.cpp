// update-server: Ed25519 signatures of the installers it serves, right or wrong on request.
#include "tools/updateserver/signing.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace updateserver {
namespace {

constexpr std::size_t OVERSIZE_TEXT = 1024 * 1024;
constexpr std::size_t SHORT_SIGNATURE = crypto_sign_BYTES - 1;

std::string Base64(const unsigned char* bytes, std::size_t size) {
    std::vector<char> text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    return text.data();
}

std::string SignWith(const std::string& content, const unsigned char* seed) {
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    crypto_sign_seed_keypair(public_key, secret_key, seed);
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                         secret_key);
    sodium_memzero(secret_key, sizeof secret_key);
    return Base64(signature, sizeof signature);
}

}  // namespace

std::optional<SignatureMode> ParseSignatureMode(const std::string& name) {
    for (const SignatureMode mode : {SignatureMode::Good, SignatureMode::None, SignatureMode::OtherKey,
                                     SignatureMode::NotBase64, SignatureMode::Short, SignatureMode::Oversize}) {
        if (name == SignatureModeName(mode)) return mode;
    }
    return std::nullopt;
}

const char* SignatureModeName(SignatureMode mode) {
    switch (mode) {
        case SignatureMode::Good: return "good";
        case SignatureMode::None: return "none";
        case SignatureMode::OtherKey: return "other-key";
        case SignatureMode::NotBase64: return "not-base64";
        case SignatureMode::Short: return "short";
        case SignatureMode::Oversize: return "oversize";
    }
    return "good";
}

bool ReadSigningSeed(const std::string& path, std::string* seed) {
    if (sodium_init() < 0) return false;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    unsigned char bytes[crypto_sign_SEEDBYTES];
    std::size_t decoded = 0;
    if (sodium_base642bin(bytes, sizeof bytes, line.data(), line.size(), nullptr, &decoded, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        decoded != sizeof bytes)
        return false;
    seed->assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return true;
}

std::optional<std::string> SignatureText(const std::string& content, const std::string& seed, SignatureMode mode) {
    switch (mode) {
        case SignatureMode::Good:
            return SignWith(content, reinterpret_cast<const unsigned char*>(seed.data())) + "\n";
        case SignatureMode::None: return std::nullopt;
        case SignatureMode::OtherKey: {
            unsigned char other[crypto_sign_SEEDBYTES];
            randombytes_buf(other, sizeof other);
            return SignWith(content, other) + "\n";
        }
        case SignatureMode::NotBase64: return std::string("this is not a signature!\n");
        case SignatureMode::Short: {
            const unsigned char zeros[SHORT_SIGNATURE] = {};
            return Base64(zeros, sizeof zeros) + "\n";
        }
        case SignatureMode::Oversize: return std::string(OVERSIZE_TEXT, 'A');
    }
    return std::nullopt;
}

}  // namespace updateserver
