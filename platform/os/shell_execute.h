// ShellExecuteW: "open" on a program file starts it.
//
// How a file is recognised as a program here (the Linux side of an installer): it must be a
// regular file (a symbolic link is not followed) owned by this user that nobody else may write,
// and it must begin with "#!" (a script for the interpreter its first line names) or with the
// ELF signature 0x7F 'E' 'L' 'F'. Such a file is made executable for its owner (a download arrives
// as 0600) and started with posix_spawn: argument 0 is its path, then the parameters split at
// white space, the current environment, the working folder given (or the current one), a session
// of its own (so it outlives the program that started it), and no descriptor besides standard
// input, output and error. The call does not wait for it. Any other file has no program to open
// it here (SE_ERR_NOASSOC). "rundll32" (any verb) is the printer user interface of shell_print.h,
// started there on a thread of its own.
//
// Threads: may be called from any thread.
#pragma once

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
