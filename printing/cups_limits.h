// Bounds on the spooler's talk with CUPS and with the box's printer, so that adding a printer cannot
// hang: a connect limit and a total limit on every request (a peer that accepts and never answers,
// or trickles a byte every few seconds, is cut off when the total limit passes), a size bound on
// what the printer may answer, and a way for another thread to abandon an add at once.
//
// How a request is cut: a RequestWatch runs beside it on a thread of its own and shuts the
// connection down (httpShutdown) when the limit passes or the add is cancelled; libcups' blocked read
// then returns and the request fails. The cancel of the add in progress is the calling thread's
// (CancelScope), so every request the thread makes meanwhile obeys it without passing it along.
//
// Ownership: connections and answers returned here are the caller's (cups_calls.h owns them);
// CancelScope borrows the cancel. Threading: SpoolerCancel (platform/os/spooler.h) may be set from
// any thread; the settings are read when a request starts; the current cancel is per thread.
#pragma once

#include <cups/cups.h>

#include <cstddef>
#include <string>

#include "platform/os/spooler.h"

namespace lumiro::printing {

using lumiro::platform::SpoolerCancel;

struct SpoolerSettings {
    int printer_connect_ms = 5000;   // the box's printer: making the connection
    int printer_request_ms = 15000;  // and one whole request, answer included
    int spooler_connect_ms = 5000;   // this computer's CUPS
    int spooler_request_ms = 30000;  // it may ask the printer itself while it makes a driverless queue
    std::size_t printer_answer_limit = 1024 * 1024;  // the IPP answer's bytes; a larger one fails
    bool loopback_printers = false;  // tests only: their box scheduler listens on loopback
};

// Production code never changes them; tests shrink the limits and allow loopback printers.
SpoolerSettings CurrentSpoolerSettings();
void SetSpoolerSettings(const SpoolerSettings& settings);
void ResetSpoolerSettings();

// Makes `cancel` the calling thread's current cancel while it lives (null: none).
// Ownership: borrows the cancel. Threading: lives and dies on the thread whose cancel it sets.
class CancelScope {
public:
    explicit CancelScope(SpoolerCancel* cancel);
    ~CancelScope();
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    SpoolerCancel* m_pPrevious;
};

// The calling thread's current cancel, or null.
SpoolerCancel* CurrentCancel();
bool CurrentAddCancelled();

// Connections, each with its connect limit and the current cancel; null on failure.
http_t* ConnectToPrinterHost(const char* host, int port);
http_t* ConnectToLocalSpooler();

// cupsDoRequest to this computer's CUPS within spooler_request_ms (frees `request`).
ipp_t* DoSpoolerRequest(http_t* http, ipp_t* request, const char* resource);

// One request to the box's printer within printer_request_ms, its answer read through a bounded
// reader (printer_answer_limit bytes); frees `request`. The answer, or null; *status (when given)
// the IPP status of the answer. A printer is sent no log-in: the request carries no Authorization,
// and a printer that asks for one (HTTP 401) is not answered but reported, with *status
// IPP_STATUS_ERROR_NOT_AUTHENTICATED (PrinterAskedForLogIn).
ipp_t* DoPrinterRequest(http_t* http, ipp_t* request, const char* resource, ipp_status_t* status);

// cupsDoRequest to this computer's CUPS with libcups' own time-outs (the connection's), for the
// quick looks at jobs and queues (frees `request`).
ipp_t* DoQuickSpoolerRequest(http_t* http, ipp_t* request, const char* resource);

// A URI as the trace may show it: without the "user:password@" a device URI may carry.
std::string UriForTrace(const std::string& uri);

// Whether a printer request's status says that the printer wants a log-in the wizard does not give.
bool PrinterAskedForLogIn(ipp_status_t status);

}  // namespace lumiro::printing
