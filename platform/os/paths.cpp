// State root lookup and drive-letter path mapping.
#include "platform/os/paths.h"

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace lumiro::platform {

std::string StateRoot() {
    if (const char* dir = std::getenv("LUMIRO_STATE_DIR"); dir != nullptr && *dir != '\0') return dir;
    if (::geteuid() == 0) return "/var/lib/lumiro-wizard";
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg != '\0')
        return std::string(xdg) + "/lumiro-wizard";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "/tmp") + "/.local/state/lumiro-wizard";
}

std::string MapPath(const std::string& path) {
    const bool has_drive = path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
    if (!has_drive) return path;
    std::string mapped = StateRoot() + "/drive_";
    mapped += static_cast<char>(std::tolower(static_cast<unsigned char>(path[0])));
    std::string rest = path.substr(2);
    for (char& c : rest) {
        if (c == '\\') c = '/';
    }
    if (rest.empty() || rest.front() != '/') mapped += '/';
    mapped += rest;
    return mapped;
}

bool EnsureParentFolders(const std::string& native_path) {
    const std::filesystem::path parent = std::filesystem::path(native_path).parent_path();
    if (parent.empty()) return true;
    std::error_code ec;
    std::filesystem::create_directories(parent, ec);
    return !ec;
}

}  // namespace lumiro::platform
