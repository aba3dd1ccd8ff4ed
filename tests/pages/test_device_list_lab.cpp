// The device list page after a real search in the network lab: the page's own worker searches pc0
// and pc1, where simulated boxes answer; the items follow the adapter table and, within an
// adapter, the order of the answers, and a box behind both adapters is listed once for each.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "discovery/search_worker.h"
#include "link/exchange_engine.h"
#include "link/link_context.h"
#include "pages/page_manager.h"
#include "appkit/wizard_messages.h"
#include "pages/device_list_item.h"
#include "pages/device_list_page.h"
#include "platform/display/headless_display.h"
#include "tests/labkit/box_file.h"
#include "tests/labkit/lab.h"
#include "tests/pages/page_fixture.h"

namespace {

using namespace lumiro::labkit;

std::vector<std::wstring> Lines(HWND list) {
    std::vector<std::wstring> out;
    const auto count = static_cast<int>(SendMessageW(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        const LRESULT data = SendMessageW(list, LB_GETITEMDATA, i, 0);
        const auto* row = data == LB_ERR ? nullptr : reinterpret_cast<const DeviceRow*>(data);
        EXPECT_NE(row, nullptr) << "item " << i << " has no row";
        if (row == nullptr) continue;
        out.push_back(DeviceRowText(*row).line1 + (row->wired ? L"|0|" : L"|1|") + std::to_wstring(row->device) + L"|" +
                      std::to_wstring(row->adapter));
    }
    return out;
}

TEST(RouterLab, ItemsFollowTheAdapterTableAndTheAnswersAndABoxOnBothAdaptersIsListedTwice) {
    LabSetup setup;
    setup.boxes = BoxFileText({PrinterBox(3), PrinterBox(1), PrinterBox(2)});
    setup.boxes2 = BoxFileText({PrinterBox(1)});
    LUMIRO_LAB_BODY(setup);

    SetExchangeSecondLength(250);
    CWpcap wpcap;
    CWnd main;
    page_test::StartShell(main, &wpcap);
    ASSERT_EQ(g_pPrevMgr->m_adapters.size(), 2u);
    const HWND page = g_pPrevMgr->Page(PAGE_DEVICE_LIST)->GetSafeHwnd();
    g_pPrevMgr->ShowPage(PAGE_DEVICE_LIST);
    const HWND list = GetDlgItem(page, IDC_ROUTER_LIST);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (SendMessageW(list, LB_GETCOUNT, 0, 0) == 0 && std::chrono::steady_clock::now() < give_up) {
        lumiro::display::DispatchPending();
        Sleep(5);
    }
    EXPECT_EQ(Lines(list), (std::vector<std::wstring>{
                               L"Lumiro N3 (box-3)|0|0|0",
                               L"Lumiro N1 (box-1)|0|1|0",
                               L"Lumiro N2 (box-2)|0|2|0",
                               L"Lumiro N1 (box-1)|0|0|1",
                           }));
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    page_test::StopShell(main);
    SetExchangeSecondLength(1000);
}

}  // namespace
