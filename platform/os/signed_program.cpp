// Signed update statements checked against a file, through the descriptor that is later run.
#include "platform/os/signed_program.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <vector>

namespace lumiro::platform {
namespace {

// Decides whether a file is the update a signed statement describes, and hands back a descriptor
// to it. OpenVerifiedProgram reads the Ed25519 public key, parses the statement and verifies its
// detached signature over the signed part. It then compares the statement's program, version and
// kind with the caller's expectation. Finally it checks the file's ownership, size and SHA-256
// hash on the very descriptor it returns. Each failing step stops the sequence and sets its own
// verdict, and libsodium is initialised once through SodiumReady before the decoding and
// verification.
constexpr mode_t WRITABLE_BY_OTHERS = S_IWGRP | S_IWOTH;

// sodium_init returns 0 or 1 on success and -1 on failure; the outcome is computed once and shared
// by every thread.
bool SodiumReady() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = ::sodium_init() >= 0; });
    return ready;
}

// Owns one descriptor and closes it on destruction unless Release has handed it on; -1 means none.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }
    int Release() {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// At most `limit` bytes of a regular file; false for a larger one or on any error.
bool ReadSmallFile(int fd, std::size_t limit, std::string* text) {
    // One byte more than the limit is read, so a file exactly at the limit passes and a longer one
    // is caught: with limit 100, reading 101 bytes gives false.
    std::vector<char> buffer(limit + 1);
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > limit) return false;
    text->assign(buffer.data(), got);
    return true;
}

// The whole file, mapped read-only, hashed; false when it cannot be mapped.
bool HashContents(int fd, std::int64_t size, unsigned char (&digest)[crypto_hash_sha256_BYTES]) {
    // size must be above zero, as the caller ensures, since mmap refuses a zero length.
    void* data = ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (data == MAP_FAILED) return false;
    const bool good = ::crypto_hash_sha256(digest, static_cast<const unsigned char*>(data),
                                           static_cast<unsigned long long>(size)) == 0;
    ::munmap(data, static_cast<std::size_t>(size));
    return good;
}

// The statement's own claims against what the caller expects, in the order a reader would look.
SignatureVerdict CompareStatement(const UpdateStatement& statement, const ExpectedUpdate& expected) {
    // The architecture counts only for a Debian package.
    if (statement.program != expected.program) return SignatureVerdict::OtherProgram;
    if (statement.version != expected.version) return SignatureVerdict::OtherVersion;
    if (statement.kind != expected.kind ||
        (expected.kind == UpdateKind::DebianPackage && statement.architecture != expected.architecture))
        return SignatureVerdict::OtherKind;
    return SignatureVerdict::Verified;
}

}  // namespace

// The trusted key: a file of the installation that no one else could have put there.
bool ReadTrustedKey(const std::string& key_file, unsigned char (&key)[32]) {
    // 32 bytes is the size of a libsodium signing public key.
    static_assert(sizeof key == crypto_sign_PUBLICKEYBYTES);
    const Descriptor fd(::open(key_file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.Get() < 0) return false;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The key must belong to root or to this effective user, and no group or other user may write
    // it.
    if ((st.st_uid != 0 && st.st_uid != ::geteuid()) || (st.st_mode & WRITABLE_BY_OTHERS) != 0) return false;
    std::string text;
    return ReadSmallFile(fd.Get(), SIGNED_PROGRAM_TEXT_LIMIT, &text) && DecodeBase64Line(text, key, sizeof key);
}

const char* SignatureVerdictName(SignatureVerdict verdict) {
    switch (verdict) {
        case SignatureVerdict::Verified: return "verified";
        case SignatureVerdict::NoKey: return "no-key";
        case SignatureVerdict::BadStatement: return "bad-statement";
        case SignatureVerdict::NotVerified: return "not-verified";
        case SignatureVerdict::OtherProgram: return "other-program";
        case SignatureVerdict::OtherVersion: return "other-version";
        case SignatureVerdict::OtherKind: return "other-kind";
        case SignatureVerdict::NotAProgram: return "not-a-program";
        case SignatureVerdict::SizeDiffers: return "size-differs";
        case SignatureVerdict::HashDiffers: return "hash-differs";
    }
    // Reached only for a value outside the enumeration.
    return "?";
}

std::string WithoutFinalLineBreak(const std::string& text) {
    // Only one final line break is removed: "abc\n\n" keeps "abc\n", which the decoder then
    // refuses.
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) return text.substr(0, text.size() - 2);
    if (!text.empty() && text.back() == '\n') return text.substr(0, text.size() - 1);
    return text;
}

bool DecodeBase64Line(const std::string& text, unsigned char* out, std::size_t size) {
    if (text.size() > SIGNED_PROGRAM_TEXT_LIMIT || !SodiumReady()) return false;
    const std::string line = WithoutFinalLineBreak(text);
    std::size_t decoded = 0;
    const char* end = nullptr;
    // Base64 decodes to at most three quarters of its length, so line.size() + 1 bytes hold any
    // result.
    std::vector<unsigned char> buffer(line.size() + 1);
    // No characters are ignored: anything but the alphabet and its padding refuses the text.
    if (::sodium_base642bin(buffer.data(), buffer.size(), line.data(), line.size(), nullptr, &decoded, &end,
                            sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != line.data() + line.size() || decoded != size)
        return false;
    // Reached only when the whole line was consumed and decoded to exactly `size` bytes; a 32-byte
    // key is 44 characters with padding.
    std::copy(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size), out);
    return true;
}

std::string ProgramFolder() {
    char path[PATH_MAX];
    // readlink does not add a null; the returned length marks the end. "/opt/app/bin/run" gives
    // "/opt/app/bin", and "/run" gives "/".
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return "";
    std::string folder(path, static_cast<std::size_t>(length));
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return "";
    folder.resize(slash);
    return folder.empty() ? "/" : folder;
}

int OpenVerifiedProgram(const std::string& program, const std::string& statement_text, const std::string& key_file,
                        const ExpectedUpdate& expected, SignatureVerdict* verdict) {
    // A caller passing no verdict gets it written to a local instead.
    SignatureVerdict ignored = SignatureVerdict::NotAProgram;
    if (verdict == nullptr) verdict = &ignored;
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    // Key, statement and signature come first: no claim of the statement is compared before its
    // signed part verifies against the trusted key.
    if (!ReadTrustedKey(key_file, key)) {
        *verdict = SignatureVerdict::NoKey;
        return -1;
    }
    SignedUpdateStatement signed_statement;
    if (!SodiumReady() || !ParseUpdateStatement(statement_text, &signed_statement)) {
        *verdict = SignatureVerdict::BadStatement;
        return -1;
    }
    const std::string& lines = signed_statement.signed_part;
    if (::crypto_sign_verify_detached(signed_statement.signature, reinterpret_cast<const unsigned char*>(lines.data()),
                                      lines.size(), key) != 0) {
        *verdict = SignatureVerdict::NotVerified;
        return -1;
    }
    const UpdateStatement& statement = signed_statement.statement;
    if (*verdict = CompareStatement(statement, expected); *verdict != SignatureVerdict::Verified) return -1;
    *verdict = SignatureVerdict::NotAProgram;
    // O_NONBLOCK: opening a FIFO planted under the name must not hang the caller.
    Descriptor fd(::open(program.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    // From here on, a failure without a more specific verdict reports NotAProgram, set just above.
    if (fd.Get() < 0) return -1;
    struct stat st {};
    // A file with more than one hard link is refused.
    if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return -1;
    // Someone else could change what would run.
    if (st.st_uid != ::geteuid() || (st.st_mode & WRITABLE_BY_OTHERS) != 0) return -1;
    // Empty files and files above SIGNED_PROGRAM_SIZE_LIMIT are refused before mapping; the size
    // is compared next, so a file of the wrong size is never hashed.
    if (st.st_size <= 0 || st.st_size > SIGNED_PROGRAM_SIZE_LIMIT) return -1;
    if (st.st_size != statement.size) {
        *verdict = SignatureVerdict::SizeDiffers;
        return -1;
    }
    unsigned char digest[crypto_hash_sha256_BYTES];
    // The hash covers the mapped contents of this descriptor; sodium_memcmp takes the same time
    // wherever the bytes differ.
    if (!HashContents(fd.Get(), st.st_size, digest)) return -1;
    if (::sodium_memcmp(digest, statement.sha256, sizeof digest) != 0) {
        *verdict = SignatureVerdict::HashDiffers;
        return -1;
    }
    // Started through this descriptor, a program needs its owner's execute bit (a download is 0600).
    if (expected.kind == UpdateKind::Program && (st.st_mode & S_IXUSR) == 0 &&
        ::fchmod(fd.Get(), (st.st_mode & 07777) | S_IXUSR) != 0)
        return -1;
    *verdict = SignatureVerdict::Verified;
    // The caller now owns the descriptor and must close it; every other return leaves it closed by
    // Descriptor.
    return fd.Release();
}

}  // namespace lumiro::platform
