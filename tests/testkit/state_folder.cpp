// The private state folder of a test.
#include "tests/testkit/state_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace testkit {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> Saved(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
}

}  // namespace

StateFolder::StateFolder(const std::string& tag, Root root) {
    std::string pattern = "/tmp/lumiro-" + tag + "-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a state folder " << pattern << ": " << std::strerror(errno);
        return;
    }
    m_base = name.data();
    // Open to others as a folder made the ordinary way would be: tests that drop to another user
    // reach their state folder through it (the state folder itself is the program's to make).
    ::chmod(m_base.c_str(), 0755);
    m_state = root == Root::Folder ? m_base : m_base / "state";
    m_oldState = Saved("LUMIRO_STATE_DIR");
    ::setenv("LUMIRO_STATE_DIR", m_state.c_str(), 1);
}

StateFolder::~StateFolder() {
    if (m_base.empty()) return;
    Restore("LUMIRO_STATE_DIR", m_oldState);
    if (m_runtime) Restore("XDG_RUNTIME_DIR", m_oldRuntime);
    std::error_code ec;
    fs::remove_all(m_base, ec);
}

void StateFolder::UseRuntimeFolder() {
    if (m_base.empty()) return;
    const fs::path run = m_base / "run";
    std::error_code ec;
    fs::create_directories(run, ec);
    ::chmod(run.c_str(), 0700);
    if (!m_runtime) m_oldRuntime = Saved("XDG_RUNTIME_DIR");
    ::setenv("XDG_RUNTIME_DIR", run.c_str(), 1);
    m_runtime = true;
}

}  // namespace testkit
