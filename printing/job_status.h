// What a test page's job has come to, judged from one look at CUPS (printing/print_jobs.h), and
// the line that says so: in Korean on the printer-added page, in English on the command line.
//
// Everything CUPS reports is untrusted text: a reason or message is cut and cleared of control
// characters (CleanCupsText) before it is kept in a status.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "printing/print_jobs.h"

enum class TestPagePhase {
    Sent,        // CUPS holds the job; it has not started printing
    Printing,    // the queue is sending it to the printer
    Printed,     // the job completed
    NotPrinted,  // it did not print (yet): the reason says why
};

enum class NotPrintedReason {
    None,
    Unreachable,   // the printer (the box's print server) cannot be reached
    QueueStopped,  // a queue on the way (this computer's or the box's) is stopped
    Refused,       // the job was refused (a queue does not accept jobs)
    Cancelled,     // the job was cancelled
    Other,         // CUPS gave another reason (in detail)
};

struct TestPageStatus {
    TestPagePhase phase = TestPagePhase::Sent;
    NotPrintedReason reason = NotPrintedReason::None;
    std::string detail;        // CUPS's own words, cleaned (UTF-8); may be empty
    bool job_ended = false;    // the job is over for good: following it stops
    bool needs_person = false; // not printed, and it stays so until somebody acts (a stopped queue)

    bool operator==(const TestPageStatus&) const = default;
};

// The longest detail kept, in characters.
inline constexpr std::size_t CUPS_TEXT_MAX_CHARS = 80;

// One look at the job, judged.
TestPageStatus JudgeJob(const lumiro::printing::JobSnapshot& job);
// The job CUPS no longer knows (purged, or the server restarted without it).
TestPageStatus JobGone();
// The test page could not be sent at all; `why` is CUPS's reason.
TestPageStatus NotSent(std::string_view why);

// UTF-8 text from CUPS made safe to show: invalid bytes become '?', control characters (C0, DEL, C1,
// line and paragraph separators, bidirectional controls) become blanks, runs of blanks one blank,
// no blank at either end, at most `max_chars` characters.
std::string CleanCupsText(std::string_view text, std::size_t max_chars = CUPS_TEXT_MAX_CHARS);

// The status line of the printer-added page.
std::wstring StatusLineText(const TestPageStatus& status);
// The same for the command line ("printed", "not printed: the queue is stopped (Paused)").
std::string StatusLineEnglish(const TestPageStatus& status);

// Texts of the status line.
inline constexpr const wchar_t* TEXT_TEST_PAGE_SENT = L"테스트 페이지를 프린터로 보냈습니다.";
inline constexpr const wchar_t* TEXT_TEST_PAGE_PRINTING = L"테스트 페이지를 인쇄하고 있습니다.";
inline constexpr const wchar_t* TEXT_TEST_PAGE_PRINTED = L"테스트 페이지를 인쇄하였습니다.";
inline constexpr const wchar_t* TEXT_TEST_PAGE_NOT_PRINTED = L"테스트 페이지를 인쇄하지 못하였습니다.";
inline constexpr const wchar_t* TEXT_REASON_UNREACHABLE = L"프린터에 연결할 수 없습니다.";
inline constexpr const wchar_t* TEXT_REASON_QUEUE_STOPPED = L"프린터가 중지되어 있습니다.";
inline constexpr const wchar_t* TEXT_REASON_REFUSED = L"프린터가 인쇄 작업을 거부하였습니다.";
inline constexpr const wchar_t* TEXT_REASON_CANCELLED = L"인쇄 작업이 취소되었습니다.";
