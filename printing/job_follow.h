// Following a test page's job to its end: one look at CUPS at most once a second, every change of
// its status reported, until the job has ended, the time is up (two minutes), or the caller stops it.
//
// Threads: FollowJob blocks its calling thread (a follower thread of the printer-added page, or the
// command line's main thread); StopSignal may be raised from any other thread, and wakes it at once.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include "printing/job_status.h"
#include "printing/print_jobs.h"

inline constexpr std::chrono::milliseconds FOLLOW_LOOK_INTERVAL{1000};
inline constexpr std::chrono::milliseconds FOLLOW_TIME_LIMIT{120000};

// A stop raised once; waits end early when it is.
// Ownership: the caller's, shared with the follower for as long as FollowJob runs.
// Threading: Raise from any thread; the follower waits on it.
class StopSignal {
public:
    void Raise();
    bool Raised() const;
    // Waits up to `limit`; true when the stop was raised.
    bool WaitFor(std::chrono::milliseconds limit) const;

private:
    mutable std::mutex m_mutex;  // guards m_bRaised
    mutable std::condition_variable m_changed;
    bool m_bRaised = false;
};

enum class FollowUntil {
    JobEnds,      // the page: the job's end, the time limit or the stop
    Settled,      // the command line: also as soon as a person must act (a stopped queue)
};

struct FollowTiming {
    std::chrono::milliseconds interval = FOLLOW_LOOK_INTERVAL;
    std::chrono::milliseconds limit = FOLLOW_TIME_LIMIT;
};

// One look at the job: LookAtJob for a queue and job, replaceable in tests.
using JobLook = std::function<lumiro::printing::LookResult(lumiro::printing::JobSnapshot*)>;
// Told each status that differs from the one before (the first look always).
using StatusReport = std::function<void(const TestPageStatus&)>;

struct FollowOutcome {
    TestPageStatus last;      // the last status seen ("sent" when CUPS never answered)
    bool timed_out = false;   // the time limit ended it
    bool stopped = false;     // the caller's stop ended it
};

FollowOutcome FollowJob(const JobLook& look, const StatusReport& report, const StopSignal& stop, FollowUntil until,
                        FollowTiming timing = {});

// The look at job `job_id` of `queue` on the local CUPS.
JobLook LookAtQueueJob(const std::string& queue, int job_id);
