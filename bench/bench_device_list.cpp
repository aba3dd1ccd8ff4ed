// Scrolling the device list with a hundred boxes on the headless display: one wheel notch with the
// list's repaint (every visible row drawn by the page: colour, icon, three lines), and one arrow key
// with the redraw of the two rows it changes. A frame at 60 Hz has 16.7 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "pages/page_manager.h"
#include "appkit/wizard_messages.h"
#include "pages/device_list_page.h"
#include "platform/core/paint.h"
#include "platform/core/window.h"
#include "platform/display/headless_display.h"
#include "platform/mfc/win_app.h"
#include "platform/mfc/win_thread.h"

namespace {

CWinApp g_app(APP_TITLE);
constexpr int BOXES = 100;

LRESULT CALLBACK MainProc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcW(hwnd, msg, wparam, lparam);
}

// The main window, the page manager and the device list page showing a hundred boxes.
HWND ShowHundred(CWnd& main) {
    setenv("LUMIRO_DPI", "96", 1);
    WNDCLASSW wc{};
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = L"BenchMain";
    RegisterClassW(&wc);
    main.Attach(CreateWindowExW(0, L"BenchMain", APP_TITLE, WS_POPUP | WS_VISIBLE, 0, 0, PAGE_WIDTH, PAGE_HEIGHT,
                                nullptr, nullptr, nullptr, nullptr));
    g_app.m_pMainWnd = &main;
    lumiro::platform::SetAppMainWindow(main.GetSafeHwnd());
    g_pPrevMgr = new CPrevMgr;
    g_pPrevMgr->CreatePages(&main);
    AdapterRecord record{};
    record.kind = ADAPTER_KIND_ETHERNET;
    record.table.count = BOXES;
    for (int i = 0; i < BOXES; ++i) {
        DeviceRecord& d = record.table.devices[i];
        std::snprintf(d.product, sizeof d.product, "Lumiro N%d", i);
        std::snprintf(d.hostname, sizeof d.hostname, "box-%d", i);
        std::snprintf(d.ip_addr, sizeof d.ip_addr, "10.77.2.%d", i);
        std::snprintf(d.cups_product, sizeof d.cups_product, "Acme Laser %d", i);
    }
    g_pPrevMgr->m_adapters = {record};
    g_pPrevMgr->ShowPage(PAGE_DEVICE_LIST);
    lumiro::display::DispatchPending();
    return ::GetDlgItem(g_pPrevMgr->Page(PAGE_DEVICE_LIST)->GetSafeHwnd(), IDC_ROUTER_LIST);
}

void Close(CWnd& main) {
    main.DestroyWindow();
    lumiro::display::DispatchPending();
    delete g_pPrevMgr;
    g_pPrevMgr = nullptr;
    g_app.m_pMainWnd = nullptr;
}

void BM_WheelNotchAndRepaint(benchmark::State& state) {
    CWnd main;
    const HWND list = ShowHundred(main);
    int delta = -120;
    for (auto _ : state) {
        const LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0);
        if (top == 0) delta = -120;
        if (top >= BOXES - 4) delta = 120;
        SendMessageW(list, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(delta)), 0);
        UpdateWindow(list);
    }
    Close(main);
}
BENCHMARK(BM_WheelNotchAndRepaint)->Unit(benchmark::kMillisecond);

void BM_ArrowKeyAndRedraw(benchmark::State& state) {
    CWnd main;
    const HWND list = ShowHundred(main);
    for (auto _ : state) {
        const bool last = SendMessageW(list, LB_GETCURSEL, 0, 0) == BOXES - 1;
        SendMessageW(list, WM_KEYDOWN, last ? VK_HOME : VK_DOWN, 0);
        UpdateWindow(list);
    }
    Close(main);
}
BENCHMARK(BM_ArrowKeyAndRedraw)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
