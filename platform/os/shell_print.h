// The shell's "rundll32" verb for the printer user interface: "printui.dll,PrintUIEntry /k /n NAME"
// sends the standard test page to the queue of the printer NAME ("\\HOST:PORT\NAME" as
// GetPrinterW gives it; spooler.h maps it to the queue).
#pragma once

#include <cstdint>
#include <string>

#include "platform/core/types.h"
#include "platform/os/shell_execute.h"  // ShellExecuteW, which hands rundll32 to this file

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

// What ShellExecuteW (shell_execute.h) does for rundll32: the command runs on a thread of its own,
// as the program would run beside the caller, and the call returns at once. Each start gets the
// next ticket (1, 2, ...), which it returns.
std::uint64_t StartPrintUiEntry(const std::wstring& parameters);

// What became of a started command, for whoever wants to follow the job it sent (the printer-added
// page): the queue and the job id, or job 0 with CUPS's reason.
struct PrintUiOutcome {
    std::string queue;
    int job_id = 0;
    std::string why;
};
// The ticket of the latest start (0 before any).
std::uint64_t LastPrintUiTicket();
// True, with the outcome, once the command of `ticket` has finished; the latest few are kept.
bool FindPrintUiOutcome(std::uint64_t ticket, PrintUiOutcome* outcome);

}  // namespace lumiro::platform

