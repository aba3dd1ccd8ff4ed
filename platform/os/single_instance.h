// Named mutexes for refusing a second instance: CreateMutexW over lock files in the runtime folder.
//
// A named mutex is the file mutex-<hex of the name's UTF-8 bytes> in the runtime folder
// ($XDG_RUNTIME_DIR/lumiro-wizard when that names a real folder of this user's, never another
// user's, as it does for root under su or sudo -E; else /run/lumiro-wizard for root, else
// /tmp/lumiro-wizard-<uid>), a folder made owner-only and refused unless it is this user's own and
// nobody else may write it. The first creator holds an exclusive flock on the file for as long as
// its handle is open; the kernel drops the lock when the process ends, so a crashed instance
// leaves nothing behind. The files themselves stay (removing one could part two processes that
// opened it from a third that makes it anew); only the lock counts. Names compare exactly, as
// Windows object names do.
//
// The handles are kernel objects (sync.h): CloseHandle releases the name. A mutex here only
// marks the instance: it cannot be waited on, and children started with exec do not inherit it.
#pragma once

#include <cstddef>
#include <string>

#include "platform/core/types.h"

inline constexpr DWORD ERROR_FILENAME_EXCED_RANGE = 206;

namespace lumiro::platform {

// The longest name, in UTF-8 bytes, that a mutex may have here.
inline constexpr std::size_t MUTEX_NAME_LIMIT = 120;

// The folder the lock files live in (see the top of this file), made and checked; empty when it
// cannot be made or is not safe to use.
std::string RuntimeFolder();

}  // namespace lumiro::platform

// Creates the named mutex, or opens it when it exists (in this or another process): the handle is
// then valid and GetLastError() is ERROR_ALREADY_EXISTS (ERROR_SUCCESS for a new one).
// `initial_owner` and `security` are accepted; the creator always holds the name. Unnamed
// mutexes are not supported (ERROR_NOT_SUPPORTED), nor names longer than MUTEX_NAME_LIMIT
// (ERROR_FILENAME_EXCED_RANGE). Null with ERROR_ACCESS_DENIED when the runtime folder is unsafe.
HANDLE CreateMutexW(void* security, BOOL initial_owner, LPCWSTR name);
