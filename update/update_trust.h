// What an online update trusts: the key file beside the program, whether that key is the
// repository's test key (whose private half anyone can read), and so whether an update may run
// here at all. A build that trusts the test key runs updates only inside the network lab
// (platform/os/lab_namespace.h) and says so in --version; a package built with the maker's key
// runs them anywhere.
//
// Threads: pure reads of files and of the calling thread's namespace; any thread.
#pragma once

#include <string>

namespace lumiro::update {

// The name every statement of an update of this program gives (update_statement.h).
inline constexpr char UPDATE_PROGRAM_NAME[] = "lumiro-wizard";

// The second line of --version in a build whose key file is the repository's test key.
inline constexpr char TEST_KEY_VERSION_NOTE[] =
    "update key: the repository's TEST key (not fit to ship): online updates run only inside the test lab";

// UPDATE_SIGNING_KEY_FILE in the program's own folder.
std::string ProgramKeyFile();

// True when `key_file` holds, readably and trusted as signed_program.h describes, the
// repository's test key.
bool IsRepositoryTestKey(const std::string& key_file);

// An update checked against `key_file` may run: the key is not the repository's test key, or this
// thread runs inside the lab.
bool UpdatesMayRunWith(const std::string& key_file);

}  // namespace lumiro::update
