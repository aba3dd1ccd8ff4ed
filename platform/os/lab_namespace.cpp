// The lab's wizard-side namespace, told apart from this machine's own by what only root can make.
#include "platform/os/lab_namespace.h"

#include <sys/stat.h>

#include <filesystem>

namespace lumiro::platform {
namespace {

constexpr char THREAD_NAMESPACE[] = "/proc/thread-self/ns/net";
constexpr char MACHINE_NAMESPACE[] = "/proc/1/ns/net";
constexpr char NAMED_NAMESPACES[] = "/run/netns";
constexpr char WIZARD_SIDE[] = "-pc";

bool SameFile(const char* a, const char* b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// The folder of named namespaces must be root's and writable by no one else, so that its names
// were given by root.
bool NamesAreRoots() {
    struct stat st {};
    return ::lstat(NAMED_NAMESPACES, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0 &&
           (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

bool ThreadInNamedNamespace(const std::string& suffix, NamespaceNames names, std::string* which) {
    struct stat own {};
    if (::stat(THREAD_NAMESPACE, &own) != 0 || SameFile(THREAD_NAMESPACE, MACHINE_NAMESPACE)) return false;
    if (names == NamespaceNames::RootsOnly && !NamesAreRoots()) return false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(NAMED_NAMESPACES, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            SameFile(entry.path().c_str(), THREAD_NAMESPACE)) {
            if (which != nullptr) *which = name;
            return true;
        }
    }
    return false;
}

bool InLabNamespace(std::string* which) { return ThreadInNamedNamespace(WIZARD_SIDE, NamespaceNames::RootsOnly, which); }

}  // namespace lumiro::platform
