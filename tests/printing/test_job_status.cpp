// A test page's job judged from what CUPS reports, the status lines, and CUPS's texts made safe.
#include <gtest/gtest.h>

#include <string>

#include "printing/job_status.h"

namespace {

using lumiro::printing::JobSnapshot;
using lumiro::printing::JobState;
using lumiro::printing::QueueState;

JobSnapshot Job(JobState state) {
    JobSnapshot j;
    j.state = state;
    j.queue_state = QueueState::Processing;
    return j;
}

struct JudgeCase {
    const char* what;
    JobSnapshot job;
    TestPagePhase phase;
    NotPrintedReason reason;
    bool ended;
    bool needs_person;
};

JobSnapshot With(JobSnapshot j, void (*change)(JobSnapshot&)) {
    change(j);
    return j;
}

TEST(JobStatusTest, EachStateOfTheJobAndOfTheWayToThePrinterGivesItsStatus) {
    const JudgeCase cases[] = {
        {"pending", Job(JobState::Pending), TestPagePhase::Sent, NotPrintedReason::None, false, false},
        {"held", Job(JobState::Held), TestPagePhase::Sent, NotPrintedReason::None, false, false},
        {"processing, printer fine",
         With(Job(JobState::Processing), [](JobSnapshot& j) { j.printer_asked = j.printer_answered = true; j.printer_state = QueueState::Processing; }),
         TestPagePhase::Printing, NotPrintedReason::None, false, false},
        {"completed", Job(JobState::Completed), TestPagePhase::Printed, NotPrintedReason::None, true, false},
        {"cancelled", Job(JobState::Canceled), TestPagePhase::NotPrinted, NotPrintedReason::Cancelled, true, false},
        {"aborted by a cancel", With(Job(JobState::Aborted), [](JobSnapshot& j) { j.job_reasons = {"job-canceled-by-user"}; }),
         TestPagePhase::NotPrinted, NotPrintedReason::Cancelled, true, false},
        {"aborted otherwise", With(Job(JobState::Aborted), [](JobSnapshot& j) { j.job_message = "Filter failed"; }),
         TestPagePhase::NotPrinted, NotPrintedReason::Other, true, false},
        {"job stopped", Job(JobState::Stopped), TestPagePhase::NotPrinted, NotPrintedReason::QueueStopped, false, true},
        {"this computer's queue stopped", With(Job(JobState::Pending), [](JobSnapshot& j) { j.queue_state = QueueState::Stopped; }),
         TestPagePhase::NotPrinted, NotPrintedReason::QueueStopped, false, true},
        {"the box's queue stopped",
         With(Job(JobState::Processing), [](JobSnapshot& j) { j.printer_asked = j.printer_answered = true; j.printer_state = QueueState::Stopped; j.printer_message = "Paused"; }),
         TestPagePhase::NotPrinted, NotPrintedReason::QueueStopped, false, true},
        {"the box's queue refuses jobs",
         With(Job(JobState::Processing), [](JobSnapshot& j) { j.printer_asked = j.printer_answered = true; j.printer_state = QueueState::Idle; j.printer_accepting = false; }),
         TestPagePhase::NotPrinted, NotPrintedReason::Refused, false, true},
        {"the box does not answer", With(Job(JobState::Processing), [](JobSnapshot& j) { j.printer_asked = true; }),
         TestPagePhase::NotPrinted, NotPrintedReason::Unreachable, false, false},
        {"the queue reports the printer offline", With(Job(JobState::Processing), [](JobSnapshot& j) { j.queue_reasons = {"offline-report"}; }),
         TestPagePhase::NotPrinted, NotPrintedReason::Unreachable, false, false},
    };
    for (const JudgeCase& c : cases) {
        const TestPageStatus s = JudgeJob(c.job);
        EXPECT_EQ(s.phase, c.phase) << c.what;
        EXPECT_EQ(s.reason, c.reason) << c.what;
        EXPECT_EQ(s.job_ended, c.ended) << c.what;
        EXPECT_EQ(s.needs_person, c.needs_person) << c.what;
    }
}

TEST(JobStatusTest, TheLinesSayWhatHappenedAndWhy) {
    EXPECT_EQ(StatusLineText(JudgeJob(Job(JobState::Completed))), L"테스트 페이지를 인쇄하였습니다.");
    EXPECT_EQ(StatusLineText(JudgeJob(Job(JobState::Pending))), L"테스트 페이지를 프린터로 보냈습니다.");
    JobSnapshot stopped = Job(JobState::Processing);
    stopped.printer_asked = stopped.printer_answered = true;
    stopped.printer_state = QueueState::Stopped;
    stopped.printer_message = "Paused";
    EXPECT_EQ(StatusLineText(JudgeJob(stopped)), L"테스트 페이지를 인쇄하지 못하였습니다. 프린터가 중지되어 있습니다. (Paused)");
    EXPECT_EQ(StatusLineEnglish(JudgeJob(stopped)), "not printed: the queue is stopped (Paused)");
    EXPECT_EQ(StatusLineEnglish(NotSent("client-error-not-possible")), "not printed: client-error-not-possible");
    EXPECT_EQ(NotSent("The printer or class is not accepting jobs.").reason, NotPrintedReason::Refused);
}

TEST(JobStatusTest, CupsTextIsCutAndClearedOfControlCharacters) {
    struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"Paused", "Paused"},
        {"\x1b[2J\x1b]0;owned\x07 Printer on fire\r\n", "[2J ]0;owned Printer on fire"},
        {"  many\t\tblanks   between ", "many blanks between"},
        {"bad \xff\xfe bytes", "bad ?? bytes"},
        {"cut \xed\x95", "cut ??"},                       // a Hangul letter cut short: each byte
        {"C1 \xc2\x9b control", "C1 control"},           // U+009B, the 8-bit CSI
        {"bidi \xe2\x80\xae reversed", "bidi reversed"},   // U+202E
        {"한글 메시지", "한글 메시지"},
        {std::string(500, 'x'), std::string(CUPS_TEXT_MAX_CHARS, 'x')},
    };
    for (const Case& c : cases) EXPECT_EQ(CleanCupsText(c.in), c.out) << c.in;
    // The limit counts characters, so a Hangul text is never cut inside a letter.
    std::string hangul;
    for (int i = 0; i < 100; ++i) hangul += "가";
    EXPECT_EQ(CleanCupsText(hangul, 10).size(), 30u);
}

}  // namespace
