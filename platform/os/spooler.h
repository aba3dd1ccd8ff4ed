// The print spooler's calls in the shape the system gives them: printer handles (GetPrinterW,
// ClosePrinter), the add of a printer connection as the connect-to-printer dialog makes it, and the
// spooler's ordinal 204. As the system's spooler routes each call to a print provider, these calls
// hold the handles and forward the work to the PrintProvider the program installed at start
// (printing/ implements one over CUPS). Without a provider every call fails and adds nothing.
//
// Ownership: a printer handle is a kernel object (sync.h) holding a copy of what the provider
// reported; the provider is the installer's and lives as long as the process.
// Threading: every call may be made from any thread; the provider is installed once at start,
// before any thread that prints is made, and only read afterwards.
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
// the name reads as a printer connection (the provider's reading), which nothing relies on.
BOOL SpoolerOrdinal204(LPCWSTR printer_name);

namespace lumiro::platform {

// Which rule picked the queue's driver.
enum class DriverRule {
    Reused,        // the printer already had a queue, which is kept as it is
    Driverless,    // the printer takes IPP Everywhere formats: CUPS builds the driver from its answer
    MakeAndModel,  // an installed driver for the make and model the printer reports
    Generic,       // neither: a generic PostScript driver (raw when none is installed)
};

// What a printer handle stands for.
struct PrinterConnectionInfo {
    std::wstring windows_name;  // "\\HOST:PORT\NAME"
    std::string queue;          // the CUPS queue
    std::string device_uri;
    std::string driver;         // the ppd-name given to CUPS ("everywhere", "drv:///...", "raw")
    std::string make_and_model; // what the printer reported
    std::string printer_uuid;   // its printer-uuid ("" when it reported none)
    DriverRule rule = DriverRule::Generic;
};

// How adding a printer connection ended.
enum class AddOutcome {
    Added,             // a handle was returned
    RefusedForRights,  // the print system refused to make the queue for want of the right to administer printers
    Failed,            // any other failure (bad address, no print system, no printer, ...)
};

// The "give up" of one add, set by whoever abandons it (the dialog's "취소").
// Ownership: the adder's; it must outlive the add. Threading: Cancel from any thread.
class SpoolerCancel {
public:
    void Cancel();
    bool Cancelled() const;
    // What a connect call polls while it connects (non-zero: give up).
    int* ConnectFlag() { return &m_nCancelled; }

private:
    int m_nCancelled = 0;  // read and written through std::atomic_ref
};

// The print provider the spooler forwards to.
// Ownership: the installer's (InstallPrintProvider); never destroyed while the process runs.
// Threading: every call may come from any thread, several at once.
class PrintProvider {
public:
    virtual ~PrintProvider() = default;
    // Adds (or finds) the queue for the printer at `url` ("http://IP:PORT/printers/NAME",
    // unescaped), asking the print system as `login`'s user when it is given; `cancel`, set from
    // another thread, abandons the add at once and whatever it made goes again. True with *info;
    // false with *outcome and a sentence for a person in *why.
    virtual bool AddConnection(const std::wstring& url, const SpoolerCredentials* login, SpoolerCancel* cancel,
                               PrinterConnectionInfo* info, AddOutcome* outcome, std::wstring* why) = 0;
    // Removes the queue an add made (a reused queue stays).
    virtual bool RemoveAddedQueue(const PrinterConnectionInfo& info) = 0;
    // Whether `name` reads as a printer connection's name ("\\HOST:PORT\NAME").
    virtual bool IsConnectionName(const std::wstring& name) = 0;
    // The queue that prints to the printer named `windows_name`; "" when there is none.
    virtual std::string FindQueue(const std::wstring& windows_name) = 0;
    // Sends the standard test page to `queue`: the job id, or 0 with the reason in *why.
    virtual int PrintTestPage(const std::string& queue, std::string* why) = 0;
    // The print server a person is asked to log in to, as they know it ("localhost", ...).
    virtual std::string ServerForPeople() = 0;
};

// Installs `provider` (once, at start; null removes it, for tests). The caller keeps it alive.
void InstallPrintProvider(PrintProvider* provider);
PrintProvider* InstalledPrintProvider();

// Adds (or finds) the queue for the printer at `url` through the provider. Returns a printer
// handle, or null with a Korean sentence for a person in *why.
HANDLE AddPrinterConnection(const std::wstring& url, std::wstring* why, SpoolerCancel* cancel = nullptr);

// AddPrinterConnection, asking the print system as `login`'s user when it is given. A refusal for
// want of rights stops at once: nothing is left half-made.
HANDLE AddPrinterConnectionAs(const std::wstring& url, const SpoolerCredentials* login, AddOutcome* outcome,
                              std::wstring* why, SpoolerCancel* cancel = nullptr);

// Removes the queue that the add behind `printer` made (a reused queue stays). The handle stays open.
bool RemoveAddedQueue(HANDLE printer);

// What a printer handle stands for; false for a handle that is not a printer.
bool GetPrinterConnectionInfo(HANDLE printer, PrinterConnectionInfo* info);

// The queue for a Windows-style printer name ("\\HOST:PORT\NAME", leading backslashes optional):
// the existing queue whose device is that printer. Empty when there is none.
std::string FindQueueForWindowsName(const std::wstring& windows_name);

// Sends the standard test page to the queue; the job id, or 0 with the reason in *why.
int PrintTestPageToQueue(const std::string& queue, std::string* why = nullptr);

// The print server a person is asked to log in to ("localhost" without a provider).
std::string SpoolerServerForPeople();

}  // namespace lumiro::platform
