// update-server: the signed statements it serves beside each installer ("NAME.sig"), made with the
// lab's signing key, and the ways it can serve a wrong one on request (--signature).
//
// A statement (platform/os/update_statement.h has the reader) is written here as the maker's signing
// tool would write it, line by line:
//   lumiro-update-statement 1 / program lumiro-wizard / version V / kind program / size N /
//   sha256 HEX / signature BASE64 (Ed25519 over the lines before it)
// where V is the version in the installer's name "lumiro_network_printer_setup_V.exe".
#pragma once

#include <optional>
#include <string>

namespace updateserver {

enum class SignatureMode {
    Good,          // the statement of the file as it is, signed by the signing key
    None,          // no statement: "NAME.sig" is 404
    OtherKey,      // a good statement signed by a key made afresh for it, not the signing key
    NotBase64,     // a line that is no statement
    Short,         // a statement whose signature is base64 of 63 bytes
    Oversize,      // far more text than any statement (1 MiB of base64 characters)
    FileOnly,      // the file's bytes signed alone, no statement (what any file ever signed had)
    OtherProgram,  // a signed statement for the program "lumiro-other"
    OlderVersion,  // a signed statement for version 1.03 (an older installer served as a newer one)
    WrongSize,     // a signed statement whose size is one byte more than the file's
    WrongHash,     // a signed statement whose SHA-256 is another file's
    Package,       // a signed statement that the file is a Debian package for amd64
};

std::optional<SignatureMode> ParseSignatureMode(const std::string& name);
const char* SignatureModeName(SignatureMode mode);

// The signing key: the file holds base64 of the key's 32-byte seed on one line. False when it
// cannot be read or decoded.
bool ReadSigningSeed(const std::string& path, std::string* seed);

// The version in an installer's name "lumiro_network_printer_setup_V.exe"; empty for another name.
std::string InstallerVersion(const std::string& installer_name);

// The text of "NAME.sig" for the file content `content` of `version`; empty optional for
// SignatureMode::None.
std::optional<std::string> SignatureText(const std::string& content, const std::string& version,
                                         const std::string& seed, SignatureMode mode);

}  // namespace updateserver
