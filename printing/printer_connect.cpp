// Adding a printer connection over libcups: asking the printer, choosing the driver, making or
// reusing the queue, and the test page; the CUPS print provider that the spooler forwards to.
#include "printing/printer_connect.h"

#include <cups/cups.h>
#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/debug_trace.h"
#include "platform/os/text.h"
#include "printing/cups_calls.h"
#include "printing/cups_drivers.h"
#include "printing/cups_limits.h"
#include "printing/cups_login.h"
#include "printing/print_jobs.h"
#include "printing/printer_address.h"

// Declares the trace channel that this file's TRACE lines write to.
LUMIRO_TRACE_CHANNEL(printing);

namespace lumiro::printing {
namespace {

using lumiro::platform::PrintProvider;
using lumiro::platform::SpoolerCredentials;

constexpr int QUEUE_SUFFIX_MAX = 99;        // "NAME_2" .. "NAME_99" when NAME belongs to another printer

// Texts for the person, handed back in *why. Wherever the add turns out to be cancelled,
// WHY_CANCELLED is chosen over the others.
const wchar_t* const WHY_BAD_ADDRESS = L"프린터 주소가 올바르지 않습니다.";
const wchar_t* const WHY_NO_ANSWER = L"프린터가 응답하지 않습니다. 프린터 서버의 주소와 프린터 이름을 확인하십시오.";
const wchar_t* const WHY_NO_CUPS = L"인쇄 시스템(CUPS)에 연결할 수 없습니다. CUPS가 실행 중인지 확인하십시오.";
const wchar_t* const WHY_NOT_ADDED = L"프린터를 추가하지 못했습니다. 프린터를 추가할 권한이 있는지 확인하십시오.";
const wchar_t* const WHY_CANCELLED = L"프린터 추가를 취소했습니다.";
const wchar_t* const WHY_PRINTER_WANTS_LOG_IN =
    L"프린터가 로그인을 요구합니다. 이 프로그램은 프린터에 이름과 암호를 보내지 않으므로 프린터를 추가하지 못했습니다.";

using cups::Http;
using cups::Ipp;
using cups::LocalQueueUri;
using cups::NamedGroups;
using cups::RequestSucceeded;
using cups::StringOf;

// Every connection and request below has its connect and total limits (cups_limits.h).
Http ConnectToSpooler() {
    NeverPromptOnTerminal();
    // Every connection to the local spooler in this file goes through this helper. The returned
    // Http compares equal to nullptr when no connection was made.
    return Http(ConnectToLocalSpooler());
}

// What the printer says about itself, asked at its own address.
struct PrinterAnswer {
    std::string make_and_model;
    std::string info;
    std::string uuid;
    // True when document-format-supported lists image/pwg-raster or image/urf. AddConnection then
    // tries the "everywhere" driver first.
    bool driverless = false;
};

// The longest printer-uuid kept ("urn:uuid:" and 36 characters is what printers send).
constexpr std::size_t PRINTER_UUID_MAX = 127;

// A printer-uuid as it may be remembered and compared: printable ASCII without blanks, or nothing.
std::string CleanUuid(const std::string& uuid) {
    // An oversize uuid, or one with any blank, control or non-ASCII byte, is dropped whole rather
    // than cut. A kept uuid is therefore exactly what the printer sent.
    if (uuid.size() > PRINTER_UUID_MAX) return "";
    for (char c : uuid)
        if (c <= ' ' || c >= 0x7F) return "";
    return uuid;
}

// The formats that decide the driver, among all a printer takes (for the trace).
std::string DecidingFormats(ipp_attribute_t* formats) {
    // Gives for example "image/pwg-raster, image/urf among 12 formats" or "no IPP Everywhere
    // format among 3 formats".
    if (formats == nullptr) return "no formats";
    std::string out;
    for (const char* format : {"image/pwg-raster", "image/urf"})
        if (ippContainsString(formats, format)) out += std::string(out.empty() ? "" : ", ") + format;
    return (out.empty() ? std::string("no IPP Everywhere format") : out) + " among " +
           std::to_string(ippGetCount(formats)) + " formats";
}

// Connects to the printer itself, not the spooler, and sends Get-Printer-Attributes for the four
// wanted attributes. The result is NoAnswer on no connection or a failed request, WantsLogIn when
// the printer asked for a log-in, and Answered once *answer is filled. *answer is written only on
// Answered.
IdentityAnswer AskPrinter(const PrinterAddress& address, const std::string& device_uri, PrinterAnswer* answer) {
    Http http(ConnectToPrinterHost(address.host.c_str(), address.port));
    if (http == nullptr) {
        TRACE("the printer at %s:%d: no connection", address.host.c_str(), address.port);
        return IdentityAnswer::NoAnswer;
    }
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, device_uri.c_str());
    static const char* const WANTED[] = {"printer-make-and-model", "printer-info", "document-format-supported",
                                         "printer-uuid"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 4, nullptr, WANTED);
    // libcups percent-encodes the path as it sends it: encoded here too, a blank would reach the
    // printer as "%2520".
    const std::string resource = "/printers/" + address.name;
    ipp_status_t status = IPP_STATUS_ERROR_INTERNAL;
    Ipp response(DoPrinterRequest(http.get(), request, resource.c_str(), &status));
    // Checked before the response, so a printer that asks for a log-in is reported as such and not
    // as one that did not answer.
    if (PrinterAskedForLogIn(status)) {
        TRACE("the printer %s asks for a log-in: it is given none", device_uri.c_str());
        return IdentityAnswer::WantsLogIn;
    }
    // Statuses above IPP_STATUS_OK_EVENTS_COMPLETE are the error range, so any successful IPP
    // status passes this check.
    if (response == nullptr || status > IPP_STATUS_OK_EVENTS_COMPLETE) {
        TRACE("the printer %s gave no printer's answer (%s)", device_uri.c_str(), ippErrorString(status));
        return IdentityAnswer::NoAnswer;
    }
    // The printer's own words go to CUPS and onto pages: cut, and without control characters.
    answer->make_and_model = CleanPrinterText(StringOf(response.get(), "printer-make-and-model"), PRINTER_TEXT_MAX);
    answer->info = CleanPrinterText(StringOf(response.get(), "printer-info"), PRINTER_TEXT_MAX);
    answer->uuid = CleanUuid(StringOf(response.get(), "printer-uuid"));
    ipp_attribute_t* formats = ippFindAttribute(response.get(), "document-format-supported", IPP_TAG_MIMETYPE);
    // The formats CUPS's IPP Everywhere driver can produce; a raw queue that passes data through
    // to a USB printer offers none of them.
    answer->driverless = formats != nullptr && (ippContainsString(formats, "image/pwg-raster") ||
                                                ippContainsString(formats, "image/urf"));
    TRACE("the printer %s is \"%s\" (uuid %s), info \"%s\", %s", device_uri.c_str(), answer->make_and_model.c_str(),
          answer->uuid.empty() ? "none" : answer->uuid.c_str(), answer->info.c_str(), DecidingFormats(formats).c_str());
    return IdentityAnswer::Answered;
}

// A CUPS queue as ListQueues reports it: its name and the device URI it prints to, compared as a
// string with DeviceUriFor's result.
struct Queue {
    std::string name;
    std::string device_uri;
};

// Appends each reported queue's name and device URI to *queues without clearing it first. Returns
// false when CUPS gives no response or an error. A "not found" answer counts as success with
// nothing appended.
bool ListQueues(http_t* http, std::vector<Queue>* queues) {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    static const char* const WANTED[] = {"printer-name", "device-uri"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, WANTED);
    Ipp response(DoSpoolerRequest(http, request, "/"));
    // A server without a single queue answers "not found".
    if (response == nullptr) return false;
    if (cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE) return cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND;
    for (auto& [name, uri] : NamedGroups(response.get(), "printer-name", "device-uri")) {
        queues->push_back(Queue{std::move(name), std::move(uri)});
    }
    return true;
}

// Names are compared without regard to case. A free base is returned as it is; otherwise _2 up to
// _99 are tried, with the base cut so the whole name stays within PRINTER_NAME_MAX. A 127-byte
// base becomes its first 125 bytes plus "_2". Returns "" when every name is taken.
std::string UnusedQueueName(const std::vector<Queue>& queues, const std::string& base) {
    auto taken = [&](const std::string& n) {
        return std::any_of(queues.begin(), queues.end(), [&](const Queue& q) { return strcasecmp(q.name.c_str(), n.c_str()) == 0; });
    };
    if (!taken(base)) return base;
    for (int i = 2; i <= QUEUE_SUFFIX_MAX; ++i) {
        std::string suffix = "_" + std::to_string(i);
        std::string name = base.substr(0, PRINTER_NAME_MAX - suffix.size()) + suffix;
        if (!taken(name)) return name;
    }
    return "";
}

// Sends CUPS-Add-Modify-Printer to /admin/ for info.queue, with info.driver as ppd-name and
// info.device_uri as the device. The queue is made idle, accepting and not shared. description and
// location become printer-info and printer-location. True only when CUPS reports success.
bool CreateQueue(http_t* http, const PrinterConnectionInfo& info, const std::string& description, const std::string& location) {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, LocalQueueUri(info.queue).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "ppd-name", nullptr, info.driver.c_str());
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, info.device_uri.c_str());
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-info", nullptr, description.c_str());
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_TEXT, "printer-location", nullptr, location.c_str());
    ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
    ippAddBoolean(request, IPP_TAG_PRINTER, "printer-is-shared", 0);
    ippAddInteger(request, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
    Ipp response(DoSpoolerRequest(http, request, "/admin/"));
    const bool made = RequestSucceeded(response);
    TRACE("queue %s -> %s with driver %s: %s", info.queue.c_str(), info.device_uri.c_str(), info.driver.c_str(),
          made ? "made" : "not made");
    return made;
}

// Sends CUPS-Delete-Printer for `queue` to /admin/ and returns true only on success. It undoes the
// queue of a cancelled add and serves RemoveAddedQueue.
bool DeleteQueue(http_t* http, const std::string& queue) {
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_DELETE_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, LocalQueueUri(queue).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    Ipp response(DoSpoolerRequest(http, request, "/admin/"));
    const bool removed = RequestSucceeded(response);
    TRACE("queue %s: %s", queue.c_str(), removed ? "removed" : "not removed");
    return removed;
}



// The add, as the spooler's AddPrinterConnectionAs asks for it.
bool AddConnection(const std::wstring& url, const SpoolerCredentials* login, SpoolerCancel* cancel,
                   PrinterConnectionInfo* out, AddOutcome* outcome, std::wstring* why) {
    // Holds the given cancel in scope for the whole call. CurrentAddCancelled is checked after
    // each failure to tell a cancel from other causes.
    const CancelScope scope(cancel);
    *outcome = AddOutcome::Failed;
    // *outcome is set to Failed first, so every false return below leaves it Failed except the
    // path through `refused`. The log-in given, if any, is held in `as` until the call returns.
    std::optional<SpoolerLogin> as;
    if (login != nullptr) as.emplace(*login);
    TRACE("adding %s%s", platform::WideToUtf8(url).c_str(), login != nullptr ? ", asking CUPS as the user given" : "");
    // A refusal for want of rights ends the adding before anything else is tried, so that the
    // person can be asked for an administrator's log-in and the whole adding done again as that user.
    auto refused = [&] {
        *outcome = AddOutcome::RefusedForRights;
        *why = RefusedForRightsMessage();
        return false;
    };
    PrinterAddress address;
    // Parsing and the host check come before any CUPS call, so a malformed or refused address
    // never reaches the spooler.
    if (!ParsePrinterAddress(url, &address) || !MayBePrinterHost(address.host)) {
        TRACE("not a printer's address: refused");
        *why = WHY_BAD_ADDRESS;
        return false;
    }
    PrinterConnectionInfo info;
    // Both names come from the address alone. The queue name is picked later, and only when no
    // queue already prints to this device URI.
    info.windows_name = WindowsNameFor(address);
    info.device_uri = DeviceUriFor(address);

    Http spooler = ConnectToSpooler();
    std::vector<Queue> queues;
    // The queue list is read before the printer is asked, so an unreachable CUPS is reported
    // first. The same list serves the reuse check and the choice of a free name.
    if (spooler == nullptr || !ListQueues(spooler.get(), &queues)) {
        TRACE("this computer's CUPS (%s) does not answer", cupsServer());
        *why = CurrentAddCancelled() ? WHY_CANCELLED : WHY_NO_CUPS;
        return false;
    }
    PrinterAnswer answer;
    // The printer must answer even when a queue for it already exists, because the reuse check
    // comes after this.
    const IdentityAnswer asked = AskPrinter(address, info.device_uri, &answer);
    if (asked != IdentityAnswer::Answered) {
        *why = CurrentAddCancelled()                    ? WHY_CANCELLED
               : asked == IdentityAnswer::WantsLogIn ? WHY_PRINTER_WANTS_LOG_IN
                                                      : WHY_NO_ANSWER;
        return false;
    }
    info.make_and_model = answer.make_and_model;
    info.printer_uuid = answer.uuid;
    // A queue whose device URI equals this one, spelled exactly as DeviceUriFor writes it, is kept
    // with its own driver and options. info.driver stays empty in that case.
    for (const Queue& q : queues) {
        if (q.device_uri == info.device_uri) {
            TRACE("queue %s already prints to %s: reused as it is", q.name.c_str(), info.device_uri.c_str());
            info.queue = q.name;
            info.rule = DriverRule::Reused;
            *out = std::move(info);
            *outcome = AddOutcome::Added;
            return true;
        }
    }
    // A printer named "Office Printer" yields queue "Office_Printer", or "Office_Printer_2" if
    // that name is taken in any letter case.
    info.queue = UnusedQueueName(queues, QueueNameFor(address.name));
    if (info.queue.empty()) {
        TRACE("every queue name for \"%s\" is taken", address.name.c_str());
        *why = WHY_NOT_ADDED;
        return false;
    }
    const std::string description = !answer.info.empty() ? answer.info : address.name;
    const std::string location = address.host + ":" + std::to_string(address.port);
    // Driverless first when the printer offers it; should CUPS still refuse (it checks more
    // attributes than the formats), the printer gets a driver as if it had not offered it.
    bool added = false;
    if (answer.driverless) {
        info.driver = "everywhere";
        info.rule = DriverRule::Driverless;
        TRACE("driver rule: driverless, since the printer offers IPP Everywhere formats");
        added = CreateQueue(spooler.get(), info, description, location);
        // A refusal for rights leaves through `refused` at once, without trying a driver.
        if (!added && LastRequestRefusedForRights()) {
            TRACE("CUPS refused to make the queue for want of the right to administer printers");
            return refused();
        }
        if (!added) TRACE("CUPS did not make a driverless queue (%s): a driver is chosen instead", cupsLastErrorString());
    }
    if (!added) {
        // An installed driver matching the make and model is preferred. When none is found,
        // GenericDriver's choice is used, and info.rule records which rule applied.
        info.driver = DriverForModel(spooler.get(), answer.make_and_model);
        info.rule = DriverRule::MakeAndModel;
        if (info.driver.empty()) {
            info.driver = GenericDriver(spooler.get());
            info.rule = DriverRule::Generic;
        }
        TRACE("driver rule: %s", info.rule == DriverRule::MakeAndModel ? "an installed driver for the make and model"
                                                                        : "generic, no driver for the make and model");
        added = CreateQueue(spooler.get(), info, description, location);
        if (!added && LastRequestRefusedForRights()) {
            TRACE("CUPS refused to make the queue for want of the right to administer printers");
            return refused();
        }
    }
    // Reached when every attempt failed for a reason other than rights.
    if (!added) {
        *why = CurrentAddCancelled() ? WHY_CANCELLED : WHY_NOT_ADDED;
        return false;
    }
    // Abandoned while CUPS made the queue: the queue goes again.
    if (CurrentAddCancelled()) {
        TRACE("the add was cancelled while CUPS made queue %s: it goes again", info.queue.c_str());
        // With no cancel in scope, the delete runs even though the add was cancelled. Its result
        // is not checked, and the person is told of the cancel either way.
        const CancelScope no_cancel(nullptr);
        DeleteQueue(spooler.get(), info.queue);
        *why = WHY_CANCELLED;
        return false;
    }
    *out = std::move(info);
    *outcome = AddOutcome::Added;
    return true;
}

// The provider the spooler forwards to. Ownership: one, made on first install and never destroyed.
// Threading: stateless; every call opens its own connections, from any thread.
class CupsPrintProvider final : public PrintProvider {
public:
    bool AddConnection(const std::wstring& url, const SpoolerCredentials* login, SpoolerCancel* cancel,
                       PrinterConnectionInfo* info, AddOutcome* outcome, std::wstring* why) override {
        return printing::AddConnection(url, login, cancel, info, outcome, why);
    }
    bool RemoveAddedQueue(const PrinterConnectionInfo& info) override {
        // Runs with no cancel in scope. Returns false when CUPS cannot be reached or the delete
        // fails.
        const CancelScope no_cancel(nullptr);
        Http spooler = ConnectToSpooler();
        return spooler != nullptr && DeleteQueue(spooler.get(), info.queue);
    }
    // Only parses: true for any well-formed "\\HOST:PORT\NAME", whether or not a queue exists for
    // it.
    bool IsConnectionName(const std::wstring& name) override {
        PrinterAddress address;
        return ParseWindowsName(name, &address);
    }
    // Turns a Windows-style name back into its device URI and returns the first queue that prints
    // to it. Returns "" when the name does not parse, CUPS does not answer or no queue matches.
    std::string FindQueue(const std::wstring& windows_name) override {
        PrinterAddress address;
        if (!ParseWindowsName(windows_name, &address)) return "";
        Http spooler = ConnectToSpooler();
        std::vector<Queue> queues;
        if (spooler == nullptr || !ListQueues(spooler.get(), &queues)) return "";
        const std::string uri = DeviceUriFor(address);
        for (const Queue& q : queues)
            if (q.device_uri == uri) return q.name;
        return "";
    }
    int PrintTestPage(const std::string& queue, std::string* why) override {
        // The file path comes from CupsTestPageFile. cupsPrintFile2 returns the new job's id, or 0
        // when CUPS did not take the job, and then *why gets libcups' last error for this thread.
        const std::string file = CupsTestPageFile();
        Http spooler = ConnectToSpooler();
        if (spooler == nullptr) {
            *why = LastCupsError();
            return 0;
        }
        const int job = cupsPrintFile2(spooler.get(), queue.c_str(), file.c_str(), "Test Page", 0, nullptr);
        TRACE("test page to queue %s: %s%d", queue.c_str(), job != 0 ? "job " : "not sent, ", job);
        if (job == 0) *why = LastCupsError();
        return job;
    }
    std::string ServerForPeople() override { return SpoolerServerForPeople(); }
};

}  // namespace

void InstallCupsPrintProvider() {
    // The function-local static makes one provider on the first call, and later calls install that
    // same object again. It is never deleted.
    static CupsPrintProvider* const provider = new CupsPrintProvider;
    platform::InstallPrintProvider(provider);
}

bool MayBePrinterHost(const std::string& host) {
    const PrinterHosts hosts = CurrentSpoolerSettings().loopback_printers ? PrinterHosts::LoopbackToo : PrinterHosts::Network;
    return IsPrinterHostAllowed(host, hosts) && !IsDirectedBroadcast(host, LocalIpv4Networks());
}

// Makes the same address checks as AddConnection and asks the printer without any CUPS call.
// *identity is written only when the printer answered and identity is non-null.
IdentityAnswer AskPrinterIdentity(const std::wstring& url, PrinterIdentity* identity) {
    PrinterAddress address;
    if (!ParsePrinterAddress(url, &address) || !MayBePrinterHost(address.host)) return IdentityAnswer::RefusedAddress;
    PrinterAnswer answer;
    const IdentityAnswer asked = AskPrinter(address, DeviceUriFor(address), &answer);
    if (asked == IdentityAnswer::Answered && identity != nullptr) *identity = PrinterIdentity{answer.uuid, answer.make_and_model};
    return asked;
}

}  // namespace lumiro::printing
