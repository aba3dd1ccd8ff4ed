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

// Whether this thread is in the lab, looked at once per thread: the state root is asked for on
// every file call, and the program never moves a thread to another namespace.
bool ThreadInLab() {
    thread_local const bool in_lab = InLabNamespace();
    return in_lab;
}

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
    const bool in_lab = (privileges.root || privileges.secure) && !test_program && ThreadInLab();
    return TestSettingsCount(privileges, in_lab, test_program) ? value : nullptr;
}

void AllowTestSettingsInThisProgram(bool allow) { g_testProgram.store(allow); }

}  // namespace lumiro::platform
