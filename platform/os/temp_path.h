// GetTempPathW: the program's temporary folder, a private folder under the state root.
//
// The folder is "C:\Temp\" in the system's code, which the drive mapping puts at
// <state root>/drive_c/Temp. Downloads land there and are started from there, so nobody but this
// user may reach it: it is made owner-only (0700), an existing one is refused unless it is a real
// folder (no symbolic link anywhere below the state root) owned by this user, and group or other
// rights found on it are taken away. May be called from any thread.
#pragma once

#include <string>

#include "platform/core/types.h"

// The temporary folder's Windows path, with its trailing backslash.
inline constexpr wchar_t TEMP_FOLDER_PATH[] = L"C:\\Temp\\";

// Writes the folder's path with its NUL and returns its length without the NUL, once the folder
// exists and is private. When `size` characters cannot hold it (or `buffer` is null) nothing is
// written and the size needed, NUL included, is returned, as Windows does. 0 with the last error
// set when the folder cannot be made or is not safe to use.
DWORD GetTempPathW(DWORD size, LPWSTR buffer);

namespace lumiro::platform {

// Makes the temporary folder (and the folders above it below the state root) and checks it, as
// GetTempPathW does; its native path, or empty on failure with errno set.
std::string PrivateTempFolder();

}  // namespace lumiro::platform
