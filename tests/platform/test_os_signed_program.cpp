// Signed programs: the key file and the signature text as hostile input (every malformed, short,
// long or foreign one refused), a program file that someone else could change refused, and the
// verified descriptor is what runs — with a clean environment, and a failure to start reported.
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

namespace {

namespace fs = std::filesystem;
using lumiro::platform::OpenVerifiedProgram;
using lumiro::platform::SignatureVerdict;
using namespace std::chrono_literals;

std::string Base64(const unsigned char* bytes, std::size_t size) {
    std::vector<char> text(sodium_base64_encoded_len(size, sodium_base64_VARIANT_ORIGINAL));
    sodium_bin2base64(text.data(), text.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    return text.data();
}

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool WaitForFile(const fs::path& path) {
    for (int i = 0; i < 250 && !fs::exists(path); ++i) std::this_thread::sleep_for(20ms);
    return fs::exists(path);
}

struct KeyPair {
    unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
    KeyPair() { crypto_sign_keypair(public_key, secret_key); }
    std::string Sign(const std::string& content) const {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                             secret_key);
        return Base64(signature, sizeof signature);
    }
};

class SignedProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(sodium_init(), 0);
        char pattern[] = "/tmp/lumiro-signed-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        m_dir = pattern;
        WriteKey(Base64(m_key.public_key, sizeof m_key.public_key) + "\n");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    void WriteKey(const std::string& text, fs::perms perms = fs::perms(0644)) const {
        fs::remove(KeyFile());
        std::ofstream(KeyFile(), std::ios::binary) << text;
        fs::permissions(KeyFile(), perms);
    }
    fs::path KeyFile() const { return m_dir / "update-signing.pub"; }
    fs::path Program() const { return m_dir / "installer.exe"; }
    void WriteProgram(const std::string& content, fs::perms perms = fs::perms(0600)) const {
        fs::remove(Program());
        std::ofstream(Program(), std::ios::binary) << content;
        fs::permissions(Program(), perms);
    }
    std::string Marker() const { return (m_dir / "marker").string(); }
    std::string MarkerScript() const {
        return "#!/bin/sh\nenv > " + Marker() + ".tmp\nmv " + Marker() + ".tmp " + Marker() + "\n";
    }
    // The verdict of checking the program against `signature` by the key file; the descriptor closed.
    SignatureVerdict Check(const std::string& signature) const {
        SignatureVerdict verdict = SignatureVerdict::Verified;
        const int fd = OpenVerifiedProgram(Program().string(), signature, KeyFile().string(), &verdict);
        EXPECT_EQ(fd >= 0, verdict == SignatureVerdict::Verified);
        if (fd >= 0) ::close(fd);
        return verdict;
    }

    fs::path m_dir;
    KeyPair m_key;
};

TEST_F(SignedProgramTest, OnlyASignatureOfTheWholeFileByTheTrustedKeyVerifies) {
    const std::string content = MarkerScript();
    WriteProgram(content);
    const KeyPair other;
    unsigned char zeros[crypto_sign_BYTES] = {};
    const std::string good = m_key.Sign(content);
    const struct Case {
        const char* name;
        std::string signature;
        SignatureVerdict verdict;
    } cases[] = {
        {"good", good, SignatureVerdict::Verified},
        {"good, with a line break", good + "\n", SignatureVerdict::Verified},
        {"good, with CR LF", good + "\r\n", SignatureVerdict::Verified},
        {"two line breaks", good + "\n\n", SignatureVerdict::BadSignatureText},
        {"blank before", " " + good, SignatureVerdict::BadSignatureText},
        {"another key's", other.Sign(content), SignatureVerdict::NotVerified},
        {"of another content", m_key.Sign(content + " "), SignatureVerdict::NotVerified},
        {"of a part of the file", m_key.Sign(content.substr(0, 10)), SignatureVerdict::NotVerified},
        {"64 zero bytes", Base64(zeros, sizeof zeros), SignatureVerdict::NotVerified},
        {"63 bytes", Base64(zeros, sizeof zeros - 1), SignatureVerdict::BadSignatureText},
        {"65 bytes", good + "AA==", SignatureVerdict::BadSignatureText},
        {"not base64", "this is not a signature!\n", SignatureVerdict::BadSignatureText},
        {"URL-safe alphabet", std::string(86, '-') + "==", SignatureVerdict::BadSignatureText},
        {"empty", "", SignatureVerdict::BadSignatureText},
        {"NUL inside", good.substr(0, 10) + std::string(1, '\0') + good.substr(11), SignatureVerdict::BadSignatureText},
        {"a megabyte", std::string(1 << 20, 'A'), SignatureVerdict::BadSignatureText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lumiro::platform::SignatureVerdictName(c.verdict), lumiro::platform::SignatureVerdictName(Check(c.signature)));
    }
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
        WriteKey(c.text, c.perms);
        EXPECT_EQ(lumiro::platform::SignatureVerdictName(c.verdict),
                  lumiro::platform::SignatureVerdictName(Check(m_key.Sign(content))));
    }
    fs::remove(KeyFile());
    EXPECT_EQ(SignatureVerdict::NoKey, Check(m_key.Sign(content))) << "missing";
    // A link where the key file should be is not followed.
    WriteKey(key + "\n");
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
        WriteProgram(content, c.perms);
        EXPECT_EQ(c.verdict, Check(m_key.Sign(content)));
    }
    WriteProgram("", fs::perms(0600));
    EXPECT_EQ(SignatureVerdict::NotAProgram, Check(m_key.Sign(""))) << "empty";
    WriteProgram(content);
    fs::rename(Program(), m_dir / "real.exe");
    fs::create_symlink(m_dir / "real.exe", Program());
    EXPECT_EQ(SignatureVerdict::NotAProgram, Check(m_key.Sign(content))) << "link";
}

TEST_F(SignedProgramTest, TheVerifiedDescriptorRunsEvenWhenTheNameNowHoldsAnotherFile) {
    const std::string content = MarkerScript();
    WriteProgram(content);
    const int fd = OpenVerifiedProgram(Program().string(), m_key.Sign(content), KeyFile().string(), nullptr);
    ASSERT_GE(fd, 0);
    // Swapped under the same name after the check: the swap never runs.
    const fs::path swapped = m_dir / "swapped";
    std::ofstream(swapped) << "#!/bin/sh\ntouch " << (m_dir / "swapped-ran").string() << "\n";
    fs::permissions(swapped, fs::perms(0700));
    fs::rename(swapped, Program());
    EXPECT_EQ(0, lumiro::platform::StartProgramDescriptor(fd, Program().string(), nullptr, ""));
    ::close(fd);
    EXPECT_TRUE(WaitForFile(Marker()));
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
    const INT_PTR started = lumiro::platform::StartProgramDescriptor(fd, Program().string(), nullptr, "");
    ::close(fd);
    ::unsetenv("LUMIRO_SECRET_OF_THE_CALLER");
    ::unsetenv("LD_PRELOAD");
    ::setenv("PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin", 1);
    ASSERT_EQ(0, started);
    ASSERT_TRUE(WaitForFile(Marker()));
    const std::string env = "\n" + ReadAll(Marker());
    EXPECT_EQ(env.find("LUMIRO_SECRET_OF_THE_CALLER"), std::string::npos) << env;
    EXPECT_EQ(env.find("LD_PRELOAD"), std::string::npos) << env;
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
        const int fd = OpenVerifiedProgram(Program().string(), m_key.Sign(c.content), KeyFile().string(), nullptr);
        ASSERT_GE(fd, 0);
        EXPECT_NE(0, lumiro::platform::StartProgramDescriptor(fd, Program().string(), nullptr, ""));
        ::close(fd);
    }
}

}  // namespace
