// Following a test page's job: the look at most once a second, the reports, the ends.
#include "printing/job_follow.h"

#include <algorithm>

#include "platform/os/debug_trace.h"

LUMIRO_TRACE_CHANNEL(printing);

// Sets the flag under the lock, then wakes every waiter after the lock is released. WaitFor checks
// the flag in its predicate, so a Raise that comes before a wait has begun is still seen and the
// wait returns at once.
void StopSignal::Raise() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bRaised = true;
    }
    m_changed.notify_all();
}

bool StopSignal::Raised() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bRaised;
}

// Returns the predicate's value: true when the stop is raised before or during the wait, false
// when `limit` passes without it.
bool StopSignal::WaitFor(std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [this] { return m_bRaised; });
}

// Each round checks the stop, looks once, judges the look and reports a change, then pauses. The
// next look is timed from the start of this one, so the look's own time counts. With the 1000 ms
// interval, a look that takes 300 ms is followed by a pause of about 700 ms. `end` is fixed once,
// before the first look.
FollowOutcome FollowJob(const JobLook& look, const StatusReport& report, const StopSignal& stop, FollowUntil until,
                        FollowTiming timing) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + timing.limit;
    FollowOutcome outcome;
    bool reported = false;
    while (true) {
        if (stop.Raised()) {
            outcome.stopped = true;
            return outcome;
        }
        const Clock::time_point started = Clock::now();
        lumiro::printing::JobSnapshot snapshot;
        const lumiro::printing::LookResult result = look(&snapshot);
        // A local CUPS that did not answer this once says nothing about the job: the last status stays.
        if (result != lumiro::printing::LookResult::NoServer) {
            // A job CUPS no longer knows becomes JobGone, which is marked ended, so the return
            // below ends the following.
            const TestPageStatus status = result == lumiro::printing::LookResult::NoJob ? JobGone() : JudgeJob(snapshot);
            // `reported` makes the first status count as a change even when it equals the default
            // `last` ("sent").
            if (!reported || !(status == outcome.last)) {
                TRACE("the followed job: %s", StatusLineEnglish(status).c_str());
                outcome.last = status;
                reported = true;
                if (report) report(status);
            }
            if (status.job_ended || (until == FollowUntil::Settled && status.needs_person)) return outcome;
        }
        const Clock::time_point next = started + timing.interval;
        // A look due at or after the limit is never made. With a 120000 ms limit and a 1000 ms
        // interval, the last look starts a little before the 120th second.
        if (next >= end) {
            // No look after the limit: wait out what is left of it, then stop.
            if (stop.WaitFor(std::chrono::ceil<std::chrono::milliseconds>(std::max(end - Clock::now(), Clock::duration::zero())))) {
                outcome.stopped = true;
                return outcome;
            }
            TRACE("the followed job: no end within the limit; following stops");
            outcome.timed_out = true;
            return outcome;
        }
        // The max with zero covers a look that took longer than the interval. Rounding up keeps a
        // remainder of under a millisecond from turning into a wait of zero.
        const auto pause = std::chrono::ceil<std::chrono::milliseconds>(std::max(next - Clock::now(), Clock::duration::zero()));
        if (stop.WaitFor(pause)) {
            outcome.stopped = true;
            return outcome;
        }
    }
}

JobLook LookAtQueueJob(const std::string& queue, int job_id) {
    // The queue name is captured by value, so the look stays valid after the caller's string is
    // gone.
    return [queue, job_id](lumiro::printing::JobSnapshot* out) { return lumiro::printing::LookAtJob(queue, job_id, out); };
}
