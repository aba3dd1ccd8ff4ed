// The program's own file and folder, and the process's current folder.
#pragma once

#include "platform/core/types.h"

// With a null module: the program's file as a Windows-style path is not needed here, so the native
// path is given (UTF-8 widened). Returns the length written, 0 on failure, `size` when cut.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
BOOL SetCurrentDirectoryW(LPCWSTR path);

namespace lumiro::platform {

// Makes the folder that holds the running program the current folder. False when it cannot.
bool EnterProgramFolder();

}  // namespace lumiro::platform
