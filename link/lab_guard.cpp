// The lab-only catch for tests: which network namespace this process is in.
#include "link/lab_guard.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

namespace lumiro::link {

namespace {

bool SameFile(const char* a, const char* b) {
    struct stat sa {};
    struct stat sb {};
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool InLabPcNamespace() {
    if (SameFile("/proc/self/ns/net", "/proc/1/ns/net")) return false;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/run/netns", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() > 3 && name.compare(name.size() - 3, 3, "-pc") == 0 &&
            SameFile(entry.path().c_str(), "/proc/self/ns/net")) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool MayOpenCaptureDevices(std::string* why) {
    const char* lab_only = std::getenv("LUMIRO_LAB_ONLY");
    if (lab_only == nullptr || *lab_only == 0 || InLabPcNamespace()) return true;
    if (why != nullptr) {
        *why = "refusing to open a capture device outside the network lab (LUMIRO_LAB_ONLY is set: tests may "
               "send frames only inside tools/netlab's namespaces)";
    }
    return false;
}

}  // namespace lumiro::link
