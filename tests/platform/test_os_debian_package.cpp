// A downloaded Debian package as hostile input: real packages built here with dpkg-deb of another
// name, architecture or version refused, and files that are no package, or a package whose ar
// member sizes lie or that is cut short, refused before or by dpkg-deb without harm. Also the
// version rule (the upstream part of the package's version is the offered text) and the bounded
// child runner the checks go through.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/os/child_output.h"
#include "platform/os/debian_package.h"

namespace {

namespace fs = std::filesystem;
using lumiro::platform::CheckDebianPackage;
using lumiro::platform::DebianPackageFields;
using lumiro::platform::ExpectedPackage;
using lumiro::platform::PackageVerdict;
using lumiro::platform::PackageVerdictName;

// Where the ar header of the second member (the control archive) starts, and its size field in it:
// the magic (8), the first header (60) and "2.0\n" (4) come before it.
constexpr std::size_t CONTROL_HEADER = 8 + 60 + 4;
// The offset of the size field inside a 60-byte ar header: name 16 + date 12 + owner 6 + group 6 +
// mode 8 = 48. The field itself is 10 characters wide.
constexpr std::size_t AR_SIZE_OFFSET = 48;

// Reads the whole file as raw bytes, which gives an empty string if the file cannot be opened.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class DebianPackageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/lumiro-debian-package-XXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        m_dir = pattern;
        m_architecture = lumiro::platform::DpkgArchitecture();
        ASSERT_FALSE(m_architecture.empty()) << "dpkg --print-architecture did not answer";
    }
    // Removes the whole temporary tree, built packages and downloads alike.
    void TearDown() override { fs::remove_all(m_dir); }

    // A real package built by dpkg-deb, its bytes.
    std::string Build(const std::string& name, const std::string& version, const std::string& architecture) {
        // Each build gets its own numbered root and output file, so several builds in one test do
        // not share files.
        const fs::path root = m_dir / ("root-" + std::to_string(++m_built));
        fs::create_directories(root / "DEBIAN");
        fs::create_directories(root / "usr/share/doc" / name);
        std::ofstream(root / "usr/share/doc" / name / "note") << "a package built by a test\n";
        std::ofstream(root / "DEBIAN/control") << "Package: " << name << "\nVersion: " << version
                                               << "\nArchitecture: " << architecture
                                               << "\nMaintainer: Test <test@lumiro.example>\nDescription: test\n";
        const fs::path deb = m_dir / ("built-" + std::to_string(m_built) + ".deb");
        // The packaged files are made owned by root, and gzip is fixed as the compression. Output
        // is discarded, and only the exit status is checked.
        const std::string command = "dpkg-deb --root-owner-group -Zgzip --build '" + root.string() + "' '" +
                                    deb.string() + "' >/dev/null 2>&1";
        EXPECT_EQ(0, std::system(command.c_str())) << command;
        return ReadAll(deb);
    }

    // The verdict on `bytes` as the download of lumiro-wizard 1.05 for this machine.
    PackageVerdict Check(const std::string& bytes) {
        const fs::path file = m_dir / "download";
        // Truncated and rewritten under a fixed name, so each call replaces the previous download.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        ExpectedPackage expected;
        expected.name = "lumiro-wizard";
        expected.version = "1.05";
        expected.architecture = m_architecture;
        const PackageVerdict verdict = CheckDebianPackage(fd, expected);
        ::close(fd);
        return verdict;
    }

    // Any architecture other than this machine's: i386, or arm64 when the machine itself is i386.
    std::string OtherArchitecture() const { return m_architecture == "i386" ? "arm64" : "i386"; }

    fs::path m_dir;
    std::string m_architecture;
    int m_built = 0;
};

TEST_F(DebianPackageTest, OnlyThisProgramsPackageOfTheOfferedVersionForThisArchitectureIsAccepted) {
    const struct {
        const char* what;
        std::string name, version, architecture;
        PackageVerdict verdict;
    } cases[] = {
        {"ours, with a Debian revision", "lumiro-wizard", "1.05-1", m_architecture, PackageVerdict::Accepted},
        {"ours, a native version", "lumiro-wizard", "1.05", m_architecture, PackageVerdict::Accepted},
        {"another name", "lumiro-wizard-extra", "1.05-1", m_architecture, PackageVerdict::OtherName},
        {"another architecture", "lumiro-wizard", "1.05-1", OtherArchitecture(), PackageVerdict::OtherArchitecture},
        {"for all architectures", "lumiro-wizard", "1.05-1", "all", PackageVerdict::OtherArchitecture},
        {"a lower version", "lumiro-wizard", "1.03-1", m_architecture, PackageVerdict::OtherVersion},
        {"a higher version than its statement", "lumiro-wizard", "1.06-1", m_architecture, PackageVerdict::OtherVersion},
        {"the version only as a prefix", "lumiro-wizard", "1.05.1-1", m_architecture, PackageVerdict::OtherVersion},
        {"an epoch", "lumiro-wizard", "1:1.05-1", m_architecture, PackageVerdict::OtherVersion},
    };
    for (const auto& c : cases) {
        // Verdicts are compared by name, so a failure prints readable verdicts.
        EXPECT_EQ(PackageVerdictName(c.verdict), std::string(PackageVerdictName(Check(Build(c.name, c.version, c.architecture)))))
            << c.what;
    }
}

TEST_F(DebianPackageTest, FilesThatAreNoPackageOrLieAboutTheirMembersAreRefused) {
    // A known-good package is accepted first, so any refusal below comes from the edit alone.
    const std::string good = Build("lumiro-wizard", "1.05-1", m_architecture);
    ASSERT_EQ(PackageVerdict::Accepted, Check(good));
    // The control header plus its 60 bytes must lie inside the file for the edits below to land in
    // place.
    ASSERT_GT(good.size(), CONTROL_HEADER + 60);
    auto with_control_size = [&](const std::string& field) {
        std::string bytes = good;
        // Pads with spaces and cuts to the 10-character field: "-1" becomes "-1" followed by eight
        // spaces, while "9999999999" fills the field exactly.
        bytes.replace(CONTROL_HEADER + AR_SIZE_OFFSET, 10, (field + std::string(10, ' ')).substr(0, 10));
        return bytes;
    };
    auto replaced = [&](std::size_t at, const std::string& text) {
        std::string bytes = good;
        // Overwrites in place, so the file keeps its length.
        bytes.replace(at, text.size(), text);
        return bytes;
    };
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"a program", "\x7f" "ELF\x02\x01\x01" + std::string(200, '\0')},
        {"a text", "Package: lumiro-wizard\nVersion: 1.05-1\nArchitecture: " + m_architecture + "\n"},
        {"the magic alone", "!<arch>\n"},
        {"cut inside the first header", good.substr(0, 40)},
        {"cut after the format version", good.substr(0, CONTROL_HEADER)},
        {"cut inside the control member", good.substr(0, CONTROL_HEADER + 100)},
        {"cut before its end", good.substr(0, good.size() / 2)},
        {"another first member", replaced(8, "control.tar.gz  ")},
        {"format 3.0", replaced(8 + 60, "3.0\n")},
        {"a first member of 5 bytes", replaced(8 + AR_SIZE_OFFSET, "5 ")},
        {"a control member larger than the file", with_control_size("999999999")},
        {"a control member of ten digits", with_control_size("9999999999")},
        {"a negative control member", with_control_size("-1")},
        {"a control member size that is no number", with_control_size("12x4")},
        {"a control member of no bytes", with_control_size("0")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(std::string(PackageVerdictName(PackageVerdict::NotAPackage)), PackageVerdictName(Check(c.bytes)))
            << c.what;
    }
}

TEST_F(DebianPackageTest, ThePackageIsReadThroughTheDescriptorWithoutMovingIt) {
    const fs::path file = m_dir / "package";
    std::ofstream(file, std::ios::binary) << Build("lumiro-wizard", "1.05-1", m_architecture);
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // The offset is moved to 5, so the check at the end shows that reading the fields leaves it
    // where it was.
    ASSERT_EQ(5, ::lseek(fd, 5, SEEK_SET));
    // The name now holds something else: the descriptor's file is what is read.
    fs::rename(file, m_dir / "moved");
    std::ofstream(file, std::ios::binary) << "not a package";
    DebianPackageFields fields;
    ASSERT_TRUE(lumiro::platform::ReadDebianPackageFields(fd, &fields));
    EXPECT_EQ("lumiro-wizard", fields.package);
    EXPECT_EQ("1.05-1", fields.version);
    EXPECT_EQ(m_architecture, fields.architecture);
    // The fields were read without moving the descriptor's offset.
    EXPECT_EQ(5, ::lseek(fd, 0, SEEK_CUR));
    ::close(fd);
}

TEST(DebianVersionTest, TheUpstreamPartIsTheVersionWithoutItsRevisionAndAnEpochHasNone) {
    const struct {
        const char* debian;
        const char* upstream;
    } cases[] = {
        {"1.05-1", "1.05"}, {"1.05", "1.05"}, {"1.05-1+deb12u1", "1.05"}, {"1.05-beta-2", "1.05-beta"},
        {"1:1.05-1", ""},   {"", ""},
    };
    // Only the text after the last hyphen is dropped as the revision, so "1.05-beta-2" keeps
    // "1.05-beta". A version with an epoch, such as "1:1.05-1", gives an empty string.
    for (const auto& c : cases) EXPECT_EQ(c.upstream, lumiro::platform::UpstreamVersion(c.debian)) << c.debian;
}

TEST(PackagedInstallationTest, ATestBuildIsNotThePackagesAndTheSeamDecides) {
    // This test program does not live in the package's folder.
    EXPECT_FALSE(lumiro::platform::IsPackagedInstallation());
    lumiro::platform::SetPackagedInstallationForTesting(true);
    EXPECT_TRUE(lumiro::platform::IsPackagedInstallation());
    // std::nullopt removes the override, and the real check answers again.
    lumiro::platform::SetPackagedInstallationForTesting(std::nullopt);
    EXPECT_FALSE(lumiro::platform::IsPackagedInstallation());
}

TEST(ChildOutputTest, AChildIsBoundedInTimeAndOutputAndGetsACleanEnvironment) {
    using lumiro::platform::ChildLimits;
    using lumiro::platform::RunForOutput;
    ::setenv("LUMIRO_CHILD_OUTPUT_PROBE", "leaked", 1);
    // env prints the child's whole environment. Its output shows that the probe variable set just
    // above did not reach the child.
    const auto env = RunForOutput({"/usr/bin/env"}, -1, ChildLimits{});
    ::unsetenv("LUMIRO_CHILD_OUTPUT_PROBE");
    EXPECT_TRUE(env.ran);
    EXPECT_EQ(0, env.exit_status);
    EXPECT_EQ("PATH=/usr/sbin:/usr/bin:/sbin:/bin\nLC_ALL=C.UTF-8\n", env.output);

    ChildLimits short_time;
    short_time.time = std::chrono::milliseconds(200);
    // sleep 30 outlives the 200 ms limit, so the run counts as not having run.
    const auto slow = RunForOutput({"/bin/sleep", "30"}, -1, short_time);
    EXPECT_FALSE(slow.ran);

    ChildLimits small;
    small.max_output = 1000;
    // yes writes without end. Past 1000 bytes the output is cut and the run fails.
    const auto chatty = RunForOutput({"/usr/bin/yes"}, -1, small);
    EXPECT_FALSE(chatty.ran);
    EXPECT_TRUE(chatty.cut);

    const auto failing = RunForOutput({"/bin/false"}, -1, ChildLimits{});
    EXPECT_TRUE(failing.ran);
    // A nonzero exit still counts as having run, with its status reported.
    EXPECT_EQ(1, failing.exit_status);
    // A relative program path is not run.
    EXPECT_FALSE(RunForOutput({"relative/program"}, -1, ChildLimits{}).ran);
}

}  // namespace
