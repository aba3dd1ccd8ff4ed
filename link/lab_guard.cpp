// The lab-only catch for tests: which network namespace the calling thread is in.
#include "link/lab_guard.h"

#include <cstdlib>

#include "platform/os/lab_namespace.h"

namespace lumiro::link {

namespace {

// The suffix of the wizard-side lab namespaces, the only ones in which MayOpenCaptureDevices
// allows opening with the variable set.
constexpr char WIZARD_SIDE[] = "-pc";

}  // namespace

bool ThreadInLabNamespace(const std::string& suffix, std::string* which) {
    return lumiro::platform::ThreadInNamedNamespace(suffix, lumiro::platform::NamespaceNames::AnyOwner, which);
}

bool MayOpenCaptureDevices(std::string* why) {
    const char* lab_only = std::getenv(LAB_ONLY_VARIABLE);
    // An unset or empty variable allows opening anywhere; only a non-empty value brings in the
    // namespace check.
    if (lab_only == nullptr || *lab_only == 0 || ThreadInLabNamespace(WIZARD_SIDE, nullptr)) return true;
    // The reason is written only on refusal, and only when a string was passed.
    if (why != nullptr) {
        *why = "refusing to open a capture device outside the network lab (LUMIRO_LAB_ONLY is set: tests may "
               "send frames only inside tools/netlab's namespaces)";
    }
    return false;
}

}  // namespace lumiro::link
