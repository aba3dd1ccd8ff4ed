// ShellExecuteW: "open" on a program file starts it.
//
// How a file is recognised as a program here (the Linux side of an installer): it must be a
// regular file (a symbolic link is not followed) owned by this user that nobody else may write,
// and it must begin with "#!" (a script for the interpreter its first line names) or with the
// ELF signature 0x7F 'E' 'L' 'F'. Such a file is made executable for its owner (a download arrives
// as 0600) and started through the descriptor it was checked on (StartProgramDescriptor below), so
// a file swapped in under the same name between the check and the start is never what runs. Any
// other file has no program to open it here (SE_ERR_NOASSOC). A program that cannot be started
// (the exec itself fails) is an error, not a success. "rundll32" (any verb) is the printer user interface of shell_print.h,
// started there on a thread of its own.
//
// Threads: may be called from any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/core/types.h"

// The error values of ShellExecuteW (a result of 32 or less is an error).
inline constexpr INT_PTR SE_ERR_FNF = 2;
inline constexpr INT_PTR SE_ERR_PNF = 3;
inline constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
inline constexpr INT_PTR SE_ERR_OOM = 8;
inline constexpr INT_PTR SE_ERR_NOASSOC = 31;
// What a successful start returns (any value above 32 means success).
inline constexpr INT_PTR SHELL_EXECUTE_STARTED = 42;

// `verb` "open" (or null, the default verb) on `file` (mapped under the state root when it is a
// drive path). `window` and `show` are accepted and not used: the program opens its own windows.
// Any other verb gives SE_ERR_NOASSOC.
HINSTANCE ShellExecuteW(HWND window, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show);

namespace lumiro::platform {

// The environment a started program gets, not the caller's: PATH (the system's own folders, never
// the caller's PATH, which under sudo -E can name a user's folders), HOME (the effective user's home
// from the user database), the locale variables (LANG, LANGUAGE, LC_*) and the display variables
// (DISPLAY, XAUTHORITY, WAYLAND_DISPLAY) as the caller has them. Each entry "NAME=value".
std::vector<std::string> CleanProgramEnvironment();

// Starts the program open on `fd` (checked by the caller: a regular, executable file; a script's
// interpreter reads it through the descriptor, which is left open for it in the child) with
// argument 0 `name`, then the parameters split at white space, the clean environment above, the
// working folder `directory` (or the current one), a session of its own (so it outlives the program
// that started it), and no other descriptor besides standard input, output and error. Returns once
// the program runs or has failed to start: 0, or the ShellExecuteW error (SE_ERR_NOASSOC for a file
// the kernel cannot execute, SE_ERR_ACCESSDENIED, SE_ERR_OOM). `fd` stays the caller's to close.
INT_PTR StartProgramDescriptor(int fd, const std::string& name, LPCWSTR parameters, const std::string& directory);

}  // namespace lumiro::platform
