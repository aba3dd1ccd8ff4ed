// Exchange engine in the network lab: real libpcap against simulated boxes, searches with and without answers.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "discovery/wizard_command.h"
#include "link/exchange_engine.h"
#include "link/link_context.h"
#include "link/reply_parser.h"
#include "link/text_field.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"
#include "tests/testkit/state_folder.h"

namespace {

using namespace lumiro::labkit;

// Where real timing is not the point, a "second" of the engine lasts this long.
constexpr DWORD SHORT_SECOND_MS = 250;

struct SearchRun {
    bool completed = false;
    std::unique_ptr<DeviceTable> table = std::make_unique<DeviceTable>();
};

// One discovery search on a lab adapter, the way the worker runs it.
SearchRun Search(int pair, DWORD second_ms = SHORT_SECOND_MS) {
    SetExchangeSecondLength(second_ms);
    CWpcap wpcap;
    FillTextField(wpcap.Context().device, PC_IFACE[pair]);
    std::memcpy(wpcap.Context().source_mac, PC_MAC[pair], 6);
    WizardCommand(WC_DISCOVER, &wpcap.Context());
    SearchRun run;
    ReplyParser parser(wpcap, *run.table);
    run.completed = RunExchange(wpcap.Context(), parser) == ExchangeResult::Completed;
    SetExchangeSecondLength(1000);
    return run;
}

std::string MacOf(const DeviceRecord& record) {
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", record.mac[0], record.mac[1], record.mac[2],
                  record.mac[3], record.mac[4], record.mac[5]);
    return text;
}

std::set<std::string> Macs(const DeviceTable& table) {
    std::set<std::string> out;
    for (int i = 0; i < table.count; ++i) out.insert(MacOf(table.devices[i]));
    return out;
}

BoxSpec WithBehaviour(BoxSpec box, const char* behaviour) {
    box.behaviour = behaviour;
    return box;
}

TEST(ExchangeLab, NoBoxAnswersSearchIsSentThreeTimes) {
    LabSetup setup;
    setup.boxes = BoxFileText({WithBehaviour(PrinterBox(1), "silent")});
    LUMIRO_LAB_BODY(setup);
    const SearchRun run = Search(0, 1000);  // the real whole-second windows
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(run.table->count, 0);
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv search", "seq=1"), 3);
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv closing"), 0);
}

TEST(ExchangeLab, TwoBoxesAreParsedAndOneConfirmationEndsTheExchange) {
    LabSetup setup;
    setup.boxes = BoxFileText({PrinterBox(1), PrinterBox(2)});
    LUMIRO_LAB_BODY(setup);
    const SearchRun run = Search(0, 1000);  // the real whole-second windows
    EXPECT_TRUE(run.completed);
    ASSERT_EQ(run.table->count, 2);
    EXPECT_EQ(Macs(*run.table), (std::set<std::string>{BoxMac(1), BoxMac(2)}));
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv search", "seq=1"), 1);
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv closing", "seq=2"), 1);
}

TEST(ExchangeLab, OneBoxGivesACompleteRecord) {
    LabSetup setup;
    setup.boxes = BoxFileText({PrinterBox(7)});
    LUMIRO_LAB_BODY(setup);
    const SearchRun run = Search(0);
    EXPECT_TRUE(run.completed);
    ASSERT_EQ(run.table->count, 1);
    const DeviceRecord& r = run.table->devices[0];
    EXPECT_EQ(MacOf(r), BoxMac(7));
    EXPECT_STREQ(r.product, "Lumiro N7");
    EXPECT_STREQ(r.hostname, "box-7");
    EXPECT_STREQ(r.ip_addr, "10.77.1.8");
    EXPECT_EQ(r.cups_port, 631);
    EXPECT_STREQ(r.cups_name, "Printer 7");
    EXPECT_STREQ(r.cups_product, "Acme Laser 7");
    EXPECT_STREQ(r.apcp_version, "1.0");
    EXPECT_EQ(r.lanwan_samenetwork, -1);
}

// 101 boxes answer the one search at once: the first 100 fill the table, none lost, the 101st has no slot.
TEST(ExchangeLab, HundredBoxesFillTheTableAndTheHundredAndFirstIsIgnored) {
    LabSetup setup;
    setup.boxes = ExampleBoxes("hundred.boxes");
    LUMIRO_LAB_BODY(setup);
    const SearchRun run = Search(0);
    EXPECT_TRUE(run.completed);
    ASSERT_EQ(run.table->count, 100);
    std::set<std::string> hosts;
    for (int i = 0; i < run.table->count; ++i) hosts.insert(run.table->devices[i].hostname);
    EXPECT_EQ(hosts.size(), 100u);
    EXPECT_EQ(hosts.count("box-101"), 0u);
    EXPECT_EQ(CountLogLines(ThisLab().log, "send answer"), 101);
}

// Which answers become records: duplicates, the excluded model, missing printer fields, malformed frames.
TEST(ExchangeLab, OnlyCompletePrinterAnswersBecomeRecordsOnce) {
    BoxSpec twice = WithBehaviour(PrinterBox(1), "answer-twice");
    BoxSpec excluded = PrinterBox(2);
    excluded.answer[0] = {"product", "z908"};
    BoxSpec branded_excluded = PrinterBox(3);
    branded_excluded.answer[0] = {"product", "Lumiro Z908"};
    BoxSpec upper = PrinterBox(4);
    upper.answer[0] = {"product", "Z908"};  // not the excluded spelling: listed
    BoxSpec no_port = PrinterBox(5);
    no_port.text = "product=N5&cups_port=0&cups_name=P&cups_manufacturer=A&cups_product=L";
    BoxSpec empty_name = PrinterBox(6);
    empty_name.text = "product=N6&cups_port=631&cups_name=&cups_manufacturer=A&cups_product=L";
    BoxSpec no_product = PrinterBox(7);
    no_product.text = "product=N7&cups_port=631&cups_name=P&cups_manufacturer=A";
    LabSetup setup;
    setup.boxes = BoxFileText({twice, excluded, branded_excluded, upper, no_port, empty_name, no_product,
                              WithBehaviour(PrinterBox(8), "malformed-short"),
                              WithBehaviour(PrinterBox(9), "malformed-oversized-fragment-length"),
                              WithBehaviour(PrinterBox(10), "malformed-bad-cipher"), PrinterBox(11)});
    LUMIRO_LAB_BODY(setup);
    const SearchRun run = Search(0);
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(Macs(*run.table), (std::set<std::string>{BoxMac(1), BoxMac(4), BoxMac(9), BoxMac(11)}));
    // A slot left by a dropped answer is filled by the next complete one, with its own values.
    for (int i = 0; i < run.table->count; ++i) {
        const DeviceRecord& r = run.table->devices[i];
        const std::string n = std::to_string(r.mac[5]);
        EXPECT_EQ(std::string(r.hostname), "box-" + n);
        EXPECT_EQ(std::string(r.cups_name), "Printer " + n);
    }
}

// The first answer of the process is taken whatever its destination; later ones must be addressed to us.
TEST(ExchangeLab, BroadcastAnswerIsDroppedAfterTheFirstAnswerOfTheProcess) {
    LabSetup setup;
    setup.boxes = BoxFileText({WithBehaviour(PrinterBox(1), "answer-to-broadcast"), PrinterBox(2),
                              WithBehaviour(PrinterBox(3), "answer-to-broadcast")});
    LUMIRO_LAB_BODY(setup);
    const SearchRun run = Search(0);
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(Macs(*run.table), (std::set<std::string>{BoxMac(1), BoxMac(2)}));
}

// Answers and confirmations carrying the previous turn's sequence are skipped in both turns.
TEST(ExchangeLab, LateAnswersWithThePreviousSequenceAreSkipped) {
    LabSetup setup;
    setup.boxes = BoxFileText({WithBehaviour(PrinterBox(1), "never-confirm"),
                              WithBehaviour(PrinterBox(2), "previous-sequence")});
    LUMIRO_LAB_BODY(setup);
    const SearchRun run = Search(0);
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(Macs(*run.table), (std::set<std::string>{BoxMac(1)}));
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv closing", "seq=2"), 3);
}

// Hostile peers on the segment: a configuration answer that would move box 1 to 6.6.6.6, a
// "complete" answer sent before any box has answered, and a flood of raw list data. The search
// still lists both boxes at their own addresses and writes no list file.
TEST(ExchangeLab, ForgedAnswersDuringASearchChangeNothing) {
    BoxSpec forge_config = WithBehaviour(PrinterBox(66), "forge-config");
    forge_config.text = "tmenu=sysinfo&smenu=lanwan_samesubnet&ip_addr=6.6.6.6&status=1";
    LabSetup setup;
    setup.boxes = BoxFileText({WithBehaviour(PrinterBox(67), "forge-final"), PrinterBox(1), forge_config,
                              WithBehaviour(PrinterBox(68), "forge-list-flood"), PrinterBox(2)});
    LUMIRO_LAB_BODY(setup);
    const testkit::StateFolder state("lab-state", testkit::StateFolder::Root::Folder);

    const SearchRun run = Search(0);
    EXPECT_TRUE(run.completed);
    ASSERT_EQ(Macs(*run.table), (std::set<std::string>{BoxMac(1), BoxMac(2)}));
    for (int i = 0; i < run.table->count; ++i) {
        const DeviceRecord& r = run.table->devices[i];
        EXPECT_EQ(std::string(r.ip_addr), "10.77.1." + std::to_string(r.mac[5] + 1));
        EXPECT_EQ(r.lanwan_samenetwork, -1);
    }
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv closing", "seq=2"), 1);
    EXPECT_EQ(CountLogLines(ThisLab().log, "send answer", "forge-list-flood"), 64);
    std::error_code ec;
    EXPECT_FALSE(std::filesystem::exists(state.State() / "drive_c", ec)) << "a list file was written";
}

TEST(ExchangeLab, MoreFlagOnTheFirstAnswerGivesASecondSearchTurn) {
    LabSetup setup;
    setup.boxes = BoxFileText({WithBehaviour(PrinterBox(1), "more-first")});
    LUMIRO_LAB_BODY(setup);
    const SearchRun run = Search(0);
    EXPECT_TRUE(run.completed);
    EXPECT_EQ(run.table->count, 1);
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv search", "seq=1"), 1);
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv search", "seq=2"), 1);
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv closing", "seq=3"), 1);
}

TEST(ExchangeLab, BoxThatNeverConfirmsGetsTheClosingFrameThreeTimes) {
    LabSetup setup;
    setup.boxes = BoxFileText({WithBehaviour(PrinterBox(1), "never-confirm")});
    LUMIRO_LAB_BODY(setup);
    const SearchRun run = Search(0);
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(run.table->count, 1);
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv closing", "seq=2"), 3);
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv closing"), 3);
}

// The real capture library, with its failing capture calls counted.
std::atomic<int> g_failedCaptureCalls{0};

int CountingNext(pcap_t* handle, pcap_pkthdr** header, const u_char** bytes) {
    const int result = RealCaptureLibrary().next_ex(handle, header, bytes);
    if (result < 0) ++g_failedCaptureCalls;
    return result;
}

// Waits until the simulator has logged a line with both words; false after the deadline.
bool AwaitLogLine(const std::string& word, const std::string& word2,
                  std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (CountLogLines(ThisLab().log, word, word2) == 0) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The adapter is lost while the engine listens to a silent segment, once the search is on the
// wire: the exchange ends with the library's text after "error", and a capture that fails is not
// asked again and again until the window is over.
void LoseTheAdapterWhileListening(const std::string& command) {
    static const CaptureLibrary counting = [] {
        CaptureLibrary library = RealCaptureLibrary();
        library.next_ex = CountingNext;
        return library;
    }();
    SetCaptureLibrary(&counting);
    g_failedCaptureCalls = 0;
    bool seen = false;
    std::thread unplug([&] {
        seen = AwaitLogLine("recv search", "seq=1");
        Shell(command);
    });
    ::testing::internal::CaptureStderr();
    const SearchRun run = Search(0);
    const std::string err = ::testing::internal::GetCapturedStderr();
    unplug.join();
    SetCaptureLibrary(nullptr);
    ASSERT_TRUE(seen) << "the search never reached the simulator";
    EXPECT_FALSE(run.completed);
    EXPECT_EQ(err.rfind("error: ", 0), 0u) << err;
    EXPECT_LE(g_failedCaptureCalls.load(), 1) << "the listening loop kept asking a capture that had failed";
    EXPECT_EQ(CountLogLines(ThisLab().log, "recv search"), 1);
}

TEST(ExchangeLab, AdapterTakenDownDuringTheSearchEndsTheExchange) {
    LabSetup setup;
    setup.boxes = BoxFileText({WithBehaviour(PrinterBox(1), "silent")});
    LUMIRO_LAB_BODY(setup);
    LoseTheAdapterWhileListening("ip link set pc0 down");
}

TEST(ExchangeLab, AdapterRemovedDuringTheSearchEndsTheExchangeWithoutSpinning) {
    LabSetup setup;
    setup.boxes = BoxFileText({WithBehaviour(PrinterBox(1), "silent")});
    LUMIRO_LAB_BODY(setup);
    LoseTheAdapterWhileListening("ip link del pc0");
    EXPECT_EQ(g_failedCaptureCalls.load(), 1);
}

}  // namespace
