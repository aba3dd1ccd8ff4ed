// Adding a printer connection over CUPS: the print provider the spooler (platform/os/spooler.h)
// forwards to. Printers are CUPS queues on the CUPS server libcups names (its default, or
// CUPS_SERVER). Adding asks the printer over IPP first, then creates or reuses a queue whose device
// URI is that printer, with a driver chosen for it: driverless when the printer offers IPP
// Everywhere formats (and CUPS accepts it), else an installed driver for its make and model, else
// the generic PostScript driver. An address of no printer on the network (MayBePrinterHost) is
// refused, and so is a printer that asks for a log-in: the administrator's log-in is for this
// computer's CUPS alone (cups_login.h). Every request has its connect and total limits
// (cups_limits.h); the add's cancel abandons it at once, and a queue it made meanwhile is removed.
//
// Ownership: the provider is made once, by InstallCupsPrintProvider, and never destroyed; handles
// are the spooler's. Threading: any thread; an add runs on the thread that asks for it, and its
// cancel may be set from any other.
#pragma once

#include <string>

#include "platform/os/spooler.h"

namespace lumiro::printing {

using lumiro::platform::AddOutcome;
using lumiro::platform::DriverRule;
using lumiro::platform::PrinterConnectionInfo;

// Installs the CUPS provider into the spooler; called once at start by the program (and by tests
// that add printers). Idempotent.
void InstallCupsPrintProvider();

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

// Asks the printer at `url` (as the add takes it) who it is, with the add's limits.
IdentityAnswer AskPrinterIdentity(const std::wstring& url, PrinterIdentity* identity);

}  // namespace lumiro::printing
