// The installation as dpkg knows it, and a downloaded package's fields read through dpkg-deb.
#include "platform/os/debian_package.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/os/child_output.h"
#include "platform/os/signed_program.h"  // ProgramFolder

namespace lumiro::platform {
namespace {

constexpr char DPKG[] = "/usr/bin/dpkg";
constexpr char DPKG_QUERY[] = "/usr/bin/dpkg-query";
constexpr char DPKG_DEB[] = "/usr/bin/dpkg-deb";
// The package's program file, by the name dpkg's file list gives it.
constexpr char PACKAGE_PROGRAM_FILE[] = "/usr/lib/lumiro-wizard/lumiro-wizard";
// dpkg-deb reads the package through the descriptor given it as standard input.
constexpr char PACKAGE_ON_INPUT[] = "/proc/self/fd/0";

// The start of a Debian binary package (ar(5) and deb(5)):
//   "!<arch>\n"                 8   the archive's magic
//   then the first member's header, 60 bytes of ASCII, each field padded with blanks:
//   name                        16  "debian-binary" (GNU ar may end it with '/')
//   date, uid, gid, mode        12, 6, 6, 8   not read
//   size                        10  "4": the member's length in bytes, decimal
//   magic                        2  "`\n"
//   then the member itself:      4  "2.0\n", the format's version
constexpr std::string_view AR_MAGIC = "!<arch>\n";
constexpr std::size_t AR_HEADER_BYTES = 60;
constexpr std::size_t AR_NAME_BYTES = 16;
constexpr std::size_t AR_SIZE_OFFSET = 48;
constexpr std::size_t AR_SIZE_BYTES = 10;
constexpr std::size_t AR_FMAG_OFFSET = 58;
constexpr std::string_view FIRST_MEMBER = "debian-binary";
constexpr std::string_view FORMAT_VERSION = "2.0\n";
constexpr std::size_t PACKAGE_START_BYTES = 8 + AR_HEADER_BYTES + 4;

// The longest field value that is read; ours are a few bytes.
constexpr std::size_t FIELD_VALUE_LIMIT = 255;
constexpr std::size_t TOOL_OUTPUT_LIMIT = 4096;
constexpr std::chrono::milliseconds QUERY_TIME{10000};
// Reading the control member may mean unpacking a compressed archive: a bomb is stopped by time.
constexpr std::chrono::milliseconds PACKAGE_READ_TIME{20000};

std::mutex g_seamLock;
std::optional<bool> g_packagedForTesting;

bool AllBlanks(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' '; });
}

// A package name, a version or an architecture: printable ASCII without blanks, as Debian allows
// in them ([a-z0-9.+-] for names, with ':' '~' and upper case in versions).
bool IsFieldText(std::string_view text) {
    if (text.empty() || text.size() > FIELD_VALUE_LIMIT) return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               std::strchr(".+-:~", c) != nullptr;
    });
}

// A tool's single-line answer without its final line break; empty when it is anything else.
std::string OneLine(const ChildOutput& answer) {
    if (!answer.ran || answer.exit_status != 0) return "";
    std::string line = answer.output;
    if (line.empty() || line.back() != '\n') return "";
    line.pop_back();
    if (line.find('\n') != std::string::npos) return "";
    return line;
}

bool StartsLikeADebianPackage(int fd) {
    char start[PACKAGE_START_BYTES];
    std::size_t have = 0;
    while (have < sizeof start) {
        const ssize_t got = ::pread(fd, start + have, sizeof start - have, static_cast<off_t>(have));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        have += static_cast<std::size_t>(got);
    }
    const std::string_view bytes(start, sizeof start);
    if (bytes.substr(0, AR_MAGIC.size()) != AR_MAGIC) return false;
    const std::string_view header = bytes.substr(AR_MAGIC.size(), AR_HEADER_BYTES);
    std::string_view name = header.substr(0, AR_NAME_BYTES);
    if (name.substr(0, FIRST_MEMBER.size()) != FIRST_MEMBER) return false;
    name.remove_prefix(FIRST_MEMBER.size());
    if (!name.empty() && name.front() == '/') name.remove_prefix(1);
    if (!AllBlanks(name)) return false;
    const std::string_view size = header.substr(AR_SIZE_OFFSET, AR_SIZE_BYTES);
    if (size.front() != '4' || !AllBlanks(size.substr(1))) return false;
    if (header.substr(AR_FMAG_OFFSET, 2) != "`\n") return false;
    return bytes.substr(AR_MAGIC.size() + AR_HEADER_BYTES) == FORMAT_VERSION;
}

// dpkg-deb's answer to --field with several names: "Name: value" lines, each name once, in any order.
bool ReadFieldLines(const std::string& text, DebianPackageFields* out) {
    std::string* slots[] = {&out->package, &out->version, &out->architecture};
    constexpr std::string_view NAMES[] = {"Package: ", "Version: ", "Architecture: "};
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        if (end == std::string_view::npos) return false;
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        bool known = false;
        for (std::size_t i = 0; i < std::size(NAMES); ++i) {
            if (line.substr(0, NAMES[i].size()) != NAMES[i]) continue;
            const std::string_view value = line.substr(NAMES[i].size());
            if (!slots[i]->empty() || !IsFieldText(value)) return false;
            slots[i]->assign(value);
            known = true;
        }
        if (!known) return false;
    }
    return std::none_of(std::begin(slots), std::end(slots), [](const std::string* s) { return s->empty(); });
}

bool RealPackagedInstallation() {
    if (ProgramFolder() != PACKAGE_PROGRAM_FOLDER) return false;
    ChildLimits limits;
    limits.time = QUERY_TIME;
    limits.max_output = TOOL_OUTPUT_LIMIT;
    // "PACKAGE: FILE" when dpkg's file list of PACKAGE holds the file (and of no other package).
    const std::string owner = OneLine(RunForOutput({DPKG_QUERY, "--search", PACKAGE_PROGRAM_FILE}, -1, limits));
    if (owner != std::string(PACKAGE_NAME) + ": " + PACKAGE_PROGRAM_FILE) return false;
    const std::string status =
        OneLine(RunForOutput({DPKG_QUERY, "--show", "--showformat=${db:Status-Status}\\n", PACKAGE_NAME}, -1, limits));
    return status == "installed";
}

}  // namespace

bool IsPackagedInstallation() {
    {
        std::lock_guard<std::mutex> hold(g_seamLock);
        if (g_packagedForTesting) return *g_packagedForTesting;
    }
    return RealPackagedInstallation();
}

void SetPackagedInstallationForTesting(std::optional<bool> packaged) {
    std::lock_guard<std::mutex> hold(g_seamLock);
    g_packagedForTesting = packaged;
}

std::string DpkgArchitecture() {
    ChildLimits limits;
    limits.time = QUERY_TIME;
    limits.max_output = TOOL_OUTPUT_LIMIT;
    const std::string arch = OneLine(RunForOutput({DPKG, "--print-architecture"}, -1, limits));
    const bool plain = !arch.empty() && arch.size() <= 32 && std::all_of(arch.begin(), arch.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
    return plain ? arch : "";
}

std::string UpstreamVersion(const std::string& debian_version) {
    if (debian_version.empty() || debian_version.find(':') != std::string::npos) return "";
    const std::size_t dash = debian_version.rfind('-');
    return dash == std::string::npos ? debian_version : debian_version.substr(0, dash);
}

const char* PackageVerdictName(PackageVerdict verdict) {
    switch (verdict) {
        case PackageVerdict::Accepted: return "Accepted";
        case PackageVerdict::NotAPackage: return "NotAPackage";
        case PackageVerdict::OtherName: return "OtherName";
        case PackageVerdict::OtherVersion: return "OtherVersion";
        case PackageVerdict::OtherArchitecture: return "OtherArchitecture";
    }
    return "?";
}

bool ReadDebianPackageFields(int fd, DebianPackageFields* out) {
    *out = DebianPackageFields{};
    if (fd < 0 || !StartsLikeADebianPackage(fd)) return false;
    ChildLimits limits;
    limits.time = PACKAGE_READ_TIME;
    limits.max_output = TOOL_OUTPUT_LIMIT;
    const ChildOutput answer =
        RunForOutput({DPKG_DEB, "--field", PACKAGE_ON_INPUT, "Package", "Version", "Architecture"}, fd, limits);
    if (!answer.ran || answer.exit_status != 0) return false;
    if (!ReadFieldLines(answer.output, out)) {
        *out = DebianPackageFields{};
        return false;
    }
    return true;
}

PackageVerdict CheckDebianPackage(int fd, const ExpectedPackage& expected) {
    DebianPackageFields fields;
    if (!ReadDebianPackageFields(fd, &fields)) return PackageVerdict::NotAPackage;
    if (fields.package != expected.name) return PackageVerdict::OtherName;
    if (expected.architecture.empty() || fields.architecture != expected.architecture)
        return PackageVerdict::OtherArchitecture;
    const std::string upstream = UpstreamVersion(fields.version);
    if (upstream.empty() || upstream != expected.version) return PackageVerdict::OtherVersion;
    return PackageVerdict::Accepted;
}

}  // namespace lumiro::platform
