// A test page's job judged from one look at CUPS, and its status line in Korean and in English.
#include "printing/job_status.h"

#include <algorithm>

#include "platform/os/text.h"

namespace {

using lumiro::printing::JobSnapshot;
using lumiro::printing::JobState;
using lumiro::printing::QueueState;

// A reason matches when it equals `wanted`, or when it starts with `wanted` followed by '-'. With
// wanted "offline", "offline-report" matches but "offline2" does not.
bool Has(const std::vector<std::string>& reasons, std::string_view wanted) {
    return std::any_of(reasons.begin(), reasons.end(), [&](const std::string& r) {
        // CUPS may add a severity suffix: "offline-report", "toner-low-warning".
        return r == wanted || (r.size() > wanted.size() && r.compare(0, wanted.size(), wanted) == 0 && r[wanted.size()] == '-');
    });
}

bool HasCancelReason(const std::vector<std::string>& reasons) {
    return Has(reasons, "job-canceled-by-user") || Has(reasons, "job-canceled-by-operator") ||
           Has(reasons, "job-canceled-at-device");
}

// The detail passes through CleanCupsText with its default length, so every status keeps at most
// CUPS_TEXT_MAX_CHARS characters of CUPS text.
TestPageStatus NotPrinted(NotPrintedReason reason, std::string_view detail, bool ended, bool needs_person) {
    TestPageStatus s;
    s.phase = TestPagePhase::NotPrinted;
    s.reason = reason;
    s.detail = CleanCupsText(detail);
    s.job_ended = ended;
    s.needs_person = needs_person;
    return s;
}

TestPageStatus Under(TestPagePhase phase) {
    TestPageStatus s;
    s.phase = phase;
    return s;
}

// Returns a reference to one of its arguments, preferring `a` when it is not empty. Both must
// outlive the use of the result.
const std::string& FirstOf(const std::string& a, const std::string& b) { return !a.empty() ? a : b; }

// The job waits or prints: is something on the way keeping it from getting on?
TestPageStatus JudgeUnderWay(const JobSnapshot& job) {
    // This computer's stopped queue is checked first, ahead of anything the box says. It is not an
    // end (job_ended false), but a person must act.
    if (job.queue_state == QueueState::Stopped || Has(job.job_reasons, "printer-stopped"))
        return NotPrinted(NotPrintedReason::QueueStopped, job.queue_message, false, true);
    // Once the box answered, its state alone decides, and "offline" reasons are ignored. A box
    // that is running and accepting falls through to Sent or Printing.
    if (job.printer_answered) {
        // The box's own CUPS says why the job stays with it (or is refused at its door).
        if (job.printer_state == QueueState::Stopped)
            return NotPrinted(NotPrintedReason::QueueStopped, FirstOf(job.printer_message, job.job_message), false, true);
        if (!job.printer_accepting)
            return NotPrinted(NotPrintedReason::Refused, FirstOf(job.printer_message, job.job_message), false, true);
    } else if (job.printer_asked || Has(job.queue_reasons, "offline") || Has(job.job_reasons, "offline")) {
        return NotPrinted(NotPrintedReason::Unreachable, FirstOf(job.job_message, job.queue_message), false, false);
    }
    // Pending and Held both read as Sent. Only Processing reads as Printing.
    return Under(job.state == JobState::Processing ? TestPagePhase::Printing : TestPagePhase::Sent);
}

// The code point at `at` of UTF-8 text and its length; -1 (one byte) for an invalid sequence.
long DecodeUtf8(std::string_view s, std::size_t at, std::size_t* length) {
    // Expects `at` < s.size(). Example: E2 82 AC is a three-byte lead with cp 0x2. The
    // continuation bytes give (0x2<<6)|0x2 = 0x82, then (0x82<<6)|0x2C = 0x20AC, with length 3.
    const auto b0 = static_cast<unsigned char>(s[at]);
    *length = 1;
    if (b0 < 0x80) return b0;
    int extra = 0;
    long cp = 0;
    long minimum = 0;
    if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; minimum = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; minimum = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; minimum = 0x10000; }
    else return -1;
    // The last continuation byte sits at at+extra, so that index must be inside the text.
    if (at + static_cast<std::size_t>(extra) >= s.size()) return -1;  // cut short
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<unsigned char>(s[at + static_cast<std::size_t>(i)]);
        if ((b & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Rejects overlong forms (C0 80 gives 0, below 0x80), values past U+10FFFF and surrogates.
    // `length` stays 1, so the caller resumes at the next byte.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    *length = static_cast<std::size_t>(extra) + 1;
    return cp;
}

// Counts C0, DEL, C1, the line and paragraph separators, and the bidirectional embedding,
// override, isolate and mark characters.
bool IsControl(long cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069) || cp == 0x200E || cp == 0x200F || cp == 0x061C;
}

// None and Other give an empty text, so StatusLineText adds no reason for them.
std::wstring ReasonText(const TestPageStatus& s) {
    switch (s.reason) {
    case NotPrintedReason::Unreachable: return TEXT_REASON_UNREACHABLE;
    case NotPrintedReason::QueueStopped: return TEXT_REASON_QUEUE_STOPPED;
    case NotPrintedReason::Refused: return TEXT_REASON_REFUSED;
    case NotPrintedReason::Cancelled: return TEXT_REASON_CANCELLED;
    case NotPrintedReason::None:
    case NotPrintedReason::Other: break;
    }
    return L"";
}

const char* ReasonEnglish(NotPrintedReason reason) {
    switch (reason) {
    case NotPrintedReason::Unreachable: return "the printer cannot be reached";
    case NotPrintedReason::QueueStopped: return "the queue is stopped";
    case NotPrintedReason::Refused: return "the job was refused";
    case NotPrintedReason::Cancelled: return "the job was cancelled";
    case NotPrintedReason::None:
    case NotPrintedReason::Other: break;
    }
    return "";
}

}  // namespace

// Completed and Canceled and Aborted end the following. Stopped does not end it, but needs a
// person. Unknown gives Sent without an end, so the follower looks again.
TestPageStatus JudgeJob(const JobSnapshot& job) {
    switch (job.state) {
    case JobState::Completed: {
        TestPageStatus s = Under(TestPagePhase::Printed);
        s.job_ended = true;
        return s;
    }
    case JobState::Canceled:
        return NotPrinted(NotPrintedReason::Cancelled, job.job_message, true, false);
    case JobState::Aborted:
        // An aborted job counts as cancelled when any of the three cancel reasons, or a suffixed
        // form of them, is present; otherwise it is Other.
        return NotPrinted(HasCancelReason(job.job_reasons) ? NotPrintedReason::Cancelled : NotPrintedReason::Other,
                          FirstOf(job.job_message, job.queue_message), true, false);
    case JobState::Stopped:
        return NotPrinted(NotPrintedReason::QueueStopped, FirstOf(job.job_message, job.queue_message), false, true);
    case JobState::Pending:
    case JobState::Held:
    case JobState::Processing:
        return JudgeUnderWay(job);
    case JobState::Unknown: break;
    }
    return Under(TestPagePhase::Sent);
}

TestPageStatus JobGone() { return NotPrinted(NotPrintedReason::Other, "CUPS no longer knows the job", true, false); }

TestPageStatus NotSent(std::string_view why) {
    // A queue that does not accept jobs is the common refusal; other reasons are CUPS's own words.
    const bool refused = why.find("accepting") != std::string_view::npos;
    return NotPrinted(refused ? NotPrintedReason::Refused : NotPrintedReason::Other, why, true, false);
}

// Builds the result as wide characters, then converts it to UTF-8. A blank is only made pending
// after a visible character, and it is written only before the next visible one. That drops blanks
// at both ends and folds runs of blanks. Example: "\t a \n\n b " gives "a b".
std::string CleanCupsText(std::string_view text, std::size_t max_chars) {
    std::wstring out;
    bool blank_pending = false;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t length = 1;
        long cp = DecodeUtf8(text, at, &length);
        at += length;
        // An invalid byte becomes '?', a visible character that counts toward the limit.
        if (cp < 0) cp = '?';
        if (IsControl(cp) || cp == ' ') {
            blank_pending = !out.empty();
            continue;
        }
        // The pending blank counts toward the limit. With max_chars 80, 79 characters kept and a
        // blank pending, 79+2 > 80 stops the text with no trailing blank.
        if (out.size() + (blank_pending ? 2 : 1) > max_chars) break;
        if (blank_pending) out += L' ';
        blank_pending = false;
        out += static_cast<wchar_t>(cp);
    }
    return lumiro::platform::WideToUtf8(out);
}

// A not-printed line is the Korean sentence, then the reason's sentence, then the detail in
// parentheses, each part only when it is not empty.
std::wstring StatusLineText(const TestPageStatus& s) {
    switch (s.phase) {
    case TestPagePhase::Sent: return TEXT_TEST_PAGE_SENT;
    case TestPagePhase::Printing: return TEXT_TEST_PAGE_PRINTING;
    case TestPagePhase::Printed: return TEXT_TEST_PAGE_PRINTED;
    case TestPagePhase::NotPrinted: break;
    }
    std::wstring line = TEXT_TEST_PAGE_NOT_PRINTED;
    const std::wstring reason = ReasonText(s);
    if (!reason.empty()) line += L" " + reason;
    if (!s.detail.empty()) line += L" (" + lumiro::platform::Utf8ToWide(s.detail) + L")";
    return line;
}

std::string StatusLineEnglish(const TestPageStatus& s) {
    switch (s.phase) {
    case TestPagePhase::Sent: return "sent";
    case TestPagePhase::Printing: return "printing";
    case TestPagePhase::Printed: return "printed";
    case TestPagePhase::NotPrinted: break;
    }
    std::string line = "not printed";
    const std::string reason = ReasonEnglish(s.reason);
    if (!reason.empty()) line += ": " + reason;
    // Without a reason the detail follows a colon. JobGone, whose reason is Other, reads "not
    // printed: CUPS no longer knows the job".
    if (!s.detail.empty()) line += (reason.empty() ? ": " : " (") + s.detail + (reason.empty() ? "" : ")");
    return line;
}
