// Files the program writes where a setting names the place (page pictures, the start-up report):
// opened without following a link, created new where they are new, and only when what is opened
// is this user's own, so that a name planted beforehand cannot send the writing anywhere else.
//
// Threads: any thread; each call stands alone.
#pragma once

#include <sys/types.h>

#include <string>

namespace lumiro::platform {

// The folder `path` (not a link itself), when it belongs to this user and neither group nor others
// may write it: a descriptor the caller closes, or -1.
int OpenOwnFolder(const std::string& path);

// A new file `name` in `folder`: a file of that name left there before is removed first (the folder
// is ours, so no one else can put one back), then it is created with O_EXCL. A descriptor for
// writing the caller closes, or -1.
int CreateFreshFile(int folder, const std::string& name, mode_t mode);

// `name` in `folder` (AT_FDCWD: `name` is a path) opened for appending, created when missing: a
// regular file of this user's with no other name, not reached through a link at its last step.
// A descriptor the caller closes, or -1.
int OpenOwnAppendFile(int folder, const std::string& name, mode_t mode);

}  // namespace lumiro::platform
