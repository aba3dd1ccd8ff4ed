// The shell's "rundll32" verb for the printer user interface: "printui.dll,PrintUIEntry /k /n NAME"
// sends CUPS's standard test page to the queue of the printer NAME ("\\HOST:PORT\NAME" as
// GetPrinterW gives it; spooler.h maps it to the queue).
#pragma once

#include <string>

#include "platform/core/types.h"

namespace lumiro::platform {

// What a PrintUIEntry command line asks for.
struct PrintUiCommand {
    bool test_page = false;  // "/k"
    std::wstring printer;    // after "/n": the rest of the line, quotes taken off
};

// Reads "printui.dll,PrintUIEntry ARGS" (the library and entry names compare ignoring case).
bool ParsePrintUiEntry(const std::wstring& parameters, PrintUiCommand* command);

// Carries the command out on the calling thread: the job id of the test page, or 0.
int RunPrintUiEntry(const std::wstring& parameters);

// True for the program names that mean rundll32 ("rundll32", "rundll32.exe", any case).
bool IsRunDll32(const std::wstring& file);

}  // namespace lumiro::platform

// The shell's start-a-program call, for now only for "rundll32" with a PrintUIEntry command line:
// the command runs on a thread of its own, as the program would run beside the caller, and the
// call returns at once with a value above 32. Any other program: SE_ERR_FNF (2).
inline constexpr int SE_ERR_FNF = 2;
HINSTANCE ShellExecuteW(HWND hwnd, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, int show);
