// The C runtime's file calls that the system uses, with Windows-style paths mapped under the state root.
#pragma once

#include <cstdio>
#include <string>

#include "platform/core/types.h"

using errno_t = int;

// fopen with the path mapped. A drive path is opened below the state root without following a
// symbolic link anywhere on the way (a link planted there fails the call with ELOOP or ENOTDIR),
// only as a regular file with a single name, and a write or append creates missing folders (0700)
// and the file (0600) owner-only. Other paths are opened as they are.
errno_t fopen_s(FILE** file, const char* path, const char* mode);
FILE* _wfopen(const wchar_t* path, const wchar_t* mode);

namespace lumiro::platform {

// The open(2) flags of an fopen mode ("r", "w+", "a+b", "wx", ...), O_CLOEXEC included; -1 for a
// mode fopen would refuse.
int OpenFlagsForMode(const char* mode);

// Opens a native path below the state root as fopen_s does for a drive path: a descriptor, or -1
// with errno set. open_flags as OpenFlagsForMode gives them. No link is followed on the way; a file
// opened for writing must be a regular file of this user's with no second name.
int OpenStateFile(const std::string& native_path, int open_flags);

}  // namespace lumiro::platform
