// The print spooler over libcups: printers are CUPS queues on the CUPS server libcups names
// (its default, or CUPS_SERVER). Adding a printer connection asks the printer over IPP first, then
// creates or reuses a queue whose device URI is that printer, with a driver chosen for it.
// Printer handles are kernel objects (sync.h); every call may be made from any thread.
#pragma once

#include <string>

#include "platform/core/types.h"
#include "platform/os/spooler_auth.h"

struct PRINTER_INFO_1W {
    DWORD Flags;
    LPWSTR pDescription;
    LPWSTR pName;
    LPWSTR pComment;
};

inline constexpr DWORD PRINTER_ENUM_CONNECTION = 0x00000004;
inline constexpr DWORD ERROR_INVALID_LEVEL = 124;

// Level 1 only: the structure followed, in the same buffer, by its three strings. With no buffer
// or too small a `size`: FALSE, ERROR_INSUFFICIENT_BUFFER and the size in *needed.
BOOL GetPrinterW(HANDLE printer, DWORD level, BYTE* buffer, DWORD size, DWORD* needed);
BOOL ClosePrinter(HANDLE printer);

// The function the spooler exports as ordinal 204: takes a printer's name; here it only checks that
// the name reads as a printer connection, which nothing relies on.
BOOL SpoolerOrdinal204(LPCWSTR printer_name);

namespace lumiro::platform {

// Which rule picked the queue's driver.
enum class DriverRule {
    Reused,        // the printer already had a queue, which is kept as it is
    Driverless,    // the printer takes IPP Everywhere formats: CUPS builds the driver from its answer
    MakeAndModel,  // an installed driver for the make and model the printer reports
    Generic,       // neither: a generic PostScript driver (raw when none is installed)
};

struct PrinterConnectionInfo {
    std::wstring windows_name;  // "\\HOST:PORT\NAME"
    std::string queue;          // the CUPS queue
    std::string device_uri;
    std::string driver;         // the ppd-name given to CUPS ("everywhere", "drv:///...", "raw")
    std::string make_and_model; // what the printer reported
    std::string printer_uuid;   // its printer-uuid ("" when it reported none)
    DriverRule rule = DriverRule::Generic;
};

class SpoolerCancel;  // spooler_limits.h

// Adds (or finds) the queue for the printer at `url` ("http://IP:PORT/printers/NAME", unescaped).
// Returns a printer handle, or null with a Korean sentence for a person in *why. An address of no
// printer on the network (MayBePrinterHost) is refused, and so is a printer that asks for a log-in:
// the administrator's log-in is for this computer's CUPS alone (spooler_auth.h). Every request has
// its connect and total limits (spooler_limits.h); `cancel`, set from another thread, abandons the
// add at once, and a queue it made meanwhile is removed again.
HANDLE AddPrinterConnection(const std::wstring& url, std::wstring* why, SpoolerCancel* cancel = nullptr);

// Whether a printer may be at the dotted IPv4 address `host`, by the rules of adding: an address on
// a network (IsPrinterHostAllowed; loopback only where tests allow it) that is not the directed
// broadcast address of one of this computer's networks.
bool MayBePrinterHost(const std::string& host);

// Who a printer says it is: its printer-uuid and make and model (cleaned as the add cleans them).
struct PrinterIdentity {
    std::string uuid;
    std::string make_and_model;
};

enum class IdentityAnswer {
    Answered,
    RefusedAddress,  // not a printer address by the rules of adding: nobody was asked
    NoAnswer,        // no answer within the add's limits, or not an IPP printer's answer
    WantsLogIn,      // the printer asked for a log-in, which it is not given
};

// Asks the printer at `url` (as AddPrinterConnection takes it) who it is, with the add's limits.
IdentityAnswer AskPrinterIdentity(const std::wstring& url, PrinterIdentity* identity);

// Removes the queue that the add behind `printer` made (a reused queue stays). The handle stays open.
bool RemoveAddedQueue(HANDLE printer);

// How adding a printer connection ended.
enum class AddOutcome {
    Added,             // a handle was returned
    RefusedForRights,  // CUPS refused to make the queue for want of the right to administer printers
    Failed,            // any other failure (bad address, no CUPS, no printer, ...)
};

// AddPrinterConnection, asking CUPS as `login`'s user when it is given (see spooler_auth.h).
// A refusal for want of rights stops at once: nothing is left half-made in CUPS.
HANDLE AddPrinterConnectionAs(const std::wstring& url, const SpoolerCredentials* login, AddOutcome* outcome,
                              std::wstring* why, SpoolerCancel* cancel = nullptr);

// What a printer handle stands for; false for a handle that is not a printer.
bool GetPrinterConnectionInfo(HANDLE printer, PrinterConnectionInfo* info);

// The queue for a Windows-style printer name ("\\HOST:PORT\NAME", leading backslashes optional):
// the existing queue whose device URI is that printer. Empty when there is none.
std::string FindQueueForWindowsName(const std::wstring& windows_name);

// Sends CUPS's standard test page to the queue; the job id, or 0 on failure.
int PrintTestPageToQueue(const std::string& queue);

}  // namespace lumiro::platform
