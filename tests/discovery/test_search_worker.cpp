// The discovery worker: the search cycle over the adapter table, the one-second minimum, the popup hand-over.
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
#include "platform/core/window_pos.h"
#include "platform/os/service_manager.h"
#include "tests/link/fake_capture.h"
#include "tests/testkit/state_folder.h"

namespace {

using enginetest::BoxMac;
using enginetest::Confirmation;
using enginetest::PrinterAnswer;
using enginetest::Segment;
using enginetest::SentFrame;

// The worker's waits are counted in GetTickCount's whole milliseconds, the test's with a finer clock.
constexpr long TICK_SLACK_MS = 10;

// What the popup saw: WM_CLOSE, and whether it was visible then.
int g_closes = 0;
bool g_visibleAtClose = false;

LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_CLOSE) {
        ++g_closes;
        g_visibleAtClose = IsWindowVisible(hwnd) != FALSE;
        return 0;
    }
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

HWND MakePopup(bool visible) {
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = PopupProc;
        wc.lpszClassName = L"WorkerTestPopup";
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    return CreateWindowExW(0, L"WorkerTestPopup", L"", WS_POPUP | (visible ? WS_VISIBLE : 0), 0, 0, 527, 347,
                           nullptr, nullptr, nullptr, nullptr);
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

class UIThreadTest : public enginetest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        g_closes = 0;
        g_visibleAtClose = false;
        g_hWaitWnd = nullptr;
    }
    void TearDown() override {
        g_hWaitWnd = nullptr;
        EngineFixture::TearDown();
    }
};

TEST_F(UIThreadTest, EmptyTableTakesOneSecondThenClosesThePopup) {
    HWND popup = MakePopup(true);
    g_hWaitWnd = popup;
    AdapterTable adapters;
    CUIThread worker(adapters);
    const auto took = RunWorker(worker);
    EXPECT_GE(took.count(), 1000);
    EXPECT_EQ(m_segment.opens, 0);
    EXPECT_EQ(g_closes, 1);
    EXPECT_EQ(worker.GetExitCode(), 0u);
    DestroyWindow(popup);
}

TEST_F(UIThreadTest, PopupShownLateIsClosedOnceVisible) {
    HWND popup = MakePopup(false);
    g_hWaitWnd = popup;
    AdapterTable adapters;
    CUIThread worker(adapters);
    const auto took = RunWorker(worker, std::chrono::milliseconds(1500), [popup] { ShowWindow(popup, SW_SHOW); });
    EXPECT_GE(took.count(), 1500);
    EXPECT_EQ(g_closes, 1);
    EXPECT_TRUE(g_visibleAtClose);
    DestroyWindow(popup);
}

// Quit from the popup's close button destroys the popup and the main window while the worker is
// still searching: no popup will ever show, so the worker does not wait its 3 s for one.
TEST_F(UIThreadTest, AWizardThatEndsDuringTheSearchIsNotKeptWaitingForThePopup) {
    HWND main = MakePopup(true);
    lumiro::platform::SetAppMainWindow(main);
    HWND popup = MakePopup(true);
    g_hWaitWnd = popup;
    AdapterTable adapters;
    CUIThread worker(adapters);
    const auto took = RunWorker(worker, std::chrono::milliseconds(500), [&] {
        DestroyWindow(popup);
        DestroyWindow(main);
    });
    // Its one second, and not the 3 s wait for the popup on top (4 s in all): the bound lies halfway
    // between the two, so that neither a slow machine nor a partial wait passes for the other.
    EXPECT_LT(took.count(), 1000 + 1500) << "the worker waited for a popup of a wizard that had ended";
    lumiro::platform::SetAppMainWindow(nullptr);
}

// As the discovery command runs it: no popup is awaited. Without a popup handle nothing is posted;
// a handle left from an earlier search still gets its WM_CLOSE, at once rather than after the wait
// for visibility (the popup, shown only at 2.9 s, would have been seen visible by a waiting worker).
TEST_F(UIThreadTest, WithoutAwaitingAPopupNothingIsWaitedFor) {
    {
        AdapterTable adapters;
        CUIThread worker(adapters);
        worker.m_bAwaitPopup = FALSE;
        RunWorker(worker);
        EXPECT_EQ(g_closes, 0);
    }
    HWND stale = MakePopup(false);
    g_hWaitWnd = stale;
    AdapterTable adapters;
    CUIThread worker(adapters);
    worker.m_bAwaitPopup = FALSE;
    RunWorker(worker, std::chrono::milliseconds(2900), [stale] {
        if (IsWindow(stale)) ShowWindow(stale, SW_SHOW);
    });
    EXPECT_EQ(g_closes, 1);
    EXPECT_FALSE(g_visibleAtClose) << "the worker waited for the popup to become visible";
    DestroyWindow(stale);
}

// A popup that never becomes visible still gets its WM_CLOSE once the 3-second wait is over.
TEST_F(UIThreadTest, PopupThatNeverShowsIsClosedAfterTheWait) {
    HWND popup = MakePopup(false);
    g_hWaitWnd = popup;
    AdapterTable adapters;
    CUIThread worker(adapters);
    const auto took = RunWorker(worker);
    // The worker counts whole milliseconds of GetTickCount: its 3 s may end a tick early on this clock.
    EXPECT_GE(took.count() + TICK_SLACK_MS, static_cast<long>(SEARCH_MIN_DURATION_MS + SEARCH_POPUP_WAIT_MS));
    EXPECT_EQ(g_closes, 1);
    EXPECT_FALSE(g_visibleAtClose);
    DestroyWindow(popup);
}

// The first adapter's boxes answer; the second adapter's segment is silent and must not inherit them.
TEST_F(UIThreadTest, EachAdapterRecordHoldsOnlyItsOwnDevices) {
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
    HWND popup = MakePopup(true);
    g_hWaitWnd = popup;
    AdapterTable adapters = {Adapter("fake0", first_mac), Adapter("fake1", second_mac), Adapter("fake2", third_mac)};
    CUIThread worker(adapters);
    RunWorker(worker);

    EXPECT_EQ(m_segment.opened_devices, (std::vector<std::string>{"fake0", "fake1", "fake2"}));
    ASSERT_EQ(adapters[0].table.count, 2);
    EXPECT_EQ(adapters[1].table.count, 0);
    ASSERT_EQ(adapters[2].table.count, 1);
    EXPECT_EQ(std::memcmp(adapters[2].table.devices[0].mac, BoxMac(3).data(), 6), 0);
    EXPECT_EQ(adapters[1].table.devices[0].mac[5], 0) << "the silent adapter's record holds leftovers";
    EXPECT_EQ(g_closes, 1);
    DestroyWindow(popup);
}

// The quit sequence: the thread's messages are dispatched during its pause, the queue is emptied,
// the packet driver service is registered afresh (its driver file is installed in this test's
// own state root) and the main window is destroyed.
TEST_F(UIThreadTest, QuitDispatchesMessagesEmptiesTheQueueReRegistersTheDriverAndDestroysTheMainWindow) {
    testkit::StateFolder state("quit", testkit::StateFolder::Root::Folder);
    const std::filesystem::path drivers = state.State() / "drive_c/Windows/system32/drivers";
    std::filesystem::create_directories(drivers);
    std::ofstream(drivers / "qrv-npf.sys") << "marker\n";
    HWND main = MakePopup(true);
    lumiro::platform::SetAppMainWindow(main);
    ComposeSearch();
    PostMessageW(main, WM_CLOSE, 0, 0);  // the popup procedure counts it when it is dispatched
    WizardCommand(WC_QUIT);
    EXPECT_EQ(g_closes, 1);
    EXPECT_EQ(Context().entry_count, 0);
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
