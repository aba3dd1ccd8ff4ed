// Print jobs and queue devices over libcups: a job's state, a queue's device, the device changed.
#include "printing/print_jobs.h"

#include <cups/cups.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/os/debug_trace.h"
#include "printing/cups_calls.h"
#include "printing/cups_limits.h"
#include "printing/cups_login.h"

LUMIRO_TRACE_CHANNEL(printing);

namespace lumiro::printing {
namespace {

constexpr int CONNECT_MS = 3000;       // the local server answers at once or not at all
constexpr double ANSWER_S = 5.0;       // and how long one answer may take
constexpr const char* TEST_PAGE_TITLE = "Test Page";

using cups::Http;
using cups::IntegerOf;
using cups::Ipp;
using cups::LocalQueueUri;
using cups::RequestSucceeded;
using cups::StringOf;

// Once the answer's time is up the request gives up instead of waiting on.
int GiveUp(http_t*, void*) { return 0; }

// The thread's password callback is set before each connection. The connection blocks for at most
// CONNECT_MS, and a null Http means no server. The timeout callback returns 0, so a read that
// waits past ANSWER_S ends instead of waiting again.
Http Connect() {
    // A request that CUPS wants a password for is refused, never asked on the terminal.
    NeverPromptOnTerminal();
    Http http(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, CONNECT_MS, nullptr));
    if (http != nullptr) httpSetTimeout(http.get(), ANSWER_S, GiveUp, nullptr);
    return http;
}

// A missing attribute gives an empty list, and "none" values are dropped. An empty list therefore
// always means no reasons.
std::vector<std::string> KeywordsOf(ipp_t* ipp, const char* name) {
    std::vector<std::string> out;
    ipp_attribute_t* attr = ippFindAttribute(ipp, name, IPP_TAG_ZERO);
    const int count = attr != nullptr ? ippGetCount(attr) : 0;
    for (int i = 0; i < count; ++i) {
        const char* value = ippGetString(attr, i, nullptr);
        if (value != nullptr && std::strcmp(value, "none") != 0) out.emplace_back(value);
    }
    return out;
}

// An IPP enumeration's keyword (a copy: libcups writes an unknown value's number into one buffer).
std::string EnumName(const char* attribute, int value) { return ippEnumString(attribute, value); }

// Used only for the trace. {"a","b"} gives "a,b", and an empty list gives "none".
std::string Joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) out += (out.empty() ? "" : ",") + w;
    return out.empty() ? "none" : out;
}

// Numbers between Pending's and Completed's are cast as they are. Any other number becomes
// Unknown, which JudgeJob reads as Sent.
JobState JobStateFrom(int value) {
    return value >= static_cast<int>(JobState::Pending) && value <= static_cast<int>(JobState::Completed)
               ? static_cast<JobState>(value)
               : JobState::Unknown;
}

QueueState QueueStateFrom(int value) {
    return value >= static_cast<int>(QueueState::Idle) && value <= static_cast<int>(QueueState::Stopped)
               ? static_cast<QueueState>(value)
               : QueueState::Unknown;
}

// The printer behind a queue, asked at its own address with the limits of adding a printer: its
// answer is the printer's, bounded in time and size, and it is sent no log-in.
void AskDevicePrinter(const std::string& device_uri, JobSnapshot* snapshot) {
    // Only an "ipp" device is asked. Any other scheme, or a URI that does not parse, returns
    // before printer_asked is set, so JudgeUnderWay sees a printer that was never asked.
    char scheme[32], user[256], host[256], resource[1024];
    int port = 0;
    if (httpSeparateURI(HTTP_URI_CODING_ALL, device_uri.c_str(), scheme, sizeof scheme, user, sizeof user, host, sizeof host,
                        &port, resource, sizeof resource) < HTTP_URI_STATUS_OK ||
        std::strcmp(scheme, "ipp") != 0)
        return;
    // Set before connecting, so a failed connection or request leaves asked true and answered
    // false. JudgeUnderWay reads that as Unreachable.
    snapshot->printer_asked = true;
    Http http(ConnectToPrinterHost(host, port));
    if (http == nullptr) return;
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, device_uri.c_str());
    static const char* const WANTED[] = {"printer-state", "printer-state-message", "printer-is-accepting-jobs"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, WANTED);
    ipp_status_t status = IPP_STATUS_ERROR_INTERNAL;
    Ipp response(DoPrinterRequest(http.get(), request, resource, &status));
    // Any status above the successful range counts as no answer.
    if (response == nullptr || status > IPP_STATUS_OK_EVENTS_COMPLETE) return;
    snapshot->printer_answered = true;
    snapshot->printer_state = QueueStateFrom(IntegerOf(response.get(), "printer-state"));
    snapshot->printer_message = StringOf(response.get(), "printer-state-message");
    ipp_attribute_t* accepting = ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
    // A printer that leaves out printer-is-accepting-jobs is taken as accepting. The same rule is
    // applied to the local queue in LookAtJob.
    snapshot->printer_accepting = accepting == nullptr || ippGetBoolean(accepting, 0) != 0;
}

// The same three states that JudgeJob hands to JudgeUnderWay. The box is asked only while its
// answer can change the judgement.
bool JobIsUnderWay(JobState state) {
    return state == JobState::Pending || state == JobState::Held || state == JobState::Processing;
}

// Returns null on any failure. The thread's last CUPS status, which LastCupsError reads, is left
// as that failure.
Ipp AskPrinter(http_t* http, const std::string& queue) {
    ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, LocalQueueUri(queue).c_str());
    static const char* const WANTED[] = {"printer-state", "printer-state-reasons", "printer-state-message",
                                         "printer-is-accepting-jobs", "device-uri"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 5, nullptr, WANTED);
    Ipp response(DoQuickSpoolerRequest(http, request, "/"));
    if (!RequestSucceeded(response)) return nullptr;
    return response;
}

}  // namespace

LookResult LookAtJob(const std::string& queue, int job_id, JobSnapshot* out) {
    Http http = Connect();
    if (http == nullptr) return LookResult::NoServer;
    ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, LocalQueueUri(queue).c_str());
    ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    static const char* const WANTED[] = {"job-state", "job-state-reasons", "job-printer-state-message"};
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 3, nullptr, WANTED);
    Ipp job(DoQuickSpoolerRequest(http.get(), request, "/"));
    // With or without a response, the thread's last CUPS status decides. Not-found means the job
    // is gone, and any other failure is treated as the server not answering, which FollowJob
    // skips.
    if (job == nullptr) return cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ? LookResult::NoJob : LookResult::NoServer;
    if (!RequestSucceeded(job)) return cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND ? LookResult::NoJob : LookResult::NoServer;
    JobSnapshot snapshot;
    snapshot.state = JobStateFrom(IntegerOf(job.get(), "job-state"));
    snapshot.job_reasons = KeywordsOf(job.get(), "job-state-reasons");
    snapshot.job_message = StringOf(job.get(), "job-printer-state-message");
    // When the queue cannot be read, its fields keep their defaults, the box is not asked, and the
    // look still counts as Ok.
    if (Ipp printer = AskPrinter(http.get(), queue)) {
        snapshot.queue_state = QueueStateFrom(IntegerOf(printer.get(), "printer-state"));
        snapshot.queue_reasons = KeywordsOf(printer.get(), "printer-state-reasons");
        snapshot.queue_message = StringOf(printer.get(), "printer-state-message");
        ipp_attribute_t* accepting = ippFindAttribute(printer.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
        snapshot.queue_accepting = accepting == nullptr || ippGetBoolean(accepting, 0) != 0;
        const std::string device = StringOf(printer.get(), "device-uri");
        // The local connection is closed before the device's host is asked, so it is not held open
        // while that host is waited on.
        http.reset();
        if (JobIsUnderWay(snapshot.state)) AskDevicePrinter(device, &snapshot);
    }
    TRACE("job %d of %s: %s (%s), queue %s%s (%s)%s", job_id, queue.c_str(),
          EnumName("job-state", static_cast<int>(snapshot.state)).c_str(), Joined(snapshot.job_reasons).c_str(),
          EnumName("printer-state", static_cast<int>(snapshot.queue_state)).c_str(),
          snapshot.queue_accepting ? "" : " not accepting", Joined(snapshot.queue_reasons).c_str(),
          !snapshot.printer_asked      ? ""
          : snapshot.printer_answered ? (snapshot.printer_accepting ? ", its printer answered" : ", its printer answered, not accepting")
                                      : ", its printer did not answer");
    // `out` may be null. The look still counts as Ok.
    if (out != nullptr) *out = std::move(snapshot);
    return LookResult::Ok;
}

// Returns the new job's id, or 0 with `why` set to the reason. `why` may be null; its text then
// goes into a local string.
int SendTestPage(const std::string& queue, std::string* why) {
    std::string ignored;
    if (why == nullptr) why = &ignored;
    why->clear();
    const std::string file = CupsTestPageFile();
    Http http = Connect();
    if (http == nullptr) {
        *why = "the local CUPS server does not answer";
        return 0;
    }
    // cupsPrintFile2 gives 0 when the job was not created. The thread's last error then holds
    // CUPS's reason.
    const int job = cupsPrintFile2(http.get(), queue.c_str(), file.c_str(), TEST_PAGE_TITLE, 0, nullptr);
    if (job == 0) *why = LastCupsError();
    TRACE("test page to queue %s: %s%d", queue.c_str(), job != 0 ? "job " : "not sent, ", job);
    return job;
}

// False when the server or the queue cannot be reached. The URI is written only when `device_uri`
// is not null, and it is empty when the queue reports none.
bool QueueDevice(const std::string& queue, std::string* device_uri) {
    Http http = Connect();
    if (http == nullptr) return false;
    Ipp printer = AskPrinter(http.get(), queue);
    if (printer == nullptr) return false;
    if (device_uri != nullptr) *device_uri = StringOf(printer.get(), "device-uri");
    return true;
}

// Compare-and-set: the queue's current device is read first, and it is replaced only while it
// still equals `expected_uri`. The change is sent to the "/admin/" resource, where CUPS may ask
// for an administrator's password.
bool ChangeQueueDevice(const std::string& queue, const std::string& expected_uri, const std::string& new_uri,
                       std::string* why) {
    std::string ignored;
    if (why == nullptr) why = &ignored;
    why->clear();
    Http http = Connect();
    if (http == nullptr) {
        *why = "the local CUPS server does not answer";
        return false;
    }
    Ipp printer = AskPrinter(http.get(), queue);
    if (printer == nullptr) {
        *why = LastCupsError();
        return false;
    }
    // A queue whose device a person has set by hand is theirs: it is left as it is.
    if (StringOf(printer.get(), "device-uri") != expected_uri) {
        TRACE("queue %s: its device is no longer %s; left alone", queue.c_str(), UriForTrace(expected_uri).c_str());
        *why = "the queue's device is no longer the one the wizard set";
        return false;
    }
    ipp_t* request = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, LocalQueueUri(queue).c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddString(request, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, new_uri.c_str());
    Ipp response(DoQuickSpoolerRequest(http.get(), request, "/admin/"));
    if (!RequestSucceeded(response)) {
        *why = LastCupsError();
        TRACE("queue %s: not pointed at %s", queue.c_str(), UriForTrace(new_uri).c_str());
        return false;
    }
    TRACE("queue %s repaired: %s -> %s", queue.c_str(), UriForTrace(expected_uri).c_str(), UriForTrace(new_uri).c_str());
    return true;
}

#ifndef LUMIRO_CUPS_DATADIR
#error "LUMIRO_CUPS_DATADIR must name CUPS's data folder (printing/CMakeLists.txt)"
#endif

// The test page comes from the CUPS data folder named at build time, under "data/testprint".
std::string CupsTestPageFile() { return std::string(LUMIRO_CUPS_DATADIR) + "/data/testprint"; }

// Empty while the thread's last status is successful. Otherwise it is libcups' text for the last
// error, or the IPP name of the status when that text is missing.
std::string LastCupsError() {
    if (cupsLastError() <= IPP_STATUS_OK_EVENTS_COMPLETE) return "";
    const char* text = cupsLastErrorString();
    return text != nullptr ? text : ippErrorString(cupsLastError());
}

}  // namespace lumiro::printing
