// The version check: the comparison with our own version, the raw exchange against update-server on
// loopback in each of its behaviours, and the thread's report to the page.
#include <gtest/gtest.h>

#include <chrono>

#include <string>

#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/mfc/wnd.h"
#include "platform/os/sync.h"
#include "platform/os/text.h"
#include "tests/labkit/lab.h"
#include "tests/labkit/update_server.h"
#include "tests/testkit/probe_window.h"
#include "update/version_check.h"

namespace {

using lumiro::labkit::CountLogLines;
using lumiro::labkit::UpdateServerOptions;
using lumiro::labkit::UpdateServerProcess;
using lumiro::update::VersionCheckSettings;

// ---- the comparison -------------------------------------------------------------------------------

struct CompareCase {
    const wchar_t* reply;
    bool newer;
};

TEST(VersionCompareTest, OnlyANumberAboveOursIsNewer) {
    const CompareCase cases[] = {
        {L"1.05", true},
        {L"1.1", true},                       // a double comparison: 1.1 > 1.04
        {L"  1.1xyz", true},                  // white space skipped, the rest ignored
        {L"1.05\r\n", true},
        {L"+1.5", true},
        {L"1e1", true},                       // an exponent belongs to the number
        {L"1.04", false},
        {L"1.040", false},
        {L"0.9", false},
        {L"0", false},
        {L"", false},
        {L"abc", false},
        {L"HTTP/1.0 200 OK\r\n\r\n1.05", false},  // a status line converts to 0
        {L"-2", false},
        {L"inf", false},                      // only the decimal form is a version
        {L"0x2", false},                      // "0", then letters
    };
    for (const CompareCase& c : cases) {
        EXPECT_EQ(IsNewerVersion(c.reply), c.newer) << "reply \"" << lumiro::platform::WideToUtf8(c.reply) << "\"";
    }
}

TEST(VersionCompareTest, TheNumberIsTheLongestDecimalPrefix) {
    EXPECT_DOUBLE_EQ(VersionNumber(L" \t\n1.5e"), 1.5);  // an exponent without digits is not part of it
    EXPECT_DOUBLE_EQ(VersionNumber(L"1.5e-1x"), 0.15);
    EXPECT_DOUBLE_EQ(VersionNumber(L".5"), 0.5);
    EXPECT_DOUBLE_EQ(VersionNumber(L"2."), 2.0);
    EXPECT_DOUBLE_EQ(VersionNumber(L"."), 0.0);
    EXPECT_DOUBLE_EQ(VersionNumber(L"- 1"), 0.0);
    EXPECT_DOUBLE_EQ(VersionNumber(APP_VERSION), 1.04);
}

// ---- the exchange against update-server -----------------------------------------------------------

// Checks against a server on loopback with short waits; the production settings come back after.
class FetchVersionTextTest : public ::testing::Test {
protected:
    void TearDown() override { lumiro::update::ResetVersionCheckSettings(); }

    // Starts the server and points the check at it with waits of `io_timeout_ms`.
    void Serve(const UpdateServerOptions& options, DWORD io_timeout_ms = 5000) {
        ASSERT_TRUE(m_server.Start(options)) << m_server.Error();
        VersionCheckSettings settings;
        settings.host = L"127.0.0.1";
        settings.port = static_cast<unsigned short>(m_server.Port());
        settings.pause_ms = 0;
        settings.connect_timeout_ms = 5000;
        settings.io_timeout_ms = io_timeout_ms;
        lumiro::update::SetVersionCheckSettings(settings);
    }

    int Fetch(std::wstring& reply) {
        reply = L"left over";
        return FetchVersionText(VERSION_REQUEST, reply);
    }

    UpdateServerProcess m_server;
};

struct ServerCase {
    const char* name;
    UpdateServerOptions options;
    int result;
    std::wstring reply;
};

// The reply is joined from every chunk in order, each up to its first NUL, until the server closes.
TEST_F(FetchVersionTextTest, TheReplyIsEveryChunkUpToItsNulUntilTheServerCloses) {
    // One piece of exactly one receive chunk (512 bytes) with a NUL after "1.0", then "5": the bytes
    // after the NUL are dropped, the next chunk still counts.
    const std::string nul_chunk = "1.0\\0" + std::string(508, 'x') + "|5";
    const ServerCase cases[] = {
        {"plain", {.version = "1.05"}, 0, L"1.05"},
        {"pieces in order", {.version = "1|.|0|5", .mode = "pieces", .pause_ms = 50}, 0, L"1.05"},
        {"NUL ends its chunk", {.version = nul_chunk, .mode = "pieces", .pause_ms = 50}, 0, L"1.05"},
        {"status line", {.version = "1.05", .mode = "status-line"}, 0, L"HTTP/1.0 200 OK\r\n\r\n1.05"},
        {"closed without a byte", {.mode = "close"}, 0, L""},
        {"text kept whole", {.version = "  1.1xyz\\r\\n"}, 0, L"  1.1xyz\r\n"},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(c.options);
        std::wstring reply;
        EXPECT_EQ(Fetch(reply), c.result);
        EXPECT_EQ(reply, c.reply);
        m_server.Stop();
    }
}

TEST_F(FetchVersionTextTest, TheRequestIsExactlySixtyBytesWithNoHeaders) {
    Serve({.version = "1.05"});
    std::wstring reply;
    ASSERT_EQ(Fetch(reply), 0);
    m_server.Stop();
    EXPECT_EQ(CountLogLines(m_server.LogPath(), "request bytes=60 raw=\"GET "
                                                "/online_upgrade/lumiro_network_printer_setup.version\\r\\n\\r\\n\""),
              1)
        << lumiro::labkit::ReadLog(m_server.LogPath());
}

// Failures leave no reply behind, whatever arrived before them.
TEST_F(FetchVersionTextTest, AFailedReceiveDiscardsWhatArrived) {
    const ServerCase cases[] = {
        {"silent", {.mode = "silent"}, -1, L""},
        // "1.05" arrives, then nothing more within the receive time-out.
        {"version then quiet", {.version = "1.05|x", .mode = "pieces", .pause_ms = 10000}, -1, L""},
        // Bytes without end: the check gives up at its bound instead of growing.
        {"stream", {.version = "1.05", .mode = "stream"}, -1, L""},
    };
    for (const ServerCase& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(c.options, 1000);
        std::wstring reply;
        EXPECT_EQ(Fetch(reply), c.result);
        EXPECT_EQ(reply, c.reply);
        m_server.Stop();
    }
}

// A reply that trickles in, each piece well within the receive time-out, ends at the total limit.
TEST_F(FetchVersionTextTest, AReplyThatTricklesInEndsAtTheTotalLimit) {
    Serve({.version = "1|.|0|5|x|x|x|x|x|x|x|x", .mode = "pieces", .pause_ms = 300}, 1000);
    VersionCheckSettings settings = lumiro::update::CurrentVersionCheckSettings();
    settings.total_timeout_ms = 1200;
    lumiro::update::SetVersionCheckSettings(settings);
    const auto start = std::chrono::steady_clock::now();
    std::wstring reply;
    EXPECT_EQ(Fetch(reply), -1);
    EXPECT_EQ(reply, L"");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_EQ(VersionCheckSettings{}.total_timeout_ms, 60000u);
}

TEST_F(FetchVersionTextTest, NoServerOrNoNameFails) {
    // A port where nothing listens any more: the connection is refused.
    Serve({.version = "1.05"});
    m_server.Stop();
    std::wstring reply;
    EXPECT_EQ(Fetch(reply), -1);
    EXPECT_EQ(reply, L"");

    VersionCheckSettings settings = lumiro::update::CurrentVersionCheckSettings();
    settings.host = L"no-such-host..invalid";
    lumiro::update::SetVersionCheckSettings(settings);
    EXPECT_EQ(Fetch(reply), -1);
    EXPECT_EQ(reply, L"");
}

// The production receive time-out, once: a server that never answers costs 20 s and gives no reply.
TEST_F(FetchVersionTextTest, ASilentServerTimesOutWithTheRealReceiveTimeout) {
    Serve({.mode = "silent"}, VersionCheckSettings{}.io_timeout_ms);
    std::wstring reply;
    EXPECT_EQ(Fetch(reply), -1);
    EXPECT_EQ(reply, L"");
}

TEST(VersionCheckSettingsTest, ProductionValuesAreTheFixedOnes) {
    lumiro::update::ResetVersionCheckSettings();
    const VersionCheckSettings settings = lumiro::update::CurrentVersionCheckSettings();
    EXPECT_EQ(settings.host, L"download.lumiro.example");
    EXPECT_EQ(settings.port, 80);
    EXPECT_EQ(settings.pause_ms, 2000u);
    EXPECT_EQ(settings.connect_timeout_ms, 15000u);
    EXPECT_EQ(settings.io_timeout_ms, 20000u);
    EXPECT_EQ(WM_VERSION_CHECK_DONE, 0x1594u);
}

// ---- the thread's report --------------------------------------------------------------------------

HWND MakePageWindow() {
    return testkit::MakeMessageWindow(L"VersionCheckTestPage");
}

class VersionCheckThreadTest : public FetchVersionTextTest {
protected:
    void SetUp() override { g_strNewVersion.clear(); }
    void TearDown() override {
        g_strNewVersion.clear();
        FetchVersionTextTest::TearDown();
    }

    // Runs the thread to its end against the current server; the message it posted, or 0 when none.
    UINT RunCheck(WPARAM* wparam) {
        const HWND hwnd = MakePageWindow();
        CWnd page;
        page.Attach(hwnd);
        const HANDLE thread = CreateThread(nullptr, 0, VersionCheckThread, &page, 0, nullptr);
        EXPECT_NE(thread, nullptr);
        EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
        CloseHandle(thread);
        MSG msg{};
        UINT seen = 0;
        while (PeekMessageW(&msg, hwnd, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_VERSION_CHECK_DONE) {
                ++seen;
                *wparam = msg.wParam;
                EXPECT_EQ(msg.lParam, 0);
            }
        }
        page.Detach();
        DestroyWindow(hwnd);
        return seen;
    }
};

TEST_F(VersionCheckThreadTest, ANewerVersionIsKeptWholeAndReportedWithOne) {
    Serve({.version = "  1.1xyz"});
    WPARAM wparam = 99;
    EXPECT_EQ(RunCheck(&wparam), 1u);
    EXPECT_EQ(wparam, 1u);
    EXPECT_EQ(g_strNewVersion, L"  1.1xyz");
}

TEST_F(VersionCheckThreadTest, EveryOtherOutcomeIsReportedWithZeroAndLeavesTheVersionEmpty) {
    const UpdateServerOptions cases[] = {
        {.version = "1.04"},
        {.version = "1.05", .mode = "status-line"},
        {.mode = "close"},
    };
    for (const UpdateServerOptions& options : cases) {
        SCOPED_TRACE(options.version + " " + options.mode);
        Serve(options);
        WPARAM wparam = 99;
        EXPECT_EQ(RunCheck(&wparam), 1u);
        EXPECT_EQ(wparam, 0u);
        EXPECT_EQ(g_strNewVersion, L"");
        m_server.Stop();
    }
}

}  // namespace
