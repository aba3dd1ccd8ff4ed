// Signed programs: the key file and the signed statement as hostile input (every malformed, short,
// long or foreign one refused, and one that speaks of another program, version, kind, size or hash),
// a program file that someone else could change refused, and the verified descriptor is what runs —
// with a clean environment, and a failure to start reported.
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/shell_execute.h"
#include "platform/os/signed_program.h"
#include "tests/testkit/files.h"

namespace {

using testkit::ReadAll;

namespace fs = std::filesystem;
using lumiro::platform::ExpectedUpdate;
using lumiro::platform::SignatureVerdict;
using lumiro::platform::UpdateKind;
using lumiro::platform::UpdateStatement;
using namespace std::chrono_literals;

// Encodes bytes as padded standard base64 with libsodium; the length from
// sodium_base64_encoded_len counts the terminating NUL, so returning text.data() stops there.
// Example: the 32 key bytes give 44 characters, a 64-byte signature gives 88.
std::string Base64(const unsigned char* bytes, std::size_t size) {
    std::vector<char> text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    return text.data();
}

// Polls every 20 ms for at most 250 tries, about five seconds, then checks once more so a file
// that appears during the last sleep still counts; existence is enough because the marker scripts
// write to a .tmp name and rename it.
bool WaitForFile(const fs::path& path) {
    for (int i = 0; i < 250 && !fs::exists(path); ++i) std::this_thread::sleep_for(20ms);
    return fs::exists(path);
}

// What the tests expect by default: this program's installer of 1.05.
ExpectedUpdate Expected() {
    // Architecture is left at its default here; the package test sets kind and architecture on its
    // own copy.
    ExpectedUpdate expected;
    expected.program = "lumiro-wizard";
    expected.version = "1.05";
    expected.kind = UpdateKind::Program;
    return expected;
}

// The true claims about `content` as a program of version 1.05.
UpdateStatement ClaimsOf(const std::string& content) {
    UpdateStatement claims;
    claims.program = "lumiro-wizard";
    claims.version = "1.05";
    claims.size = static_cast<std::int64_t>(content.size());
    // crypto_hash_sha256 writes 32 bytes into claims.sha256; the HashDiffers case flips a bit in
    // the last of them, index 31.
    crypto_hash_sha256(claims.sha256, reinterpret_cast<const unsigned char*>(content.data()), content.size());
    return claims;
}

// Each instance makes its own Ed25519 pair with crypto_sign_keypair, so the fixture's key and a
// local `other` are unrelated and one's signature never checks against the other's public key.
struct KeyPair {
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    KeyPair() { crypto_sign_keypair(public_key, secret_key); }
    // A detached 64-byte signature over exactly `bytes`, returned as base64 without a line break.
    std::string Signature(const std::string& bytes) const {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             secret_key);
        return Base64(signature, sizeof signature);
    }
    // The signed statement of `claims`, as the maker publishes it.
    std::string Statement(const UpdateStatement& claims) const {
        // The signature covers the claim lines exactly as UpdateStatementLines renders them and is
        // appended as a last "signature" line; a signature over anything else, such as the file's
        // own bytes, cannot match these lines.
        const std::string lines = lumiro::platform::UpdateStatementLines(claims);
        return lines + "signature " + Signature(lines) + "\n";
    }
    // The true signed statement of `content` as this program's 1.05.
    std::string Sign(const std::string& content) const { return Statement(ClaimsOf(content)); }
};

// Fixes the expectation to Expected(), so most cases vary only the statement and the key file; the
// package test calls the library form with its own expectation.
int OpenVerifiedProgram(const std::string& program, const std::string& statement, const std::string& key_file,
                        SignatureVerdict* verdict) {
    return lumiro::platform::OpenVerifiedProgram(program, statement, key_file, Expected(), verdict);
}

class SignedProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        // sodium_init returns 0 on first success and 1 when already set up, so both pass; a
        // negative value means libsodium cannot be used.
        ASSERT_GE(sodium_init(), 0);
        // mkdtemp rewrites the six X's in place, so the pattern must be a writable array; m_dir
        // then takes the created folder's name.
        char pattern[] = "/tmp/lumiro-signed-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        m_dir = pattern;
        // The default key file: the fixture's public key in base64 with one line break at 0644,
        // the form the key file test lists as the build's.
        WriteKey(Base64(m_key.public_key, sizeof m_key.public_key) + "\n");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Removing first means a link left at the path is not written through and a read-only file
    // such as a 0444 case can be replaced; the mode is set after writing because the stream
    // creates the file with the umask's mode.
    void WriteKey(const std::string& text, fs::perms perms = fs::perms(0644)) const {
        fs::remove(KeyFile());
        std::ofstream(KeyFile(), std::ios::binary) << text;
        fs::permissions(KeyFile(), perms);
    }
    fs::path KeyFile() const { return m_dir / "update-signing.pub"; }
    fs::path Program() const { return m_dir / "installer.exe"; }
    // Same remove-then-write order as WriteKey; 0600 by default, as a download leaves a file.
    void WriteProgram(const std::string& content, fs::perms perms = fs::perms(0600)) const {
        fs::remove(Program());
        std::ofstream(Program(), std::ios::binary) << content;
        fs::permissions(Program(), perms);
    }
    std::string Marker() const { return (m_dir / "marker").string(); }
    // The script writes its environment to a .tmp name and renames it, so the marker only ever
    // appears complete.
    std::string MarkerScript() const {
        return "#!/bin/sh\nenv > " + Marker() + ".tmp\nmv " + Marker() + ".tmp " + Marker() + "\n";
    }
    // The verdict of checking the program against `signature` by the key file; the descriptor closed.
    SignatureVerdict Check(const std::string& signature) const {
        SignatureVerdict verdict = SignatureVerdict::Verified;
        const int fd = OpenVerifiedProgram(Program().string(), signature, KeyFile().string(), &verdict);
        // A descriptor must come back exactly when the verdict is Verified; either without the
        // other fails the current case.
        EXPECT_EQ(fd >= 0, verdict == SignatureVerdict::Verified);
        // The descriptor belongs to the caller; Check wants only the verdict.
        if (fd >= 0) ::close(fd);
        return verdict;
    }

    fs::path m_dir;
    KeyPair m_key;
};

TEST_F(SignedProgramTest, OnlyAStatementOfThisVeryFileByTheTrustedKeyVerifies) {
    const std::string content = MarkerScript();
    WriteProgram(content);
    const KeyPair other;
    const std::string good = m_key.Sign(content);
    const std::string lines = lumiro::platform::UpdateStatementLines(ClaimsOf(content));
    // A statement whose lines were changed after signing: the version raised by hand.
    std::string raised = good;
    // "version 1.05" is 12 characters, so the new version keeps the length while the unchanged
    // signature line no longer matches the lines.
    raised.replace(raised.find("version 1.05"), 12, "version 1.07");
    // A signature of the right length that decodes fine, so the statement parses and must fail on
    // the signature itself as NotVerified.
    unsigned char zeros[crypto_sign_BYTES] = {};
    const struct Case {
        const char* name;
        std::string statement;
        SignatureVerdict verdict;
    } cases[] = {
        {"good", good, SignatureVerdict::Verified},
        {"good, without the last line break", good.substr(0, good.size() - 1), SignatureVerdict::Verified},
        {"another key's", other.Sign(content), SignatureVerdict::NotVerified},
        {"changed after signing", raised, SignatureVerdict::NotVerified},
        {"64 zero bytes of signature", lines + "signature " + Base64(zeros, sizeof zeros) + "\n",
         SignatureVerdict::NotVerified},
        {"the file's bytes signed alone", m_key.Signature(content) + "\n", SignatureVerdict::BadStatement},
        {"the file's bytes signed alone, in a statement's place", lines + "signature " + m_key.Signature(content),
         SignatureVerdict::NotVerified},
        {"CR LF line ends", [&] {
             std::string crlf;
             // Every LF turns into CR LF, the signature line's included; such a statement is
             // refused as BadStatement rather than read with the CRs dropped.
             for (const char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             return crlf;
         }(), SignatureVerdict::BadStatement},
        {"two line breaks at the end", good + "\n", SignatureVerdict::BadStatement},
        {"no signature line", lines, SignatureVerdict::BadStatement},
        {"empty", "", SignatureVerdict::BadStatement},
        {"a megabyte", std::string(1 << 20, 'A'), SignatureVerdict::BadStatement},
        {"for another program", m_key.Statement([&] {
             // Each lambda starts from the true claims and changes one field, so each case reaches
             // exactly one verdict.
             UpdateStatement claims = ClaimsOf(content);
             claims.program = "lumiro-other";
             return claims;
         }()), SignatureVerdict::OtherProgram},
        {"for an older version", m_key.Statement([&] {
             UpdateStatement claims = ClaimsOf(content);
             claims.version = "1.03";
             return claims;
         }()), SignatureVerdict::OtherVersion},
        {"for the version with a blank after it", m_key.Statement([&] {
             UpdateStatement claims = ClaimsOf(content);
             // Versions compare exactly: a trailing blank is OtherVersion, not trimmed away.
             claims.version = "1.05 ";
             return claims;
         }()), SignatureVerdict::OtherVersion},
        {"of a Debian package", m_key.Statement([&] {
             UpdateStatement claims = ClaimsOf(content);
             claims.kind = UpdateKind::DebianPackage;
             // Expected() asks for a Program, so even a package statement with an architecture is
             // OtherKind.
             claims.architecture = "amd64";
             return claims;
         }()), SignatureVerdict::OtherKind},
        {"with another size", m_key.Statement([&] {
             UpdateStatement claims = ClaimsOf(content);
             // One byte more than the file holds gives SizeDiffers while the hash still matches.
             ++claims.size;
             return claims;
         }()), SignatureVerdict::SizeDiffers},
        {"with another SHA-256", m_key.Statement([&] {
             UpdateStatement claims = ClaimsOf(content);
             claims.sha256[31] ^= 1;
             return claims;
         }()), SignatureVerdict::HashDiffers},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Verdicts compare by name so that a failing case prints readable names.
        EXPECT_EQ(lumiro::platform::SignatureVerdictName(c.verdict), lumiro::platform::SignatureVerdictName(Check(c.statement)));
    }
}

// A package is checked the same way, for its architecture; it is not made executable.
TEST_F(SignedProgramTest, APackageStatementVerifiesOnlyForItsArchitecture) {
    // "!<arch>\n" is the ar archive header a Debian package begins with; here it only has to match
    // its own claims.
    const std::string content = "!<arch>\n";
    WriteProgram(content);
    UpdateStatement claims = ClaimsOf(content);
    claims.kind = UpdateKind::DebianPackage;
    claims.architecture = "amd64";
    ExpectedUpdate expected = Expected();
    expected.kind = UpdateKind::DebianPackage;
    // The same signed statement is checked twice and only expected.architecture changes; a
    // statement for another architecture is reported as OtherKind.
    for (const auto& [architecture, verdict] : {std::pair{"amd64", SignatureVerdict::Verified},
                                                std::pair{"arm64", SignatureVerdict::OtherKind}}) {
        SCOPED_TRACE(architecture);
        expected.architecture = architecture;
        // Seeded with a verdict neither case expects, so each pass has to write its own.
        SignatureVerdict seen = SignatureVerdict::NotAProgram;
        const int fd = lumiro::platform::OpenVerifiedProgram(Program().string(), m_key.Statement(claims),
                                                             KeyFile().string(), expected, &seen);
        EXPECT_EQ(lumiro::platform::SignatureVerdictName(verdict), lumiro::platform::SignatureVerdictName(seen));
        if (fd >= 0) ::close(fd);
    }
    // Masked with perms::all to compare just the mode bits: checking a package adds no execute bit
    // and leaves it 0600.
    EXPECT_EQ(fs::perms(0600), fs::status(Program()).permissions() & fs::perms::all);
}

TEST_F(SignedProgramTest, TheKeyFileMustBeOneLineOfBase64OfAKeyThatNoOneElseCouldHaveWritten) {
    const std::string content = MarkerScript();
    WriteProgram(content);
    const std::string key = Base64(m_key.public_key, sizeof m_key.public_key);
    const struct Case {
        const char* name;
        std::string text;
        fs::perms perms;
        SignatureVerdict verdict;
    } cases[] = {
        {"as the build puts it", key + "\n", fs::perms(0644), SignatureVerdict::Verified},
        {"without a line break", key, fs::perms(0444), SignatureVerdict::Verified},
        {"writable by the group", key + "\n", fs::perms(0664), SignatureVerdict::NoKey},
        {"writable by everyone", key + "\n", fs::perms(0646), SignatureVerdict::NoKey},
        {"31 bytes", Base64(m_key.public_key, 31) + "\n", fs::perms(0644), SignatureVerdict::NoKey},
        {"not base64", "-----BEGIN PUBLIC KEY-----\n", fs::perms(0644), SignatureVerdict::NoKey},
        {"empty", "", fs::perms(0644), SignatureVerdict::NoKey},
        {"a long file", std::string(1 << 16, 'A'), fs::perms(0644), SignatureVerdict::NoKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the key file with its text and mode before checking the same good
        // statement, so only the key file decides the verdict.
        WriteKey(c.text, c.perms);
        EXPECT_EQ(lumiro::platform::SignatureVerdictName(c.verdict),
                  lumiro::platform::SignatureVerdictName(Check(m_key.Sign(content))));
    }
    // A missing key file gives NoKey as well.
    fs::remove(KeyFile());
    EXPECT_EQ(SignatureVerdict::NoKey, Check(m_key.Sign(content))) << "missing";
    // A link where the key file should be is not followed.
    WriteKey(key + "\n");
    // The real key moves aside and a link takes its place: refused as NoKey though the link's
    // target holds a valid key.
    fs::rename(KeyFile(), m_dir / "real.pub");
    fs::create_symlink(m_dir / "real.pub", KeyFile());
    EXPECT_EQ(SignatureVerdict::NoKey, Check(m_key.Sign(content))) << "link";
}

TEST_F(SignedProgramTest, AProgramFileThatSomeoneElseCouldChangeIsNotAccepted) {
    const std::string content = MarkerScript();
    const struct Case {
        const char* name;
        fs::perms perms;
        SignatureVerdict verdict;
    } cases[] = {
        {"owner only", fs::perms(0600), SignatureVerdict::Verified},
        {"readable by all", fs::perms(0644), SignatureVerdict::Verified},
        {"writable by the group", fs::perms(0660), SignatureVerdict::NotAProgram},
        {"writable by everyone", fs::perms(0606), SignatureVerdict::NotAProgram},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read access for group and others is accepted; only a write bit for someone other than
        // the owner gives NotAProgram.
        WriteProgram(content, c.perms);
        EXPECT_EQ(c.verdict, Check(m_key.Sign(content)));
    }
    WriteProgram("", fs::perms(0600));
    // The empty file is reported as NotAProgram, not as SizeDiffers against the statement of the
    // other content.
    EXPECT_EQ(SignatureVerdict::NotAProgram, Check(m_key.Sign(content))) << "empty";
    WriteProgram(content);
    fs::rename(Program(), m_dir / "real.exe");
    fs::create_symlink(m_dir / "real.exe", Program());
    // A link at the program's path is refused even though its target matches the statement.
    EXPECT_EQ(SignatureVerdict::NotAProgram, Check(m_key.Sign(content))) << "link";
}

TEST_F(SignedProgramTest, TheVerifiedDescriptorRunsEvenWhenTheNameNowHoldsAnotherFile) {
    const std::string content = MarkerScript();
    WriteProgram(content);
    // The verdict pointer may be null when only the descriptor is wanted.
    const int fd = OpenVerifiedProgram(Program().string(), m_key.Sign(content), KeyFile().string(), nullptr);
    ASSERT_GE(fd, 0);
    // Swapped under the same name after the check: the swap never runs.
    const fs::path swapped = m_dir / "swapped";
    std::ofstream(swapped) << "#!/bin/sh\ntouch " << (m_dir / "swapped-ran").string() << "\n";
    fs::permissions(swapped, fs::perms(0700));
    // rename swaps the directory entry, but fd still refers to the verified file, and that file's
    // bytes are what start.
    fs::rename(swapped, Program());
    // 0 means started; the path is passed along with the descriptor, yet the swapped file under
    // that name must not run.
    EXPECT_EQ(0, lumiro::platform::StartProgramDescriptor(fd, Program().string(), nullptr, ""));
    ::close(fd);
    EXPECT_TRUE(WaitForFile(Marker()));
    // Checked after the marker appears, which is only written by the verified script.
    EXPECT_FALSE(fs::exists(m_dir / "swapped-ran"));
}

TEST_F(SignedProgramTest, TheProgramGetsACleanEnvironmentNotTheCallers) {
    ::setenv("LUMIRO_SECRET_OF_THE_CALLER", "x", 1);
    ::setenv("LD_PRELOAD", "/nonexistent/evil.so", 1);
    ::setenv("PATH", (m_dir.string() + ":/usr/bin:/bin").c_str(), 1);
    ::setenv("LANG", "ko_KR.UTF-8", 1);
    ::setenv("DISPLAY", ":77", 1);
    const std::string content = MarkerScript();
    WriteProgram(content);
    const int fd = OpenVerifiedProgram(Program().string(), m_key.Sign(content), KeyFile().string(), nullptr);
    ASSERT_GE(fd, 0);
    // Started while the caller's own variables are still set, so the test shows they are not
    // passed on.
    const INT_PTR started = lumiro::platform::StartProgramDescriptor(fd, Program().string(), nullptr, "");
    ::close(fd);
    ::unsetenv("LUMIRO_SECRET_OF_THE_CALLER");
    ::unsetenv("LD_PRELOAD");
    ::setenv("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", 1);
    // Asserted only after the variables are undone, so a failed start does not leave LD_PRELOAD or
    // the caller's PATH set for later tests.
    ASSERT_EQ(0, started);
    ASSERT_TRUE(WaitForFile(Marker()));
    // The leading line break lets every variable be found as "\nNAME=", the first one included.
    const std::string env = "\n" + ReadAll(Marker());
    EXPECT_EQ(env.find("LUMIRO_SECRET_OF_THE_CALLER"), std::string::npos) << env;
    EXPECT_EQ(env.find("LD_PRELOAD"), std::string::npos) << env;
    // PATH is a fixed list, not the caller's one that began with the test folder; LANG and DISPLAY
    // are passed on unchanged, and HOME is set to some absolute path.
    EXPECT_NE(env.find("\nPATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin\n"), std::string::npos) << env;
    EXPECT_NE(env.find("\nLANG=ko_KR.UTF-8\n"), std::string::npos) << env;
    EXPECT_NE(env.find("\nDISPLAY=:77\n"), std::string::npos) << env;
    EXPECT_NE(env.find("\nHOME=/"), std::string::npos) << env;
}

TEST_F(SignedProgramTest, AProgramThatCannotStartIsAFailureNotASuccess) {
    const struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"script for a missing interpreter", "#!/nonexistent/interpreter\n"},
        {"ELF signature and nothing else", std::string("\x7f" "ELF", 4) + std::string(60, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteProgram(c.content);
        // The statement matches these bytes, so verification succeeds; the failure can only come
        // when starting.
        const int fd = OpenVerifiedProgram(Program().string(), m_key.Sign(c.content), KeyFile().string(), nullptr);
        ASSERT_GE(fd, 0);
        // A kernel refusal to run the file must give a non-zero result, not a reported start.
        EXPECT_NE(0, lumiro::platform::StartProgramDescriptor(fd, Program().string(), nullptr, ""));
        ::close(fd);
    }
}

}  // namespace
