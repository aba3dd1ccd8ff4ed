// Following a job: looks at most once per interval, reports only changes, and its three ends.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "printing/job_follow.h"

namespace {

using namespace std::chrono_literals;
using lumiro::printing::JobSnapshot;
using lumiro::printing::JobState;
using lumiro::printing::LookResult;

// A job that goes through the given states, one per look; the last one stays.
struct ScriptedJob {
    // One state per look, in order; once the list is used up, the last state keeps being reported.
    std::vector<JobState> states;
    // The time of each look, appended on every call to the callback.
    std::vector<std::chrono::steady_clock::time_point> looks;
    JobLook Look() {
        return [this](JobSnapshot* out) {
            looks.push_back(std::chrono::steady_clock::now());
            // Index = min(looks - 1, states - 1). With 7 states, looks 1 to 7 read indices 0 to 6,
            // and an eighth look would read index 6 again.
            const std::size_t at = std::min(looks.size() - 1, states.size() - 1);
            // An Unknown entry is scripted as an unreachable server, and out is left unwritten.
            if (states[at] == JobState::Unknown) return LookResult::NoServer;
            out->state = states[at];
            return LookResult::Ok;
        };
    }
};

// Looks every 20 ms, giving up after 2000 ms (the interval and limit fields).
constexpr FollowTiming FAST{std::chrono::milliseconds(20), std::chrono::milliseconds(2000)};

TEST(JobFollowTest, ReportsEachChangeOnceAndEndsWithTheJob) {
    // Seven looks are scripted. The repeated states and the NoServer look in the middle must
    // produce no report of their own.
    ScriptedJob job{{JobState::Pending, JobState::Pending, JobState::Unknown, JobState::Processing, JobState::Processing,
                     JobState::Completed, JobState::Completed}};
    std::vector<TestPagePhase> seen;
    StopSignal stop;
    const FollowOutcome outcome =
        FollowJob(job.Look(), [&](const TestPageStatus& s) { seen.push_back(s.phase); }, stop, FollowUntil::JobEnds, FAST);
    EXPECT_EQ(seen, (std::vector<TestPagePhase>{TestPagePhase::Sent, TestPagePhase::Printing, TestPagePhase::Printed}));
    EXPECT_EQ(outcome.last.phase, TestPagePhase::Printed);
    EXPECT_FALSE(outcome.timed_out);
    // Completed is reached on the sixth look, so the seventh scripted state is never asked for.
    EXPECT_EQ(job.looks.size(), 6u);  // no look after the end
    for (std::size_t i = 1; i < job.looks.size(); ++i) EXPECT_GE(job.looks[i] - job.looks[i - 1], FAST.interval);
}

TEST(JobFollowTest, TheTimeLimitEndsAJobThatNeverFinishes) {
    ScriptedJob job{{JobState::Processing}};
    StopSignal stop;
    // A 200 ms limit at 20 ms per interval allows about ten waits, so at most 11 looks counting
    // the first.
    const FollowTiming timing{std::chrono::milliseconds(20), std::chrono::milliseconds(200)};
    const auto start = std::chrono::steady_clock::now();
    const FollowOutcome outcome = FollowJob(job.Look(), nullptr, stop, FollowUntil::JobEnds, timing);
    EXPECT_TRUE(outcome.timed_out);
    EXPECT_GE(std::chrono::steady_clock::now() - start, timing.limit);
    EXPECT_LE(job.looks.size(), 11u);
    EXPECT_EQ(outcome.last.phase, TestPagePhase::Printing);
}

TEST(JobFollowTest, AStopEndsTheWaitAtOnce) {
    ScriptedJob job{{JobState::Processing}};
    StopSignal stop;
    // With a 10 s interval, only the stop raised after 50 ms can end the wait within the 5 s
    // checked below.
    const FollowTiming slow{std::chrono::milliseconds(10000), std::chrono::milliseconds(60000)};
    std::thread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop.Raise();
    });
    const auto start = std::chrono::steady_clock::now();
    const FollowOutcome outcome = FollowJob(job.Look(), nullptr, stop, FollowUntil::JobEnds, slow);
    stopper.join();
    EXPECT_TRUE(outcome.stopped);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    // One look is made before the wait that the stop interrupts.
    EXPECT_EQ(job.looks.size(), 1u);
}

TEST(JobFollowTest, TheCommandLineStopsWhenAPersonMustActThePageFollowsOn) {
    ScriptedJob job{{JobState::Stopped, JobState::Stopped, JobState::Completed}};
    StopSignal stop;
    // Settled ends at the first Stopped look with QueueStopped. The same script under JobEnds
    // keeps following it to Printed.
    EXPECT_EQ(FollowJob(job.Look(), nullptr, stop, FollowUntil::Settled, FAST).last.reason, NotPrintedReason::QueueStopped);
    EXPECT_EQ(job.looks.size(), 1u);
    ScriptedJob same{{JobState::Stopped, JobState::Stopped, JobState::Completed}};
    EXPECT_EQ(FollowJob(same.Look(), nullptr, stop, FollowUntil::JobEnds, FAST).last.phase, TestPagePhase::Printed);
}

TEST(JobFollowTest, AJobCupsForgotEndsTheFollowing) {
    StopSignal stop;
    // NoJob on the very first look ends the following, with the job marked ended and not printed.
    const FollowOutcome outcome = FollowJob([](JobSnapshot*) { return LookResult::NoJob; }, nullptr, stop, FollowUntil::JobEnds, FAST);
    EXPECT_TRUE(outcome.last.job_ended);
    EXPECT_EQ(outcome.last.phase, TestPagePhase::NotPrinted);
}

}  // namespace
