// This installation as the system's package manager knows it, and the checks a downloaded Debian
// package must pass before the package service is asked to install it. dpkg's own tools answer
// (dpkg-query, dpkg --print-architecture, dpkg-deb), each run without a shell, with a clean
// environment and a time limit (child_output.h); their answers are read strictly.
//
// A downloaded package is hostile input. Before dpkg-deb reads it, its first bytes must be those
// of a Debian binary package: the ar archive's magic, then a first member named "debian-binary"
// whose size is exactly 4 and whose text is "2.0\n". dpkg-deb then reads its control member
// through the descriptor that was verified (the child's standard input); its answer must be the
// three fields asked for, each once, in a plain character set.
//
// Versions: the statement offers an upstream version ("1.05"); the package carries the Debian
// version made from it ("1.05-1"). They match when the package's version, with its Debian revision
// (from the last '-') taken off, is the offered text exactly. A version with an epoch ("1:1.05-1")
// never matches: the package has never had one, and one would outrank every later version without.
//
// Threads: every call may be made from any thread; the test seam is guarded by a lock.
#pragma once

#include <optional>
#include <string>

namespace lumiro::platform {

// Where the package installs the program.
inline constexpr char PACKAGE_PROGRAM_FOLDER[] = "/usr/lib/lumiro-wizard";
// The package's name, as dpkg knows it.
inline constexpr char PACKAGE_NAME[] = "lumiro-wizard";

// True when this program was installed from the package: its folder is PACKAGE_PROGRAM_FOLDER,
// dpkg lists the running program's file as one of PACKAGE_NAME's, and that package is installed.
bool IsPackagedInstallation();

// Test seam: what IsPackagedInstallation says, whatever the folder and dpkg say; nullopt gives
// the real answer back.
void SetPackagedInstallationForTesting(std::optional<bool> packaged);

// This machine's dpkg architecture ("amd64"); empty when dpkg does not answer plainly.
std::string DpkgArchitecture();

// The Debian version's upstream part: without the revision after the last '-'. Empty for a
// version with an epoch or an empty one.
std::string UpstreamVersion(const std::string& debian_version);

struct DebianPackageFields {
    std::string package;
    std::string version;
    std::string architecture;
};

enum class PackageVerdict {
    Accepted,
    NotAPackage,        // not a Debian binary package, or dpkg-deb cannot read its control fields
    OtherName,          // a package of another name
    OtherVersion,       // its version is not the offered one
    OtherArchitecture,  // for another architecture (an "all" package is refused too: ours is "any")
};

const char* PackageVerdictName(PackageVerdict verdict);

struct ExpectedPackage {
    std::string name;          // PACKAGE_NAME
    std::string version;       // the offered (upstream) version text
    std::string architecture;  // DpkgArchitecture()
};

// Reads the control fields of the package open at `fd` (any position; it is not moved). False when
// it is not a Debian binary package as described above.
bool ReadDebianPackageFields(int fd, DebianPackageFields* out);

// The package open at `fd`, checked against `expected`.
PackageVerdict CheckDebianPackage(int fd, const ExpectedPackage& expected);

}  // namespace lumiro::platform
