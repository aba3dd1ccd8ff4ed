// Print jobs and queue devices over libcups, on the CUPS server libcups names (its default, or
// CUPS_SERVER): what one job's state is now, which device a queue prints to, and pointing a queue at
// another device. Every request has short time limits of its own (a local server answers at once);
// nothing here waits for a job. Every call may be made from any thread; each opens and closes its
// own connection.
//
// Everything CUPS answers is text from elsewhere: it comes back as it was sent, and the callers
// clean it before a person sees it (printing/job_status.h).
//
// Ownership: no objects; a snapshot is a plain value of the caller's.
// Threading: any thread, several at once; libcups' last error is per thread.
#pragma once

#include <string>
#include <vector>

namespace lumiro::printing {

// IPP job states (RFC 8011 5.3.7).
enum class JobState {
    Unknown = 0,
    Pending = 3,
    Held = 4,
    Processing = 5,
    Stopped = 6,
    Canceled = 7,
    Aborted = 8,
    Completed = 9,
};

// IPP printer states (RFC 8011 5.4.11).
enum class QueueState { Unknown = 0, Idle = 3, Processing = 4, Stopped = 5 };

// One look at a job and the queue it waits in.
struct JobSnapshot {
    JobState state = JobState::Unknown;
    std::vector<std::string> job_reasons;      // job-state-reasons
    std::string job_message;                   // job-printer-state-message (what the backend said)
    QueueState queue_state = QueueState::Unknown;
    std::vector<std::string> queue_reasons;    // printer-state-reasons, "none" left out
    std::string queue_message;                 // printer-state-message
    bool queue_accepting = true;               // printer-is-accepting-jobs
    // The printer the queue sends to (its ipp:// device), asked directly: only while the job waits
    // or prints, since that is when the local answer cannot say why it does not get on.
    bool printer_asked = false;
    bool printer_answered = false;
    QueueState printer_state = QueueState::Unknown;
    bool printer_accepting = true;
    std::string printer_message;
};

enum class LookResult {
    Ok,
    NoServer,  // the local CUPS did not answer
    NoJob,     // CUPS knows no such job (or it was purged)
};

// Asks the local CUPS about job `job_id` of `queue` (Get-Job-Attributes, then Get-Printer-Attributes)
// and, while the job is not done and the queue's device is an ipp:// printer, that printer as well.
LookResult LookAtJob(const std::string& queue, int job_id, JobSnapshot* out);

// Sends CUPS's standard test page to `queue`: the job id, or 0 with CUPS's reason in *why.
int SendTestPage(const std::string& queue, std::string* why);

// The device URI of `queue`; false when there is no such queue or no server.
bool QueueDevice(const std::string& queue, std::string* device_uri);

// Points `queue` at `new_uri`, but only while its device is still `expected_uri` (CUPS-Add-Modify-
// Printer with the device alone: name, driver, options and waiting jobs stay). False, with CUPS's
// reason in *why (when it gave one), when the queue is gone, its device is another, or CUPS refuses.
bool ChangeQueueDevice(const std::string& queue, const std::string& expected_uri, const std::string& new_uri,
                       std::string* why);

// CUPS's standard test page: "data/testprint" in the data folder of the CUPS installation this
// program was built for, whatever CUPS_DATADIR says.
std::string CupsTestPageFile();

// What libcups last reported for a failed request on this thread ("" when the last one succeeded).
std::string LastCupsError();

}  // namespace lumiro::printing
