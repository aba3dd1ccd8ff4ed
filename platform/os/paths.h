// The state root and the mapping of Windows-style drive paths ("C:\mac_list.txt") onto it.
#pragma once

#include <string>

namespace lumiro::platform {

// /var/lib/lumiro-wizard for root, else $XDG_STATE_HOME/lumiro-wizard (~/.local/state when unset);
// LUMIRO_STATE_DIR overrides both. Read afresh on every call, so tests may switch it.
std::string StateRoot();

// A path that starts with a drive letter and a colon maps to <state root>/drive_<letter>/...,
// with either slash accepted and backslashes turned into slashes. Other paths are returned as
// they are. The drive letter is folded to lower case, as Windows treats it.
std::string MapPath(const std::string& path);

// Creates the folders above a mapped path so that a write into the drive tree can succeed.
bool EnsureParentFolders(const std::string& native_path);

}  // namespace lumiro::platform
