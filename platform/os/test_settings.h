// The settings for tests and benchmarks that name files or folders (LUMIRO_STATE_DIR,
// LUMIRO_PAGE_SHOTS, LUMIRO_STARTUP_REPORT, LUMIRO_SYSFS_NET): they count for a run of a person as
// themselves, and for a privileged run (root, or a program started with raised rights) only inside
// the network lab (lab_namespace.h) or in a test program that says it is one. Under `su` or
// `sudo -E` a root run inherits the person's environment; followed there, they would let the person
// choose where root writes and what it reads.
//
// Threads: any thread. AllowTestSettingsInThisProgram is called once, before any test runs.
#pragma once

namespace lumiro::platform {

// Why a run counts as privileged, as far as the environment is concerned.
struct RunPrivileges {
    bool root = false;    // the effective user is root
    bool secure = false;  // the kernel started us in secure mode (set-user-ID, file capabilities)
};

RunPrivileges CurrentRunPrivileges();

// The rule itself, given the facts: a run that is not privileged, or one inside the lab or in a
// test program, takes the settings from its environment.
bool TestSettingsCount(const RunPrivileges& privileges, bool in_lab, bool test_program);

// The value of the test setting `name` when the rule lets this run take it; nullptr otherwise (and
// for an unset or empty one).
const char* TestSetting(const char* name);

// A test program's main() says so (tests/test_main.cpp): its tests run as root outside the lab
// with private state folders. The wizard never calls it.
void AllowTestSettingsInThisProgram(bool allow = true);

}  // namespace lumiro::platform
