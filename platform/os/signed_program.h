// Detached Ed25519 signatures (libsodium) over a downloaded program: the trusted key file, the
// signature text, and a program file opened once and verified through that one descriptor, so that
// what is started afterwards (shell_execute.h, StartProgramDescriptor) is exactly what was checked.
//
// Formats (both are one line; a final line break, "\n" or "\r\n", is allowed and nothing else):
//   key file        base64 (standard alphabet, with padding) of the 32-byte Ed25519 public key
//   signature text  base64 of the 64-byte detached signature of the whole program file
// The key file is part of the installation, like a package keyring: it must be a regular file that
// no one but root or this user owns and that neither group nor others may write; a link is not
// followed. Every text is bounded (SIGNED_PROGRAM_TEXT_LIMIT) before it is decoded.
//
// Threads: every call may be made from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lumiro::platform {

// Longer key files and signature texts than this are refused unread: the real ones are 45 and 89
// bytes with their line break.
inline constexpr std::size_t SIGNED_PROGRAM_TEXT_LIMIT = 1024;
// The largest program that is read into memory to be verified; the download bound is the same.
inline constexpr std::int64_t SIGNED_PROGRAM_SIZE_LIMIT = 256LL * 1024 * 1024;

// Why a program was not accepted, for tests and diagnostics (the person sees one failure state).
enum class SignatureVerdict {
    Verified,
    NoKey,           // the key file is missing, unreadable, not trusted as described above, or malformed
    BadSignatureText,// the signature text is not base64 of exactly 64 bytes (or is too long)
    NotVerified,     // well-formed, but not a signature of this file by this key
    NotAProgram,     // the file cannot be opened, is not a regular file of this user's that no one else
                     // may write, is empty or too large
};

const char* SignatureVerdictName(SignatureVerdict verdict);

// The text with one final line break ("\n" or "\r\n") removed; any other text unchanged.
std::string WithoutFinalLineBreak(const std::string& text);

// Decodes a one-line base64 text of exactly `size` bytes into `out`. False for any other text.
bool DecodeBase64Line(const std::string& text, unsigned char* out, std::size_t size);

// The folder of the running program (from /proc/self/exe), without a trailing slash; "" when unknown.
std::string ProgramFolder();

// Opens `program` (not following a link) and checks it against `signature_text` with the key in
// `key_file`. On success a read-only descriptor (close-on-exec) of the verified file, with its
// owner's execute bit set; otherwise -1. *verdict (when given) says which step refused it.
int OpenVerifiedProgram(const std::string& program, const std::string& signature_text, const std::string& key_file,
                        SignatureVerdict* verdict);

}  // namespace lumiro::platform
