// The search worker: the search cycle over the adapter table, the one-second minimum, the word to the page; the quit sequence.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "discovery/search_worker.h"
#include "discovery/wizard_command.h"
#include "platform/core/message_queue.h"
#include "platform/core/window.h"
#include "appkit/wizard_messages.h"
#include "platform/os/service_manager.h"
#include "tests/link/fake_capture.h"
#include "tests/testkit/probe_window.h"
#include "tests/testkit/state_folder.h"

namespace {

using enginetest::BoxMac;
using enginetest::Confirmation;
using enginetest::PrinterAnswer;
using enginetest::Segment;
using enginetest::SentFrame;

// What the listening windows heard: WM_SEARCH_DONE on the page, WM_CLOSE on the main window; and
// how many devices the adapter table held when the search said it was over.
int g_done = 0;
int g_closes = 0;
const AdapterTable* g_watched = nullptr;
int g_devicesAtDone = -1;

LRESULT CALLBACK ListenerProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_SEARCH_DONE) {
        ++g_done;
        if (g_watched != nullptr) {
            g_devicesAtDone = 0;
            for (const AdapterRecord& r : *g_watched) g_devicesAtDone += static_cast<int>(r.table.Devices().size());
        }
        return 0;
    }
    if (msg == WM_CLOSE) {
        ++g_closes;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

HWND MakeListener() {
    EXPECT_TRUE(testkit::RegisterTestClass(L"WorkerTestListener", ListenerProc));
    return CreateWindowExW(0, L"WorkerTestListener", L"", WS_POPUP, 0, 0, 527, 347, nullptr, nullptr, nullptr, nullptr);
}

AdapterRecord Adapter(const char* device, const linktest::Mac& mac) {
    AdapterRecord record{};
    record.kind = ADAPTER_KIND_ETHERNET;
    std::snprintf(record.device, sizeof record.device, "%s", device);
    std::memcpy(record.mac, mac.data(), 6);
    return record;
}

// Runs a worker and pumps this (user-interface) thread's messages until its thread has returned,
// as the searching popup's modal loop would; calls `meanwhile` once after the given delay.
std::chrono::milliseconds RunWorker(CUIThread& worker, std::chrono::milliseconds delay = {},
                                   const std::function<void()>& meanwhile = {}) {
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(worker.CreateThread(0, 0, nullptr));
    bool called = !meanwhile;
    while (!worker.Join(5)) {
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        if (!called && std::chrono::steady_clock::now() - start >= delay) {
            meanwhile();
            called = true;
        }
    }
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

class SearchWorkerTest : public enginetest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        g_done = 0;
        g_closes = 0;
        g_watched = nullptr;
        g_devicesAtDone = -1;
        m_page = MakeListener();
        m_main = MakeListener();
    }
    void TearDown() override {
        if (IsWindow(m_page)) DestroyWindow(m_page);
        if (IsWindow(m_main)) DestroyWindow(m_main);
        g_watched = nullptr;
        EngineFixture::TearDown();
    }
    SearchListeners Listeners() const { return {.done = m_page, .main = m_main}; }

    HWND m_page = nullptr;
    HWND m_main = nullptr;
};

TEST_F(SearchWorkerTest, EmptyTableTakesOneSecondThenTellsThePage) {
    AdapterTable adapters;
    CUIThread worker(adapters, Link(), Listeners());
    const auto took = RunWorker(worker);
    EXPECT_GE(took.count(), static_cast<long>(SEARCH_MIN_DURATION_MS));
    EXPECT_EQ(m_segment.opens, 0);
    EXPECT_EQ(g_done, 1);
    EXPECT_EQ(g_closes, 0);
    EXPECT_EQ(worker.GetExitCode(), 0u);
}

// As the discovery command runs it: nobody to tell, and nothing is posted anywhere.
TEST_F(SearchWorkerTest, WithoutListenersNothingIsPosted) {
    AdapterTable adapters;
    CUIThread worker(adapters, Link(), SearchListeners{});
    RunWorker(worker);
    EXPECT_EQ(g_done, 0);
    EXPECT_EQ(g_closes, 0);
}

// Quit from the popup's close button destroys the page's windows while the worker still searches:
// its word then goes nowhere, and it does not wait for anyone to hear it.
TEST_F(SearchWorkerTest, AWizardThatEndsDuringTheSearchDoesNotHoldTheWorker) {
    AdapterTable adapters;
    CUIThread worker(adapters, Link(), Listeners());
    const auto took = RunWorker(worker, std::chrono::milliseconds(500), [&] {
        DestroyWindow(m_page);
        DestroyWindow(m_main);
    });
    EXPECT_LT(took.count(), static_cast<long>(SEARCH_MIN_DURATION_MS) + 1500);
    EXPECT_EQ(g_done, 0);
}

// An adapter that cannot be opened ends the wizard at once (WM_CLOSE to the main window, before the
// search is over); the worker still goes on to the next adapter and tells the page at the end.
TEST_F(SearchWorkerTest, AnAdapterThatCannotBeOpenedClosesTheMainWindowAndTheSearchGoesOn) {
    m_segment.fail_open = true;
    AdapterTable adapters = {Adapter("fake0", linktest::ADAPTER_MAC), Adapter("fake1", linktest::ADAPTER_MAC)};
    CUIThread worker(adapters, Link(), Listeners());
    RunWorker(worker);
    EXPECT_EQ(m_segment.opens, 2);
    EXPECT_TRUE(m_segment.sent.empty());
    EXPECT_EQ(g_closes, 2);
    EXPECT_EQ(g_done, 1);
}

// The first adapter's boxes answer; the second adapter's segment is silent and must not inherit them.
TEST_F(SearchWorkerTest, EachAdapterRecordHoldsOnlyItsOwnDevices) {
    const linktest::Mac first_mac = linktest::ADAPTER_MAC;
    const linktest::Mac second_mac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x02};
    const linktest::Mac third_mac = {0x02, 0x00, 0x00, 0x00, 0x00, 0x03};
    m_segment.respond = [=](Segment& s, const SentFrame& f, std::size_t) {
        const linktest::Mac from = {f.bytes[6], f.bytes[7], f.bytes[8], f.bytes[9], f.bytes[10], f.bytes[11]};
        std::vector<int> boxes;
        if (from == first_mac) boxes = {1, 2};
        if (from == third_mac) boxes = {3};
        for (int n : boxes) {
            linktest::Answer a = (f.Flags() & FLAG_FINAL) != 0 ? Confirmation(f.Sequence(), BoxMac(n))
                                                               : PrinterAnswer(n, f.Sequence());
            a.dst = from;
            s.Answer(a);
        }
    };
    AdapterTable adapters = {Adapter("fake0", first_mac), Adapter("fake1", second_mac), Adapter("fake2", third_mac)};
    // Leftovers of an earlier search on the silent adapter must go.
    adapters[1].table.count = 1;
    adapters[1].table.devices[0].mac[5] = 0x77;
    g_watched = &adapters;
    CUIThread worker(adapters, Link(), Listeners());
    RunWorker(worker);

    EXPECT_EQ(m_segment.opened_devices, (std::vector<std::string>{"fake0", "fake1", "fake2"}));
    ASSERT_EQ(adapters[0].table.count, 2);
    EXPECT_EQ(adapters[1].table.count, 0);
    ASSERT_EQ(adapters[2].table.count, 1);
    EXPECT_EQ(std::memcmp(adapters[2].table.devices[0].mac, BoxMac(3).data(), 6), 0);
    EXPECT_EQ(adapters[1].table.devices[0].mac[5], 0) << "the silent adapter's record holds leftovers";
    EXPECT_EQ(g_done, 1);
    EXPECT_EQ(g_devicesAtDone, 3) << "the page was told before every adapter's table was filled";
}

// The quit sequence: the thread's messages are dispatched during its pause, the packet driver
// service is registered afresh (its driver file is installed in this test's own state root) and the
// main window is destroyed. The link context is the search worker's, which may still be running:
// the quit leaves it alone.
TEST_F(SearchWorkerTest, QuitDispatchesMessagesReRegistersTheDriverAndDestroysTheMainWindow) {
    testkit::StateFolder state("quit", testkit::StateFolder::Root::Folder);
    const std::filesystem::path drivers = state.State() / "drive_c/Windows/system32/drivers";
    std::filesystem::create_directories(drivers);
    std::ofstream(drivers / "qrv-npf.sys") << "marker\n";
    HWND main = m_main;
    lumiro::platform::SetAppMainWindow(main);
    ComposeSearch();
    PostMessageW(main, WM_CLOSE, 0, 0);  // the listener counts it when it is dispatched
    WizardCommand(WC_QUIT);
    EXPECT_EQ(g_closes, 1);
    EXPECT_EQ(Context().entry_count, 1) << "the quit sequence wrote the worker's link context";
    EXPECT_FALSE(IsWindow(main));
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager, nullptr);
    SC_HANDLE service = OpenServiceW(manager, L"NPF", SERVICE_QUERY_STATUS);
    EXPECT_NE(service, nullptr) << "the quit sequence did not register the packet driver";
    if (service != nullptr) CloseServiceHandle(service);
    CloseServiceHandle(manager);
    lumiro::platform::SetAppMainWindow(nullptr);
}

}  // namespace
