// update-server: Ed25519 signatures of the installers it serves, right or wrong on request.
#include "tools/updateserver/signing.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <vector>

namespace updateserver {
namespace {

// Length in bytes of the oversize statement, a run of 'A's.
constexpr std::size_t OVERSIZE_TEXT = 1024 * 1024;
// One byte less than an Ed25519 signature.
constexpr std::size_t SHORT_SIGNATURE = crypto_sign_BYTES - 1;
constexpr char PROGRAM_NAME[] = "lumiro-wizard";
constexpr char OTHER_PROGRAM_NAME[] = "lumiro-other";
constexpr char OLDER_VERSION[] = "1.03";
constexpr char INSTALLER_PREFIX[] = "lumiro_network_printer_setup_";
constexpr char INSTALLER_SUFFIX[] = ".exe";

std::string Base64(const unsigned char* bytes, std::size_t size) {
    // The encoded length includes the terminating NUL, so the returned string is read up to that
    // NUL.
    std::vector<char> text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    return text.data();
}

// Lower-case hex, two digits per byte with the high nibble first; for example 0x0a becomes "0a".
std::string Hex(const unsigned char* bytes, std::size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

// What a statement asserts. The program name and kind have defaults; ClaimsOf fills in the
// version, size and hash, and some signature modes then change a single field.
struct Claims {
    std::string program = PROGRAM_NAME;
    std::string version;
    std::string kind = "program";
    unsigned long long size = 0;
    std::string sha256;
};

// The hash is SHA-256 over the whole content, written as 64 hex characters.
Claims ClaimsOf(const std::string& content, const std::string& version) {
    Claims claims;
    claims.version = version;
    claims.size = content.size();
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(content.data()), content.size());
    claims.sha256 = Hex(digest, sizeof digest);
    return claims;
}

// A header line, then one "key value" line per claim, each ending in '\n'. The signature covers
// exactly this text.
std::string Lines(const Claims& claims) {
    return "lumiro-update-statement 1\nprogram " + claims.program + "\nversion " + claims.version + "\nkind " +
           claims.kind + "\nsize " + std::to_string(claims.size) + "\nsha256 " + claims.sha256 + "\n";
}

// The key pair is derived from the seed on every call, so the same seed always signs with the same
// key. The secret key is wiped before returning. seed must point to crypto_sign_SEEDBYTES bytes.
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

// An exact, case-sensitive lookup over every signature mode's name.
std::optional<SignatureMode> ParseSignatureMode(const std::string& name) {
    for (const SignatureMode mode :
         {SignatureMode::Good, SignatureMode::None, SignatureMode::OtherKey, SignatureMode::NotBase64,
          SignatureMode::Short, SignatureMode::Oversize, SignatureMode::FileOnly, SignatureMode::OtherProgram,
          SignatureMode::OlderVersion, SignatureMode::WrongSize, SignatureMode::WrongHash, SignatureMode::Package}) {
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
        case SignatureMode::FileOnly: return "file-only";
        case SignatureMode::OtherProgram: return "other-program";
        case SignatureMode::OlderVersion: return "older-version";
        case SignatureMode::WrongSize: return "wrong-size";
        case SignatureMode::WrongHash: return "wrong-hash";
        case SignatureMode::Package: return "package";
    }
    return "good";
}

bool ReadSigningSeed(const std::string& path, std::string* seed) {
    // libsodium must be initialised before it is used; if that fails, no seed is read.
    if (sodium_init() < 0) return false;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // Only the first line counts, and a trailing CR is dropped so a file with CRLF line ends also
    // works.
    if (!in || !std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    unsigned char bytes[crypto_sign_SEEDBYTES];
    std::size_t decoded = 0;
    // The text must decode to exactly crypto_sign_SEEDBYTES bytes. Too much output fails the
    // decode, and the count check rejects too little.
    if (sodium_base642bin(bytes, sizeof bytes, line.data(), line.size(), nullptr, &decoded, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        decoded != sizeof bytes)
        return false;
    seed->assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return true;
}

// Example: "lumiro_network_printer_setup_1.05.exe" gives "1.05". A name without the prefix or
// suffix, or with nothing between them, gives "".
std::string InstallerVersion(const std::string& installer_name) {
    const std::string prefix = INSTALLER_PREFIX;
    const std::string suffix = INSTALLER_SUFFIX;
    if (installer_name.size() <= prefix.size() + suffix.size() || installer_name.compare(0, prefix.size(), prefix) != 0 ||
        installer_name.compare(installer_name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return "";
    return installer_name.substr(prefix.size(), installer_name.size() - prefix.size() - suffix.size());
}

std::optional<std::string> SignatureText(const std::string& content, const std::string& version,
                                         const std::string& seed, SignatureMode mode) {
    // The seed's bytes are used as the raw signing seed, so seed must hold crypto_sign_SEEDBYTES
    // bytes as ReadSigningSeed produces.
    const auto* key = reinterpret_cast<const unsigned char*>(seed.data());
    Claims claims = ClaimsOf(content, version);
    switch (mode) {
        case SignatureMode::Good: break;
        case SignatureMode::None: return std::nullopt;
        case SignatureMode::OtherKey: {
            unsigned char other[crypto_sign_SEEDBYTES];
            // A fresh random seed for each request gives a well-formed signature that the
            // configured key does not verify.
            randombytes_buf(other, sizeof other);
            const std::string lines = Lines(claims);
            return lines + "signature " + SignWith(lines, other) + "\n";
        }
        // This text has no claim lines and no signature line.
        case SignatureMode::NotBase64: return std::string("this is not a statement!\n");
        case SignatureMode::Short: {
            const unsigned char zeros[SHORT_SIGNATURE] = {};
            // The claims are right, but the signature line decodes to one byte fewer than an
            // Ed25519 signature.
            return Lines(claims) + "signature " + Base64(zeros, sizeof zeros) + "\n";
        }
        case SignatureMode::Oversize: return std::string(OVERSIZE_TEXT, 'A');
        // Only the raw installer bytes are signed, and no claim lines are written.
        case SignatureMode::FileOnly: return SignWith(content, key) + "\n";
        // This and the modes below change one claim and then sign the changed lines with the right
        // key, so only the claim's value is wrong.
        case SignatureMode::OtherProgram: claims.program = OTHER_PROGRAM_NAME; break;
        case SignatureMode::OlderVersion: claims.version = OLDER_VERSION; break;
        case SignatureMode::WrongSize: ++claims.size; break;
        // The hash of the content with a space appended has the same form but does not match the
        // file.
        case SignatureMode::WrongHash: claims.sha256 = ClaimsOf(content + " ", version).sha256; break;
        case SignatureMode::Package: claims.kind = "deb amd64"; break;
    }
    const std::string lines = Lines(claims);
    return lines + "signature " + SignWith(lines, key) + "\n";
}

}  // namespace updateserver
