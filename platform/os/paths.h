// The state root and the mapping of Windows-style drive paths ("C:\mac_list.txt") onto it.
#pragma once

#include <string>

namespace lumiro::platform {

// /var/lib/lumiro-wizard for root, else $XDG_STATE_HOME/lumiro-wizard (an absolute value only),
// else ~/.local/state/lumiro-wizard with the home folder from HOME or, without it, from the user
// database; LUMIRO_STATE_DIR overrides all of them where test settings count (test_settings.h: not
// for root outside the lab). Never a folder that everyone may write (a user
// without any home gets /nonexistent/..., where nothing can be created). Read afresh on every call,
// so tests may switch it.
std::string StateRoot();

// A path that starts with a drive letter and a colon maps to <state root>/drive_<letter>/...,
// with either slash accepted and backslashes turned into slashes. "." segments are dropped and
// ".." segments are clamped at the drive's root, as Windows does, so a mapped path never leaves
// its drive folder. Other paths are returned as they are. The drive letter is folded to lower
// case, as Windows treats it.
std::string MapPath(const std::string& path);

// The part of a native path below the state root ("drive_c/mac_list.txt"), with empty and "."
// segments dropped; empty when the path is not below the state root (or climbs out with "..").
std::string StateRelativePath(const std::string& native_path);

enum class StateFolders {
    Existing,  // every folder on the way must exist
    Create,    // missing folders (the state root included) are made owner-only, 0700
};

// Opens the state root itself, every time through the same checks (LUMIRO_STATE_DIR included): it
// must be an absolute path to a real folder (not a symbolic link) owned by this user; one that group
// or others may use is tightened to 0700, and a missing one is made 0700 whatever the umask (with
// StateFolders::Create). A descriptor the caller closes, or -1 with errno set and, in *why (when
// given), a sentence for the person saying which check refused it.
int OpenStateRootFolder(StateFolders folders, std::string* why);

// The start-up check: the state root made or tightened as above. False with the reason in *why.
bool PrepareStateRoot(std::string* why);

// Opens the folder that holds the last segment of `relative` (a path below the state root, as
// StateRelativePath gives it), walking down from the state root (OpenStateRootFolder) one folder at a time without
// following a symbolic link, so that a link planted inside the state root cannot redirect a root
// process elsewhere. *leaf receives the last segment. Returns a descriptor the caller closes, or
// -1 with errno set (ELOOP or ENOTDIR for a planted link).
int OpenStateParent(const std::string& relative, StateFolders folders, std::string* leaf);

// Creates the folders above a path so that a write can succeed. Below the state root each missing
// folder is made owner-only (0700) and no folder on the way may be a symbolic link (one planted
// there makes this fail); elsewhere the folders are created as the process's umask allows.
bool EnsureParentFolders(const std::string& native_path);

}  // namespace lumiro::platform
