// Exchange engine logic on a scripted segment: retries, closing frame, FLAG_MORE and file turns, bounds, failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <memory>

#include "link/exchange_engine.h"
#include "link/request_composer.h"
#include "link/text_field.h"
#include "platform/os/debug_trace.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "platform/mfc/win_thread.h"
#include "tests/link/fake_capture.h"
#include "tests/testkit/probe_window.h"
#include "tests/testkit/state_folder.h"

namespace {

using enginetest::BoxMac;
using enginetest::Confirmation;
using enginetest::EngineFixture;
using enginetest::PrinterAnswer;
using enginetest::Segment;
using enginetest::SentFrame;

class ExchangeEngineTest : public EngineFixture {};

// A device's plain answer to a turn (type 5), confirming it when it is the closing frame.
void AnswerTheTurn(Segment& s, const SentFrame& f) {
    linktest::Answer a;
    a.msg_type = MSG_CLOSE;
    a.sequence = f.Sequence();
    a.flags = (f.Flags() & FLAG_FINAL) != 0 ? FLAG_REPLY | FLAG_FINAL : FLAG_REPLY;
    s.Answer(a);
}

std::vector<DWORD> Sequences(const Segment& segment) {
    std::vector<DWORD> out;
    for (const SentFrame& f : segment.sent) out.push_back(f.Sequence());
    return out;
}

TEST_F(ExchangeEngineTest, UnansweredSearchIsSentThreeTimesWithTheSameSequence) {
    ComposeSearch();
    EXPECT_FALSE(RunExchange());
    ASSERT_EQ(m_segment.sent.size(), 3u);
    for (const SentFrame& f : m_segment.sent) {
        EXPECT_TRUE(linktest::SameBytes(m_segment.sent[0].bytes, f.bytes));
    }
    EXPECT_EQ(m_segment.sent[0].bytes.size(), 60u);
    EXPECT_EQ(m_segment.sent[0].Sequence(), 1u);
    EXPECT_EQ(m_segment.sent[0].Flags(), 0);
    EXPECT_EQ(m_table.count, 0);
    EXPECT_EQ(m_segment.opened_devices, std::vector<std::string>{"fake0"});
    EXPECT_EQ(m_segment.closes, 1);
}

TEST_F(ExchangeEngineTest, SearchListensWholeWindowThenClosingFrameIsConfirmed) {
    ComposeSearch();
    m_segment.respond = [](Segment& s, const SentFrame& f, std::size_t) {
        if (f.Sequence() == 1) {
            s.Answer(PrinterAnswer(1, 1));
            s.Answer(PrinterAnswer(2, 1));
        } else if ((f.Flags() & FLAG_FINAL) != 0) {
            s.Answer(Confirmation(f.Sequence(), BoxMac(2)));
            s.Answer(Confirmation(f.Sequence(), BoxMac(1)));
        }
    };
    EXPECT_TRUE(RunExchange());
    EXPECT_EQ(m_table.count, 2);
    ASSERT_EQ(m_segment.sent.size(), 2u);
    const SentFrame& closing = m_segment.sent[1];
    EXPECT_EQ(closing.Sequence(), 2u);
    EXPECT_EQ(closing.Flags(), FLAG_FINAL);
    // The closing frame carries the same 14 payload bytes.
    EXPECT_TRUE(linktest::SameBytes(std::span(m_segment.sent[0].bytes).subspan(30, 14),
                                    std::span(closing.bytes).subspan(30, 14)));
    // A completed exchange leaves no request behind.
    EXPECT_EQ(Context().entries[0].total_length, 0);
    EXPECT_EQ(Context().entries[0].payload_bytes[0], 0);
    EXPECT_EQ(m_segment.closes, m_segment.opens);
}

TEST_F(ExchangeEngineTest, AnswerToAnEarlierTurnDoesNotCountForTheClosingTurn) {
    ComposeSearch();
    m_segment.respond = [](Segment& s, const SentFrame& f, std::size_t) {
        if (f.Sequence() == 1) s.Answer(PrinterAnswer(1, 1));
        if (f.Sequence() == 2) s.Answer(Confirmation(1));  // late, with the search's sequence
    };
    EXPECT_FALSE(RunExchange());
    EXPECT_EQ(Sequences(m_segment), (std::vector<DWORD>{1, 2, 2, 2}));
    EXPECT_EQ(m_table.count, 1);
}

TEST_F(ExchangeEngineTest, DeviceMoreFlagStartsANewTurnOnAReopenedAdapter) {
    ComposeSearch();
    m_segment.respond = [](Segment& s, const SentFrame& f, std::size_t) {
        if (f.Sequence() == 1) s.Answer(PrinterAnswer(1, 1, FLAG_REPLY | FLAG_MORE));
        if (f.Sequence() == 2) s.Answer(PrinterAnswer(1, 2));
        if (f.Sequence() == 3) s.Answer(Confirmation(3, BoxMac(1)));
    };
    EXPECT_TRUE(RunExchange());
    ASSERT_EQ(Sequences(m_segment), (std::vector<DWORD>{1, 2, 3}));
    EXPECT_EQ(m_segment.sent[1].Flags(), 0) << "the second turn is a search again, not the closing frame";
    // Only the sequence differs: same header fields, same 14-byte payload.
    EXPECT_TRUE(linktest::SameBytes(std::span(m_segment.sent[0].bytes).subspan(0, 26),
                                    std::span(m_segment.sent[1].bytes).subspan(0, 26)));
    EXPECT_TRUE(linktest::SameBytes(std::span(m_segment.sent[0].bytes).subspan(30),
                                    std::span(m_segment.sent[1].bytes).subspan(30)));
    EXPECT_EQ(m_segment.sent[2].Flags(), FLAG_FINAL);
    EXPECT_EQ(m_segment.opens, 2);
    EXPECT_EQ(m_segment.closes, 2);
    EXPECT_EQ(m_table.count, 1);
}

// Anyone on the segment can answer the search with the right sequence number. A configuration
// answer then counts as an answer but changes no record; a FLAG_FINAL answer does not end the
// search's window early for the boxes that answer after it.
TEST_F(ExchangeEngineTest, ForgedAnswersDuringASearchChangeNothing) {
    ComposeSearch();
    const linktest::Mac forger = BoxMac(66);
    m_segment.respond = [forger](Segment& s, const SentFrame& f, std::size_t) {
        if (f.Sequence() == 1) {
            s.Answer(Confirmation(1, forger));  // "exchange complete" before any box has answered
            s.Answer(PrinterAnswer(1, 1));
            s.Answer(enginetest::ConfigAnswer("tmenu=sysinfo&smenu=lanwan_samesubnet&ip_addr=6.6.6.6", forger, 1));
            s.Answer(enginetest::ConfigAnswer("tmenu=sysinfo&smenu=lanwan_samesubnet&ip_addr=6.6.6.7", BoxMac(1), 1));
            s.Answer(PrinterAnswer(2, 1));
        } else if ((f.Flags() & FLAG_FINAL) != 0) {
            s.Answer(Confirmation(f.Sequence(), BoxMac(1)));
        }
    };
    EXPECT_TRUE(RunExchange());
    EXPECT_EQ(Sequences(m_segment), (std::vector<DWORD>{1, 2}));
    ASSERT_EQ(m_table.count, 2);
    EXPECT_STREQ(m_table.devices[0].ip_addr, "10.77.1.1");
    EXPECT_STREQ(m_table.devices[1].ip_addr, "10.77.1.2");
    EXPECT_EQ(m_table.devices[0].lanwan_samenetwork, -1);
}

// A request of ours to the chosen device: the first answer ends each window, the device's
// configuration values reach its record and its list data the list file, which the request starts
// afresh; a FLAG_MORE answer asks for another turn.
class DeviceRequestTest : public ExchangeEngineTest {
protected:
    void SetUp() override {
        ExchangeEngineTest::SetUp();
        m_folder = std::make_unique<testkit::StateFolder>("engine-state");
        m_state = m_folder->State();
        std::memcpy(m_table.devices[0].mac, DEVICE.data(), 6);
        m_table.count = 1;
    }
    void TearDown() override {
        m_folder.reset();
        ExchangeEngineTest::TearDown();
    }
    // A one-frame configuration request for the code, to the chosen device.
    void ComposeDeviceRequest(BYTE command) {
        Context().entry_count = 1;
        RequestEntry& entry = Context().entries[0];
        std::memset(&entry, 0, sizeof entry);
        entry.msg_type = MSG_CONFIG;
        entry.msg_subtype = 1;
        entry.command = command;
        const std::vector<BYTE> payload = EncipherText("get=1");
        std::memcpy(entry.payload_bytes, payload.data(), payload.size());
        entry.total_length = static_cast<std::int32_t>(payload.size());
    }
    std::string ReadState(const char* relative) const {
        std::ifstream in(m_state / relative, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    static constexpr linktest::Mac DEVICE = {0x02, 0x4c, 0x10, 0x00, 0x00, 0x09};
    std::unique_ptr<testkit::StateFolder> m_folder;
    std::filesystem::path m_state;
};

TEST_F(DeviceRequestTest, ConfigurationAnswerOfTheChosenDeviceReachesItsRecord) {
    ComposeDeviceRequest(0);
    m_segment.respond = [](Segment& s, const SentFrame& f, std::size_t) {
        if ((f.Flags() & FLAG_FINAL) != 0) {
            s.Answer(Confirmation(f.Sequence(), DEVICE));
            return;
        }
        s.Answer(enginetest::ConfigAnswer("tmenu=sysinfo&smenu=lanwan_samesubnet&ip_addr=10.0.0.9&status=1", DEVICE,
                                          f.Sequence()));
        s.Answer(enginetest::ConfigAnswer("tmenu=sysinfo&smenu=lanwan_samesubnet&ip_addr=6.6.6.6", BoxMac(66),
                                          f.Sequence()));  // the turn is over by then
    };
    EXPECT_TRUE(RunExchange());
    EXPECT_EQ(Sequences(m_segment), (std::vector<DWORD>{1, 2}));
    EXPECT_TRUE(linktest::SameBytes(DEVICE, std::span(m_segment.sent[0].bytes).subspan(0, 6)));
    EXPECT_STREQ(m_table.devices[0].ip_addr, "10.0.0.9");
    EXPECT_EQ(m_table.devices[0].lanwan_samenetwork, 1);
}

TEST_F(DeviceRequestTest, ListAnswersOfTheChosenDeviceFillTheListFileAfresh) {
    std::filesystem::create_directories(m_state / "drive_c");
    std::ofstream(m_state / "drive_c" / "mac_list.txt") << "stale list of an earlier request\n";
    ComposeDeviceRequest(5);
    m_segment.respond = [](Segment& s, const SentFrame& f, std::size_t) {
        if ((f.Flags() & FLAG_FINAL) != 0) {
            s.Answer(Confirmation(f.Sequence(), DEVICE));
        } else if (f.Sequence() == 1) {
            s.Answer(enginetest::ListAnswer(5, "aa:aa\n", DEVICE, 1, FLAG_REPLY | FLAG_RAW | FLAG_MORE));
        } else {
            s.Answer(enginetest::ListAnswer(5, "bb:bb\n", DEVICE, f.Sequence()));
        }
    };
    EXPECT_TRUE(RunExchange());
    EXPECT_EQ(Sequences(m_segment), (std::vector<DWORD>{1, 2, 3}));
    EXPECT_EQ(ReadState("drive_c/mac_list.txt"), "aa:aa\nbb:bb\n");
}

TEST_F(ExchangeEngineTest, DeviceThatNeverCompletesIsBoundedInTurns) {
    ComposeSearch();
    m_segment.respond = [](Segment& s, const SentFrame& f, std::size_t) { s.Answer(PrinterAnswer(1, f.Sequence())); };
    EXPECT_FALSE(RunExchange());
    const std::vector<DWORD> sequences = Sequences(m_segment);
    ASSERT_FALSE(sequences.empty());
    EXPECT_EQ(sequences.back(), static_cast<DWORD>(1 + EXCHANGE_EXTRA_TURNS));
    EXPECT_EQ(sequences.size(), static_cast<std::size_t>(1 + EXCHANGE_EXTRA_TURNS));
    EXPECT_EQ(m_segment.closes, m_segment.opens);
}

// A payload held in a file goes out 1024 bytes a turn; an unanswered attempt is sent again with
// the same sequence and does not advance the offset.
TEST_F(ExchangeEngineTest, FilePayloadGoesOutInTurnsAndRetriesDoNotAdvance) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "lumiro-engine-payload.bin";
    std::vector<BYTE> content(3000);
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<BYTE>(1 + i % 251);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), content.size());

    Context().entry_count = 1;
    RequestEntry& entry = Context().entries[0];
    std::memset(&entry, 0, sizeof entry);
    entry.msg_type = MSG_CONFIG;
    entry.msg_subtype = 1;
    entry.total_length = 3000;
    FillTextField(entry.payload_file, path.string());

    m_segment.respond = [](Segment& s, const SentFrame& f, std::size_t index) {
        if (index != 1) AnswerTheTurn(s, f);  // the first attempt of turn 2 goes unanswered
    };
    EXPECT_TRUE(RunExchange());
    std::filesystem::remove(path);

    struct Expected {
        DWORD sequence;
        DWORD fragment;
        BYTE flags;
        std::int32_t offset_before;
        std::size_t from;
    };
    const Expected expected[] = {
        {1, 1024, FLAG_MORE, 0, 0},       {2, 1024, FLAG_MORE, 1024, 1024}, {2, 1024, FLAG_MORE, 2048, 1024},
        {3, 952, 0, 2048, 2048},          {4, 952, FLAG_FINAL, 3000, 2048},
    };
    ASSERT_EQ(m_segment.sent.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i));
        const SentFrame& f = m_segment.sent[i];
        EXPECT_EQ(f.Sequence(), expected[i].sequence);
        EXPECT_EQ(f.FragmentLength(), expected[i].fragment);
        EXPECT_EQ(f.Flags(), expected[i].flags);
        EXPECT_EQ(f.TotalLength(), 3000);
        EXPECT_EQ(f.offset_before, expected[i].offset_before);
        ASSERT_EQ(f.bytes.size(), 30 + expected[i].fragment);
        EXPECT_TRUE(linktest::SameBytes(std::span(content).subspan(expected[i].from, expected[i].fragment),
                                        std::span(f.bytes).subspan(30)));
    }
    EXPECT_EQ(m_segment.opens, 3);
}

// A turn whose file cannot be read sends zero bytes, not what the previous turn carried.
TEST_F(ExchangeEngineTest, UnreadablePayloadFileSendsZeroBytes) {
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "lumiro-engine-vanishing.bin";
    std::ofstream(path, std::ios::binary) << std::string(1500, 'x');

    Context().entry_count = 1;
    RequestEntry& entry = Context().entries[0];
    std::memset(&entry, 0, sizeof entry);
    entry.msg_type = MSG_CONFIG;
    entry.msg_subtype = 1;
    entry.total_length = 1500;
    FillTextField(entry.payload_file, path.string());

    m_segment.respond = [path](Segment& s, const SentFrame& f, std::size_t) {
        std::filesystem::remove(path);  // gone after the first turn
        AnswerTheTurn(s, f);
    };
    EXPECT_TRUE(RunExchange());
    ASSERT_GE(m_segment.sent.size(), 2u);
    EXPECT_EQ(m_segment.sent[0].bytes[30], 'x');
    const SentFrame& second = m_segment.sent[1];
    ASSERT_EQ(second.FragmentLength(), 476u);
    EXPECT_EQ(std::vector<BYTE>(second.bytes.begin() + 30, second.bytes.end()), std::vector<BYTE>(476, 0));
}

TEST_F(ExchangeEngineTest, DirectedRequestIsSentOnceToTheChosenDevice) {
    const linktest::Mac chosen = BoxMac(9);
    std::memcpy(m_table.devices[0].mac, chosen.data(), 6);
    m_table.count = 1;  // record 0, the chosen one, is a valid record
    Context().entry_count = 0;
    ASSERT_TRUE(ComposeRequest(Context(), SUB_DIRECT, REQUEST_MODE_WIZARD_TEXT));
    m_segment.respond = [](Segment& s, const SentFrame& f, std::size_t) { s.Answer(Confirmation(f.Sequence())); };
    EXPECT_TRUE(RunExchange());
    ASSERT_EQ(m_segment.sent.size(), 1u);
    EXPECT_TRUE(linktest::SameBytes(chosen, std::span(m_segment.sent[0].bytes).subspan(0, 6)));
    EXPECT_EQ(m_segment.closes, 1);
}

TEST_F(ExchangeEngineTest, FailedSendPrintsTheLibraryErrorAndEnds) {
    ComposeSearch();
    m_segment.fail_send = true;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(RunExchange());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_segment.perror_prefix, "error");
    EXPECT_NE(err.find("error: "), std::string::npos) << err;
    EXPECT_EQ(m_segment.closes, 1);
}

// The interface disappears while the engine listens: the first failing capture call ends the
// window and the exchange, instead of the loop asking the dead handle again until the window is over.
TEST_F(ExchangeEngineTest, CaptureErrorEndsTheWindowAtOnce) {
    ComposeSearch();
    m_segment.respond = [](Segment& s, const SentFrame&, std::size_t) { s.fail_capture = true; };
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(RunExchange());
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(m_segment.failed_capture_calls, 1);
    EXPECT_EQ(m_segment.sent.size(), 1u);
    EXPECT_EQ(m_segment.perror_prefix, "error");
    EXPECT_EQ(err.rfind("error: ", 0), 0u) << err;
    EXPECT_EQ(m_segment.closes, m_segment.opens);
}

// Attempts per turn and the listening window of each kind of request; the first matching row wins.
TEST(ExchangeRulesTest, AttemptLimitsAndWindowsPerRequestKind) {
    const struct {
        const char* what;
        BYTE msg_type, msg_subtype, command;
        int attempts, window;
    } rows[] = {
        {"discovery search", 1, 1, 0, 3, 3},
        {"firmware upload", 4, 2, 0, 30, 10},
        {"netconf mode", 3, 1, 17, 30, 3},
        {"subtype 2 of another type", 3, 2, 0, 3, 10},
        {"AP search", 3, 1, 7, 3, 10},
        {"channel search", 3, 1, 8, 3, 10},
        {"code 25", 3, 1, 25, 3, 5},
        {"WDS settings", 3, 1, 21, 3, 3},
        {"firmware answer subtype", 4, 1, 0, 3, 3},
        {"code 17 with subtype 2", 3, 2, 17, 30, 10},
    };
    for (const auto& r : rows) {
        RequestEntry entry{};
        entry.msg_type = r.msg_type;
        entry.msg_subtype = r.msg_subtype;
        entry.command = r.command;
        EXPECT_EQ(ExchangeAttemptLimit(entry), r.attempts) << r.what;
        EXPECT_EQ(ExchangeWindowSeconds(entry), r.window) << r.what;
    }
}

// On a silent segment each kind of request is sent as often as its attempt limit says, and the
// slow kinds pause 10 "seconds" after each silent window (measured as a lower bound only).
TEST_F(ExchangeEngineTest, SilentSegmentUsesUpTheAttemptsOfEachKind) {
    constexpr DWORD FAST_SECOND_MS = 2;
    const struct {
        const char* what;
        BYTE msg_type, msg_subtype, command;
        std::size_t sends;
        DWORD least_seconds;  // attempts x (window - 1 + pause)
    } rows[] = {
        {"configuration request", 3, 1, 15, 3, 3 * 2},
        {"firmware upload", 4, 2, 0, 30, 30 * (9 + 10)},
        {"netconf mode", 3, 1, 17, 30, 30 * (2 + 10)},
    };
    SetExchangeSecondLength(FAST_SECOND_MS);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        m_segment.sent.clear();
        Context().entry_count = 1;
        RequestEntry& entry = Context().entries[0];
        std::memset(&entry, 0, sizeof entry);
        entry.msg_type = r.msg_type;
        entry.msg_subtype = r.msg_subtype;
        entry.command = r.command;
        entry.payload_bytes[0] = 0x5A;
        entry.total_length = 1;
        const DWORD start = GetTickCount();
        EXPECT_FALSE(RunExchange());
        EXPECT_GE(GetTickCount() - start, r.least_seconds * FAST_SECOND_MS);
        EXPECT_EQ(m_segment.sent.size(), r.sends);
        for (const SentFrame& f : m_segment.sent) EXPECT_EQ(f.Sequence(), 1u);
    }
}

// A request other than the search stops listening at its first answer: a second answer in the
// same window is left to the next turn, where its sequence is stale.
TEST_F(DeviceRequestTest, ARequestStopsListeningAtItsFirstAnswer) {
    ComposeDeviceRequest(0);
    m_segment.respond = [](Segment& s, const SentFrame& f, std::size_t) {
        if ((f.Flags() & FLAG_FINAL) != 0) {
            s.Answer(Confirmation(f.Sequence(), DEVICE));
            return;
        }
        s.Answer(enginetest::ConfigAnswer("tmenu=sysinfo&smenu=lanwan_samesubnet&ip_addr=10.0.0.1", DEVICE, 1));
        s.Answer(enginetest::ConfigAnswer("tmenu=sysinfo&smenu=lanwan_samesubnet&ip_addr=10.0.0.2", DEVICE, 1));
    };
    EXPECT_TRUE(RunExchange());
    EXPECT_STREQ(m_table.devices[0].ip_addr, "10.0.0.1");
    EXPECT_EQ(Sequences(m_segment), (std::vector<DWORD>{1, 2}));
}

// An authentication answer is handed to the reply parser, whose pause dispatches the thread's messages.
constexpr UINT WM_ENGINE_PROBE = WM_USER + 91;
int g_engineProbes = 0;

LRESULT CALLBACK EngineProbeProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_ENGINE_PROBE) ++g_engineProbes;
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

TEST_F(DeviceRequestTest, AuthenticationAnswerPausesWhileDispatching) {
    const HWND probe = testkit::MakeMessageWindow(L"EngineProbe", EngineProbeProc);
    g_engineProbes = 0;
    PostMessageW(probe, WM_ENGINE_PROBE, 0, 0);
    SetAuthAnswerPause(1);
    ComposeDeviceRequest(22);
    m_segment.respond = [](Segment& s, const SentFrame& f, std::size_t) {
        linktest::Answer a;
        a.src = DEVICE;
        a.msg_type = MSG_AUTH;
        a.sequence = f.Sequence();
        a.flags = (f.Flags() & FLAG_FINAL) != 0 ? FLAG_REPLY | FLAG_FINAL : FLAG_REPLY;
        a.payload = EncipherText("auth=ok");
        s.Answer(a);
    };
    EXPECT_TRUE(RunExchange());
    EXPECT_EQ(g_engineProbes, 1) << "the pause after the authentication answer dispatched nothing";
    DestroyWindow(probe);
}

LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_CLOSE) return 0;  // the test reads the message instead
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// The scripted library refuses the adapter: nothing is sent, and the caller hears that the adapter
// could not be opened (the search worker then ends the wizard); the engine itself posts nothing.
TEST_F(ExchangeEngineTest, AdapterThatFailsToOpenSendsNothingAndSaysSo) {
    const HWND main = testkit::MakeMessageWindow(L"EngineFakeOpenMain", PlainProc);
    lumiro::platform::SetAppMainWindow(main);
    ComposeSearch();
    m_segment.fail_open = true;
    EXPECT_EQ(Run(), ExchangeResult::AdapterUnavailable);
    EXPECT_EQ(m_segment.opens, 1);
    EXPECT_TRUE(m_segment.sent.empty());
    MSG msg{};
    EXPECT_FALSE(PeekMessageW(&msg, main, WM_CLOSE, WM_CLOSE, PM_REMOVE)) << "the link layer closed the application";
    lumiro::platform::SetAppMainWindow(nullptr);
    DestroyWindow(main);
}

TEST_F(ExchangeEngineTest, EmptyQueueSendsNothing) {
    Context().entry_count = 0;
    EXPECT_TRUE(RunExchange());
    EXPECT_EQ(m_segment.opens, 0);
}

// The real library rejects an adapter that does not exist; nothing is sent anywhere.
TEST(ExchangeEngineOpenTest, AdapterThatCannotBeOpenedIsReported) {
    CWpcap wpcap;
    DeviceTable table{};
    ReplyParser parser(wpcap, table);
    FillTextField(wpcap.Context().device, "lumiro-no-such-adapter9");
    wpcap.Context().entry_count = 0;
    ASSERT_TRUE(ComposeRequest(wpcap.Context(), SUB_SEARCH, REQUEST_SEARCH_TEXT));
    EXPECT_EQ(RunExchange(wpcap.Context(), parser), ExchangeResult::AdapterUnavailable);
    EXPECT_EQ(table.count, 0);
}

}  // namespace

namespace {

// With the link channel on, a search's trace says what was sent, what was heard and why a frame was
// dropped or a box not listed: what a person reads when a box is not found.
TEST_F(ExchangeEngineTest, TheLinkTraceTellsWhatWasSentHeardAndDropped) {
    lumiro::platform::TraceSettings on;
    on.channels = 1u << unsigned(lumiro::platform::TraceChannel::link);
    lumiro::platform::StartTrace(on, nullptr, nullptr);
    ComposeSearch();
    m_segment.respond = [](Segment& s, const SentFrame& f, std::size_t) {
        if (f.Sequence() != 1) {
            s.Answer(Confirmation(f.Sequence(), BoxMac(1)));
            return;
        }
        s.Answer(PrinterAnswer(1, 1));
        s.Answer(PrinterAnswer(1, 1));       // the same box again
        s.Answer(PrinterAnswer(2, 7));       // a stale sequence number
        linktest::Answer bare = PrinterAnswer(3, 1);
        bare.payload = EncipherText("cups_port=0&cups_name=P&cups_product=Laser");  // no printer
        s.Answer(bare);
        linktest::Answer evil = PrinterAnswer(4, 1);
        evil.payload = EncipherText("product=Evil\x1b[2J&cups_port=631&cups_name=P&cups_product=Laser");
        s.Answer(evil);
    };
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(RunExchange());
    const std::string trace = ::testing::internal::GetCapturedStderr();
    lumiro::platform::StartTrace(lumiro::platform::TraceSettings{}, nullptr, nullptr);
    const char* expected[] = {
        "sent search, type 1/1, sequence 1, flags 0x00, 60 bytes to ff:ff:ff:ff:ff:ff",
        "from 02:4c:10:00:00:01: listed as box 1",
        "from 02:4c:10:00:00:01: dropped, a duplicate of a box already listed",
        "from 02:4c:10:00:00:02: dropped, wrong sequence number",
        "from 02:4c:10:00:00:03: not listed",
        "from 02:4c:10:00:00:04: listed as box 2: Evil\\x1B[2J",
        "the exchange was closed by a device",
    };
    for (const char* line : expected) EXPECT_NE(trace.find(line), std::string::npos) << line << "\n" << trace;
    EXPECT_EQ(trace.find('\x1b'), std::string::npos) << "a control character from the network reached the trace";
    EXPECT_EQ(m_table.count, 2);
}

}  // namespace
