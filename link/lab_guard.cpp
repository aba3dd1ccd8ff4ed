// The lab-only catch for tests: which network namespace the calling thread is in.
#include "link/lab_guard.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace lumiro::link {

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

}  // namespace

bool ThreadInLabNamespace(const std::string& suffix, std::string* which) {
    // Anything that cannot be checked counts as outside.
    struct stat own {};
    if (::stat(THREAD_NAMESPACE, &own) != 0 || SameFile(THREAD_NAMESPACE, MACHINE_NAMESPACE)) return false;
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

bool MayOpenCaptureDevices(std::string* why) {
    const char* lab_only = std::getenv(LAB_ONLY_VARIABLE);
    if (lab_only == nullptr || *lab_only == 0 || ThreadInLabNamespace(WIZARD_SIDE, nullptr)) return true;
    if (why != nullptr) {
        *why = "refusing to open a capture device outside the network lab (LUMIRO_LAB_ONLY is set: tests may "
               "send frames only inside tools/netlab's namespaces)";
    }
    return false;
}

}  // namespace lumiro::link
