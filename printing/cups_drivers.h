// Choosing a driver among those this computer's CUPS has installed, for a printer that does not
// take IPP Everywhere's formats: an installed driver for the make and model the printer reports,
// else the generic PostScript driver, else none (a raw queue).
//
// Ownership: no objects; the connection is the caller's. Threading: any thread, on the calling
// thread's connection and add (its limits and cancel, cups_limits.h).
#pragma once

#include <cups/cups.h>

#include <string>

namespace lumiro::printing {

// The installed driver whose make and model is the printer's: the same words exactly, or those
// words followed by the driver's own note (", hpcups 3.22"). Exact matches come first. "" when
// there is none (and for the words a raw share reports).
std::string DriverForModel(http_t* http, const std::string& make_and_model);

// The generic PostScript driver's ppd-name, or "raw" when none is installed.
std::string GenericDriver(http_t* http);

}  // namespace lumiro::printing
