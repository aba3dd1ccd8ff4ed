// The exchange engine's windows against a calendar clock that is stepped while it listens.
//
// This program replaces the C library's time() with one whose offset the tests step (by an hour,
// as an administrator or time synchronisation may), so it runs apart from the other engine tests.
// The windows here are the real whole-second ones.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "link/exchange_engine.h"
#include "tests/link/fake_capture.h"

namespace {

std::atomic<long> g_clockOffsetSeconds{0};

}  // namespace

// The calendar clock as every caller in this program sees it.
extern "C" time_t time(time_t* out) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const time_t value = now.tv_sec + g_clockOffsetSeconds.load();
    if (out != nullptr) *out = value;
    return value;
}

namespace {

using enginetest::BoxMac;
using enginetest::Confirmation;
using enginetest::PrinterAnswer;
using enginetest::Segment;
using enginetest::SentFrame;

constexpr long HOUR = 3600;
// Far beyond a 3-second search with its closing turn; reached only when a step stretched the window.
constexpr auto STRETCHED = std::chrono::seconds(20);

class ExchangeClockTest : public enginetest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        SetExchangeSecondLength(1000);
        m_segment.echo = false;
        g_clockOffsetSeconds = 0;
    }
    void TearDown() override {
        g_clockOffsetSeconds = 0;
        EngineFixture::TearDown();
    }

    // Runs the exchange on a thread of its own; a run still going after STRETCHED is let go by
    // putting the clock back, and reported.
    bool RunWithDeadline() {
        std::atomic<bool> done{false};
        bool completed = false;
        std::thread run([&] {
            completed = RunExchange();
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + STRETCHED;
        while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const bool stretched = !done;
        g_clockOffsetSeconds = 0;
        run.join();
        EXPECT_FALSE(stretched) << "a calendar clock step stretched the listening window";
        return completed;
    }
};

class ClockStepTest : public ExchangeClockTest, public ::testing::WithParamInterface<long> {};

// The clock steps by an hour right after the search went out, before the box's answer is captured.
TEST_P(ClockStepTest, ClockStepNeitherCutsNorStretchesTheSearchWindow) {
    const long step = GetParam();
    ComposeSearch();
    m_segment.respond = [](Segment& s, const SentFrame& f, std::size_t) {
        if ((f.Flags() & FLAG_FINAL) != 0) s.Answer(Confirmation(f.Sequence(), BoxMac(1)));
    };
    m_segment.before_next = [step](Segment& s) {
        if (s.capture_calls == 1) g_clockOffsetSeconds = step;
        if (s.capture_calls == 2 && s.sent.size() == 1) s.Answer(PrinterAnswer(1, 1));
    };
    EXPECT_TRUE(RunWithDeadline());
    EXPECT_EQ(m_table.count, 1) << "the window ended before the box's answer was read";
    ASSERT_EQ(m_segment.sent.size(), 2u);
    EXPECT_EQ(m_segment.sent[1].Flags(), FLAG_FINAL);
}

INSTANTIATE_TEST_SUITE_P(ForwardAndBack, ClockStepTest, ::testing::Values(HOUR, -HOUR),
                         [](const ::testing::TestParamInfo<long>& info) {
                             return std::string(info.param > 0 ? "Forward" : "Back");
                         });

}  // namespace
