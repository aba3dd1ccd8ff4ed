// Downloaded updates bound to what they are: the trusted key file, the signed statement that says
// what the file is (update_statement.h: program, version, kind, size, SHA-256, and an Ed25519
// signature by libsodium over those lines), and the file opened once and checked through that one
// descriptor against the statement, so that what is started or handed on afterwards
// (shell_execute.h, StartProgramDescriptor) is exactly what was checked.
//
// The key file is one line (a final "\n" or "\r\n" allowed): base64 (standard alphabet, with
// padding) of the 32-byte Ed25519 public key. A signature of the file's bytes alone, as updates were
// once signed, is no statement and is refused: it says nothing of the version it was made for.
// The key file is part of the installation, like a package keyring: it must be a regular file that
// no one but root or this user owns and that neither group nor others may write; a link is not
// followed. Every text is bounded (SIGNED_PROGRAM_TEXT_LIMIT) before it is decoded.
//
// Threads: every call may be made from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/os/update_statement.h"

namespace lumiro::platform {

// Longer key files and statements than this are refused unread: a key file is 45 bytes with its
// line break, a statement about 300.
inline constexpr std::size_t SIGNED_PROGRAM_TEXT_LIMIT = 1024;
// The largest program that is read into memory to be verified; the download bound is the same.
inline constexpr std::int64_t SIGNED_PROGRAM_SIZE_LIMIT = 256LL * 1024 * 1024;

// Why a program was not accepted, for tests and diagnostics (the person sees one failure state).
enum class SignatureVerdict {
    Verified,
    NoKey,           // the key file is missing, unreadable, not trusted as described above, or malformed
    BadStatement,    // the statement is not exactly the format of update_statement.h (or is too long)
    NotVerified,     // well-formed, but its signature is not one of its lines by this key
    OtherProgram,    // it speaks of another program
    OtherVersion,    // of another version than the one offered
    OtherKind,       // of another kind of file (a package where a program is expected, another architecture)
    NotAProgram,     // the file cannot be opened, is not a regular file of this user's that no one else
                     // may write, is empty or too large
    SizeDiffers,     // the file's size is not the statement's
    HashDiffers,     // the file's SHA-256 is not the statement's
};

// What the caller expects the statement to say; every field must match exactly.
struct ExpectedUpdate {
    std::string program;
    std::string version;       // as the version check offered it (UTF-8)
    UpdateKind kind = UpdateKind::Program;
    std::string architecture;  // for UpdateKind::DebianPackage
};

const char* SignatureVerdictName(SignatureVerdict verdict);

// The text with one final line break ("\n" or "\r\n") removed; any other text unchanged.
std::string WithoutFinalLineBreak(const std::string& text);

// Decodes a one-line base64 text of exactly `size` bytes into `out`. False for any other text.
bool DecodeBase64Line(const std::string& text, unsigned char* out, std::size_t size);

// The folder of the running program (from /proc/self/exe), without a trailing slash; "" when unknown.
std::string ProgramFolder();

// The 32-byte key of a key file as described above; false when it is missing, not trusted or malformed.
bool ReadTrustedKey(const std::string& key_file, unsigned char (&key)[32]);

// Opens `program` (not following a link) and checks it against the signed statement
// `statement_text` with the key in `key_file`: the signature, then that the statement says what
// `expected` says, then the file's size and SHA-256, read through the descriptor returned. On success
// a read-only descriptor (close-on-exec) of the verified file, with its owner's execute bit set for
// UpdateKind::Program; otherwise -1. *verdict (when given) says which step refused it.
int OpenVerifiedProgram(const std::string& program, const std::string& statement_text, const std::string& key_file,
                        const ExpectedUpdate& expected, SignatureVerdict* verdict);

}  // namespace lumiro::platform
