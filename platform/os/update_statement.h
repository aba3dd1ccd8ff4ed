// The signed statement that says what an update's file is: the program it is for, its version, what
// kind of file it is, its size and its SHA-256, with an Ed25519 signature over those lines. The
// reader is strict and bounded; every byte of it comes from the network.
//
// Format: ASCII lines, each ended by "\n" alone, in exactly this order, nothing left out or added:
//   lumiro-update-statement 1        the format and its revision
//   program NAME                     [a-z0-9.+-], 1..UPDATE_NAME_LIMIT bytes ("lumiro-wizard")
//   version TEXT                     the version text exactly as the version check offers it: 1..255
//                                    bytes, no control character (UTF-8 beyond ASCII is kept as it is)
//   kind program                     a program to run, or
//   kind deb ARCH                    a Debian package of NAME for the architecture ARCH ([a-z0-9-])
//   size N                           decimal, no leading zero, 1..SIGNED_PROGRAM_SIZE_LIMIT
//   sha256 HEX                       64 lower-case hexadecimal digits
//   signature BASE64                 standard base64 of the 64-byte Ed25519 signature of every byte
//                                    before this line; the last line's "\n" may be left out
// The whole text is at most SIGNED_PROGRAM_TEXT_LIMIT bytes. A blank, a CR, a second blank between
// a key and its value, an unknown key or kind: the statement is refused, not repaired.
//
// Threads: pure functions, callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumiro::platform {

inline constexpr char UPDATE_STATEMENT_HEADER[] = "lumiro-update-statement 1";
inline constexpr std::size_t UPDATE_NAME_LIMIT = 64;
inline constexpr std::size_t UPDATE_VERSION_LIMIT = 255;
inline constexpr std::size_t UPDATE_ARCHITECTURE_LIMIT = 32;
inline constexpr std::size_t SHA256_BYTES = 32;
inline constexpr std::size_t ED25519_SIGNATURE_BYTES = 64;

enum class UpdateKind {
    Program,        // a program to run
    DebianPackage,  // a Debian package of the named program for `architecture`
};

struct UpdateStatement {
    std::string program;
    std::string version;
    UpdateKind kind = UpdateKind::Program;
    std::string architecture;  // DebianPackage only; empty for a program
    std::int64_t size = 0;
    unsigned char sha256[SHA256_BYTES] = {};
};

struct SignedUpdateStatement {
    UpdateStatement statement;
    std::string signed_part;  // every byte before the signature line: what the signature covers
    unsigned char signature[ED25519_SIGNATURE_BYTES] = {};
};

// Reads a whole statement text. False for anything that is not exactly the format above; *out is
// then unspecified. The signature is not checked here (signed_program.h does that).
bool ParseUpdateStatement(std::string_view text, SignedUpdateStatement* out);

// The lines a statement is signed over (everything but the signature line), in the format above.
// Used by whoever signs; ParseUpdateStatement reads back what this writes.
std::string UpdateStatementLines(const UpdateStatement& statement);

}  // namespace lumiro::platform
