// Which runs take the file and folder settings for tests from their environment.
#include "platform/os/test_settings.h"

#include <sys/auxv.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "platform/os/lab_namespace.h"

namespace lumiro::platform {
namespace {

std::atomic<bool> g_testProgram{false};

}  // namespace

RunPrivileges CurrentRunPrivileges() {
    RunPrivileges privileges;
    privileges.root = ::geteuid() == 0;
    privileges.secure = ::getauxval(AT_SECURE) != 0;
    return privileges;
}

bool TestSettingsCount(const RunPrivileges& privileges, bool in_lab, bool test_program) {
    return !(privileges.root || privileges.secure) || in_lab || test_program;
}

const char* TestSetting(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return nullptr;
    const RunPrivileges privileges = CurrentRunPrivileges();
    const bool test_program = g_testProgram.load();
    // The namespace is looked at only when it decides anything.
    const bool in_lab = (privileges.root || privileges.secure) && !test_program && InLabNamespace();
    return TestSettingsCount(privileges, in_lab, test_program) ? value : nullptr;
}

void AllowTestSettingsInThisProgram(bool allow) { g_testProgram.store(allow); }

}  // namespace lumiro::platform
