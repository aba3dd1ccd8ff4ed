// update-server: the detached signatures it serves beside each installer ("NAME.sig"), made with the
// lab's signing key, and the ways it can serve a wrong one on request (--signature).
#pragma once

#include <optional>
#include <string>

namespace updateserver {

enum class SignatureMode {
    Good,       // base64 of the Ed25519 signature of the whole file by the signing key, and a line break
    None,       // no signature: "NAME.sig" is 404
    OtherKey,   // a well-formed signature by a key made afresh for it, not the signing key
    NotBase64,  // a line that is no base64 text
    Short,      // base64 of 63 bytes
    Oversize,   // far more text than any signature (1 MiB of base64 characters)
};

std::optional<SignatureMode> ParseSignatureMode(const std::string& name);
const char* SignatureModeName(SignatureMode mode);

// The signing key: the file holds base64 of the key's 32-byte seed on one line. False when it
// cannot be read or decoded.
bool ReadSigningSeed(const std::string& path, std::string* seed);

// The text of "NAME.sig" for the file content `content`; empty optional for SignatureMode::None.
std::optional<std::string> SignatureText(const std::string& content, const std::string& seed, SignatureMode mode);

}  // namespace updateserver
