// A state folder of a test's own: a fresh folder under /tmp whose "state" subfolder (or the folder
// itself) is LUMIRO_STATE_DIR while the object lives; removed with everything in it afterwards, and
// the variables it changed given back the values they had before.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace testkit {

class StateFolder {
public:
    enum class Root {
        StateSubfolder,  // LUMIRO_STATE_DIR = <folder>/state (made by the program when it needs it)
        Folder,          // LUMIRO_STATE_DIR = <folder>
    };
    // `tag` names the folder (/tmp/lumiro-<tag>-XXXXXX) so that one left by a crash says whose it is.
    explicit StateFolder(const std::string& tag, Root root = Root::StateSubfolder);
    ~StateFolder();
    StateFolder(const StateFolder&) = delete;
    StateFolder& operator=(const StateFolder&) = delete;

    // The folder made for the test (empty when it could not be made: the constructor has then
    // recorded a failure).
    const std::filesystem::path& Base() const { return m_base; }
    // What LUMIRO_STATE_DIR names.
    const std::filesystem::path& State() const { return m_state; }
    // Also points XDG_RUNTIME_DIR at <folder>/run (made, mode 0700) until the object goes, for
    // tests of what keeps its single-instance lock or temporary files there.
    void UseRuntimeFolder();

private:
    std::filesystem::path m_base;
    std::filesystem::path m_state;
    bool m_runtime = false;
    // What the variables held before the object changed them (none: unset then).
    std::optional<std::string> m_oldState;
    std::optional<std::string> m_oldRuntime;
};

}  // namespace testkit
