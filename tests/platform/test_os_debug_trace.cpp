// The trace channels: a line cleaned of what could forge another line or drive a terminal, the
// switches read from their text, nothing evaluated while a channel is off, and the file in the state
// folder with its one line per TRACE.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>

#include "platform/os/debug_trace.h"
#include "tests/testkit/state_folder.h"

LUMIRO_TRACE_CHANNEL(printing);

namespace {

namespace fs = std::filesystem;
using lumiro::platform::CleanTraceText;
using lumiro::platform::ParseTraceSettings;
using lumiro::platform::StartTrace;
using lumiro::platform::TRACE_LINE_MAX;
using lumiro::platform::TraceChannel;
using lumiro::platform::TraceSettings;
using lumiro::platform::TraceTarget;

// Every test leaves the trace off and on standard error, as a program starts.
class TraceTest : public ::testing::Test {
protected:
    void TearDown() override { StartTrace(TraceSettings{}, nullptr, nullptr); }
};

TEST_F(TraceTest, WhatALineCarriesIsCleanedOfControlsAndBrokenUtf8AndCut) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain ascii 0x887E", "plain ascii 0x887E"},
        {"한글 이름 LPR-Box", "한글 이름 LPR-Box"},                      // valid UTF-8 stays as it is
        {"two\nlines\r", "two\\x0Alines\\x0D"},                          // a host name cannot start a false line
        {"\x1b]0;title\x07\x1b[2J", "\\x1B]0;title\\x07\\x1B[2J"},      // nor drive the terminal
        {std::string("nul\0in", 6), "nul\\x00in"},
        {"del\x7f", "del\\x7F"},
        {"\xc2\x9b" "31m", "\\xC2\\x9B31m"},                             // a C1 control (CSI) in UTF-8
        {"\xff\xfe", "\\xFF\\xFE"},                                       // not UTF-8 at all
        {"\xc0\xaf", "\\xC0\\xAF"},                                       // overlong '/'
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},                              // a surrogate half
        {"cut \xea\xb0", "cut \\xEA\\xB0"},                               // a sequence that ends early
    };
    for (const auto& c : cases) EXPECT_EQ(CleanTraceText(c.in), c.out) << c.in;

    const std::string long_text(TRACE_LINE_MAX + 500, 'a');
    EXPECT_EQ(CleanTraceText(long_text), std::string(TRACE_LINE_MAX, 'a') + "...");
}

TEST_F(TraceTest, TheSwitchesAreReadFromAListOfChannelNames) {
    TraceSettings s;
    std::string bad;
    ASSERT_TRUE(ParseTraceSettings("link,printing", &s, &bad));
    EXPECT_EQ(s.channels, (1u << unsigned(TraceChannel::link)) | (1u << unsigned(TraceChannel::printing)));
    EXPECT_EQ(s.target, TraceTarget::StandardError);

    ASSERT_TRUE(ParseTraceSettings("all file", &s, &bad));
    EXPECT_EQ(s.channels, (1u << unsigned(TraceChannel::Count)) - 1);
    EXPECT_EQ(s.target, TraceTarget::StateFolderFile);

    ASSERT_TRUE(ParseTraceSettings("", &s, &bad));
    EXPECT_EQ(s.channels, 0u);

    TraceSettings kept;
    kept.channels = 5;
    EXPECT_FALSE(ParseTraceSettings("link,pritning", &kept, &bad));
    EXPECT_EQ(bad, "pritning");
    EXPECT_EQ(kept.channels, 5u) << "a list with a word it does not know switches nothing";
    EXPECT_FALSE(ParseTraceSettings("link\n+all", &kept, &bad));
    EXPECT_EQ(bad, "link\\x0A+all");
}

TEST_F(TraceTest, AChannelThatIsOffEvaluatesNothing) {
    int evaluated = 0;
    auto argument = [&] {
        ++evaluated;
        return "x";
    };
    TRACE("%s", argument());
    EXPECT_EQ(evaluated, 0);

    TraceSettings other;
    other.channels = 1u << unsigned(TraceChannel::link);
    StartTrace(other, nullptr, nullptr);
    TRACE("%s", argument());
    EXPECT_EQ(evaluated, 0) << "another channel's switch turned this one on";
}

TEST_F(TraceTest, AFileTraceHasOneStampedLinePerCallFromEveryThread) {
    testkit::StateFolder state("trace", testkit::StateFolder::Root::Folder);
    TraceSettings s;
    std::string bad, path, why;
    ASSERT_TRUE(ParseTraceSettings("printing,file", &s, &bad));
    ASSERT_TRUE(StartTrace(s, &path, &why)) << why;
    ASSERT_EQ(fs::path(path).parent_path(), state.State());
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    TRACE("answer from %s", "host\nforged 00:00:00.000 [1] printing X: line");
    std::thread other([] { TRACE("from another thread %d", 7); });
    other.join();
    StartTrace(TraceSettings{}, nullptr, nullptr);
    TRACE("not written once the channel is off");

    std::ifstream in(path);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 2u);
    const std::regex shape(R"(\d\d:\d\d:\d\d\.\d{3} \[\d+\] printing TestBody: .*)");
    EXPECT_TRUE(std::regex_match(lines[0], shape)) << lines[0];
    EXPECT_NE(lines[0].find("host\\x0Aforged"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("printing operator(): from another thread 7"), std::string::npos) << lines[1];
}

}  // namespace
