// The device list page on the headless display: items from the adapter table in table order, their
// drawing (row colours, selection, icons), the no-device state after a search that finds nothing,
// keys and wheel in the list, Enter dropped, and a choice that names no record.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "discovery/search_worker.h"
#include "pages/page_manager.h"
#include "appkit/wizard_messages.h"
#include "pages/device_list_item.h"
#include "pages/device_list_page.h"
#include "platform/display/headless_display.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/win_app.h"
#include "platform/mfc/wnd.h"
#include "tests/pages/page_fixture.h"
#include "tests/testkit/device_row_reference.h"
#include "tests/testkit/modal_watchdog.h"
#include "tests/testkit/state_folder.h"

namespace {

using lumiro::platform::Surface;
using page_test::AdapterWith;
using page_test::PageTest;
namespace hl = lumiro::display;

constexpr std::uint32_t SELECTED = 0xB9BB60;
constexpr std::uint32_t ODD = 0xF7F7F7;
constexpr std::uint32_t EVEN = 0xFFFFFF;
constexpr std::uint32_t BLACK = 0x000000;
constexpr std::uint32_t GREY_TEXT = 0x696969;
constexpr std::uint32_t FRAME = 0x7F9DB9;
constexpr int ROW = DEVICE_ITEM_HEIGHT;

class RouterPage : public PageTest {
protected:
    CRouter* Page() const { return static_cast<CRouter*>(g_pPrevMgr->Page(PAGE_DEVICE_LIST)); }
    // The page's searching popup window while one is up, else null.
    HWND Popup() const { return Page()->SearchingPopup().GetSafeHwnd(); }
    int PopupsMade() const { return Page()->SearchingPopup().WindowsMade(); }
    HWND Item(int id) const { return ::GetDlgItem(Page()->GetSafeHwnd(), id); }
    HWND List() const { return Item(IDC_ROUTER_LIST); }
    int Count() const { return static_cast<int>(SendMessageW(List(), LB_GETCOUNT, 0, 0)); }
    int Selection() const { return static_cast<int>(SendMessageW(List(), LB_GETCURSEL, 0, 0)); }
    int Top() const { return static_cast<int>(SendMessageW(List(), LB_GETTOPINDEX, 0, 0)); }
    // The row item `index` shows (its item data), or null.
    const DeviceRow* Row(int index) const {
        const LRESULT data = SendMessageW(List(), LB_GETITEMDATA, index, 0);
        return data == LB_ERR ? nullptr : reinterpret_cast<const DeviceRow*>(data);
    }
    // "line 1, line 2, line 3 | adapter kind | device index | adapter index" of the row of item `index`.
    std::wstring RowText(int index) const {
        const DeviceRow* row = Row(index);
        if (row == nullptr) return L"(no row)";
        return DeviceRowReading(*row) + L"|" + (row->wired ? L"wired" : L"wireless") + L"|" +
               std::to_wstring(row->device) + L"|" + std::to_wstring(row->adapter);
    }
    std::wstring Text(int index) const {
        std::vector<WCHAR> buffer(static_cast<std::size_t>(SendMessageW(List(), LB_GETTEXTLEN, index, 0)) + 1);
        SendMessageW(List(), LB_GETTEXT, index, reinterpret_cast<LPARAM>(buffer.data()));
        return buffer.data();
    }
    // Dispatches what is queued, but takes the page's WM_CONNECT_PRINTER out instead of letting the
    // printer connection run; returns how many there were.
    int PumpTakingConnectRequests() {
        int taken = 0;
        MSG msg{};
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_CONNECT_PRINTER && msg.hwnd == Page()->GetSafeHwnd()) {
                ++taken;
                continue;
            }
            if (AfxPreTranslateMessage(&msg)) continue;  // as the wizard's loops pump
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        return taken;
    }
    static std::wstring WindowText(HWND hwnd) {
        WCHAR text[256] = {};
        GetWindowTextW(hwnd, text, 256);
        return text;
    }
    // Shows the page and waits until its refresh (and any search) is over.
    void Show() {
        g_pPrevMgr->ShowPage(PAGE_DEVICE_LIST);
        Pump();
        ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(Popup()); }));
        Pump();
    }
    // Counts pixels of `colour` in a rectangle of the picture.
    static int Pixels(const Surface& s, RECT r, std::uint32_t colour) {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) n += s.At(x, y) == colour ? 1 : 0;
        return n;
    }
    // The icon as the page should show it: drawn on the row's colour.
    static Surface IconOn(UINT id, COLORREF row) {
        HICON icon = static_cast<HICON>(LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(id), IMAGE_ICON, 32, 32, 0));
        EXPECT_NE(icon, nullptr);
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP bitmap = CreateCompatibleBitmap(dc, 32, 32);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT all{0, 0, 32, 32};
        HBRUSH brush = CreateSolidBrush(row);
        FillRect(dc, &all, brush);
        DeleteObject(brush);
        DrawIcon(dc, 0, 0, icon);
        Surface out(32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) {
                const COLORREF c = GetPixel(dc, x, y);
                out.At(x, y) = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
            }
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        DestroyIcon(icon);
        return out;
    }
    static bool SameIcon(const Surface& list, int row, const Surface& icon) {
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                if (list.At(16 + x, row * ROW + 12 + y) != icon.At(x, y)) return false;
        return true;
    }
};

TEST_F(RouterPage, ListsEveryDeviceOfEveryAdapterInTableOrderWithoutSearchingWhenDevicesAreKnown) {
    g_pPrevMgr->m_adapters = {AdapterWith(ADAPTER_KIND_ETHERNET, 0, 2), AdapterWith(ADAPTER_KIND_WIRELESS, 1, 1)};
    const int popups_before = PopupsMade();
    Show();
    EXPECT_EQ(PopupsMade(), popups_before) << "searched although devices were known";
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(RowText(0), L"Lumiro N0 (box-0-0), IP주소:10.0.0.0, USB 포트에 연결된 프린터: Acme Laser 0|wired|0|0");
    EXPECT_EQ(RowText(1), L"Lumiro N1 (box-0-1), IP주소:10.0.0.1, USB 포트에 연결된 프린터: Acme Laser 1|wired|1|0");
    EXPECT_EQ(RowText(2), L"Lumiro N0 (box-1-0), IP주소:10.0.1.0, USB 포트에 연결된 프린터: Acme Laser 0|wireless|0|1");
    // The item's own text is only what it reads as; nothing parses it.
    EXPECT_EQ(Text(0), L"Lumiro N0 (box-0-0), IP주소:10.0.0.0, USB 포트에 연결된 프린터: Acme Laser 0");
    EXPECT_EQ(Selection(), 0);
    EXPECT_TRUE(IsWindowVisible(List()));
    EXPECT_TRUE(IsWindowVisible(Item(IDC_ROUTER_HINT)));
    EXPECT_FALSE(IsWindowVisible(Item(IDC_ROUTER_NONE_LINE1)));
    EXPECT_TRUE(IsWindowEnabled(Item(IDC_ROUTER_CONNECT)));
    EXPECT_EQ(GetFocus(), Item(IDC_ROUTER_CONNECT));
    const struct {
        int id;
        const wchar_t* text;
    } texts[] = {
        {IDC_ROUTER_TITLE, L"Lumiro 검색 리스트"},
        {IDC_ROUTER_SUBTITLE, L"프린터 서버가 설정된 Lumiro 리스트"},
        {IDC_ROUTER_HINT, L"더블클릭을 하시면 선택한 Lumiro 제품에 연결된 프린터를 PC에 추가합니다."},
        {IDC_ROUTER_CONNECT, L"선택 프린터 연결"},
        {IDC_ROUTER_SEARCH_AGAIN, L"재 검색"},
        {IDCANCEL, L"취소"},
    };
    for (const auto& t : texts) EXPECT_EQ(WindowText(Item(t.id)), t.text) << "control " << t.id;
}

TEST_F(RouterPage, RowsAlternateTheSelectedRowIsOliveWithBlackTextAndEachShowsItsAdapterIcon) {
    g_pPrevMgr->m_adapters = {AdapterWith(ADAPTER_KIND_ETHERNET, 0, 2), AdapterWith(ADAPTER_KIND_WIRELESS, 1, 1)};
    Show();
    SetFocus(List());  // even with the focus on the list no focus rectangle is drawn
    const Surface s = Picture(List());
    ASSERT_GE(s.height, 3 * ROW);
    const int w = s.width - 17;  // left of the scroll bar, if any
    const RECT rows[] = {{0, 0, w, ROW}, {0, ROW, w, 2 * ROW}, {0, 2 * ROW, w, 3 * ROW}};
    // Corners and edges carry the row colour: no focus rectangle, nothing of a neighbour.
    for (int x = 0; x < w; x += 7) {
        EXPECT_EQ(s.At(x, 0), SELECTED) << x;
        EXPECT_EQ(s.At(x, ROW - 1), SELECTED) << x;
        EXPECT_EQ(s.At(x, ROW + 1), ODD) << x;
        EXPECT_EQ(s.At(x, 2 * ROW + 1), EVEN) << x;
    }
    EXPECT_GT(Pixels(s, rows[0], BLACK), 30);
    EXPECT_EQ(Pixels(s, rows[0], GREY_TEXT), 0);
    EXPECT_GT(Pixels(s, rows[1], GREY_TEXT), 30);
    EXPECT_EQ(Pixels(s, rows[1], BLACK), 0);
    EXPECT_TRUE(SameIcon(s, 0, IconOn(IDI_WIRED_ADAPTER, RGB(185, 187, 96))));
    EXPECT_TRUE(SameIcon(s, 1, IconOn(IDI_WIRED_ADAPTER, RGB(247, 247, 247))));
    EXPECT_TRUE(SameIcon(s, 2, IconOn(IDI_WIRELESS_ADAPTER, RGB(255, 255, 255))));
    EXPECT_FALSE(SameIcon(s, 2, IconOn(IDI_WIRED_ADAPTER, RGB(255, 255, 255))));

    // The selection moves: row 1 turns olive with black text, row 0 back to white.
    hl::Click(List(), 200, ROW + 20);
    const Surface t = Picture(List());
    EXPECT_EQ(Selection(), 1);
    EXPECT_EQ(t.At(3, 3), EVEN);
    EXPECT_EQ(t.At(3, ROW + 3), SELECTED);
    EXPECT_GT(Pixels(t, rows[1], BLACK), 30);
    EXPECT_EQ(Pixels(t, rows[0], BLACK), 0);
}

// Each row against the row the test draws itself, with the literal texts: a letter
// changed, a line moved or a colour off fails. A long Korean host name (with a long model name) is
// too wide for the row: its line ends in "…" inside the row instead of being cut at the edge.
TEST_F(RouterPage, RowsMatchTheRowsDrawnFromTheDescriptionAndALongLineEndsInAnEllipsis) {
    AdapterRecord wired = AdapterWith(ADAPTER_KIND_ETHERNET, 0, 2);
    std::snprintf(wired.table.devices[1].product, sizeof wired.table.devices[1].product, "LUMIRO MEGA WORKGROUP NAS 9000W");
    std::snprintf(wired.table.devices[1].hostname, sizeof wired.table.devices[1].hostname, "%s",
                  "사무실프린터서버이층회의실옆복도끝방입니다");
    g_pPrevMgr->m_adapters = {wired, AdapterWith(ADAPTER_KIND_WIRELESS, 1, 1)};
    Show();
    const Surface s = Picture(List());
    RECT client{};
    GetClientRect(List(), &client);
    HICON wired_icon = static_cast<HICON>(
        LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_WIRED_ADAPTER), IMAGE_ICON, 32, 32, 0));
    HICON wireless_icon = static_cast<HICON>(
        LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDI_WIRELESS_ADAPTER), IMAGE_ICON, 32, 32, 0));
    const testkit::DeviceRowExpectation rows[] = {
        {client.right, 0, true, wired_icon,
         {L"Lumiro N0 (box-0-0)", L"IP주소:10.0.0.0", L"USB 포트에 연결된 프린터: Acme Laser 0"}},
        {client.right, 1, false, wired_icon,
         {L"LUMIRO MEGA WORKGROUP NAS 9000W (사무실프린터서버이층회의실옆복도끝방입니다)", L"IP주소:10.0.0.1",
          L"USB 포트에 연결된 프린터: Acme Laser 1"}},
        {client.right, 2, false, wireless_icon,
         {L"Lumiro N0 (box-1-0)", L"IP주소:10.0.1.0", L"USB 포트에 연결된 프린터: Acme Laser 0"}},
    };
    for (const auto& row : rows) EXPECT_EQ(testkit::CompareDeviceRow(s, 0, row.index * ROW, row), "");
    // The long line is really cut: without the ellipsis the reference would not be the same row.
    testkit::DeviceRowExpectation uncut = rows[1];
    uncut.width = 2000;
    EXPECT_NE(testkit::CompareDeviceRow(testkit::DrawDeviceRow(uncut), 0, 0, rows[1]), "");
    DestroyIcon(wired_icon);
    DestroyIcon(wireless_icon);
}

TEST_F(RouterPage, HostileDeviceTextsKeepTheRowLayout) {
    AdapterRecord a = AdapterWith(ADAPTER_KIND_ETHERNET, 0, 2);
    std::memset(a.table.devices[0].hostname, '\n', 63);
    std::memset(a.table.devices[0].product, 0x01, sizeof a.table.devices[0].product);  // no NUL at all
    std::memcpy(a.table.devices[0].cups_product, "\xff\n\x1b[31m\xea\xb0", 8);
    g_pPrevMgr->m_adapters = {a};
    Show();
    ASSERT_EQ(Count(), 2);
    const DeviceRow* row = Row(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->device, 0);
    EXPECT_EQ(row->adapter, 0);
    const Surface s = Picture(List());
    // Row 0 draws its icon and text inside its own 53 pixels; row 1 is untouched by it.
    EXPECT_TRUE(SameIcon(s, 1, IconOn(IDI_WIRED_ADAPTER, RGB(247, 247, 247))));
    EXPECT_EQ(s.At(3, ROW), ODD);
}

TEST_F(RouterPage, ASearchThatFindsNothingLeavesTheNoDeviceStateInsideTheWhiteFrame) {
    // An empty adapter table: the page searches (the worker waits its second), then has nothing.
    const int popups_before = PopupsMade();
    g_pPrevMgr->ShowPage(PAGE_DEVICE_LIST);
    HWND popup = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
        if (Popup() != nullptr) popup = Popup();
        return PopupsMade() != popups_before;
    })) << "no searching popup";
    ASSERT_TRUE(WaitUntil([&] { return !IsWindowVisible(Popup()); }));
    Pump();
    EXPECT_EQ(Popup(), nullptr);
    EXPECT_FALSE(IsWindow(popup));  // destroyed once its loop ended
    EXPECT_FALSE(IsWindowVisible(List()));
    EXPECT_FALSE(IsWindowVisible(Item(IDC_ROUTER_HINT)));
    EXPECT_FALSE(IsWindowEnabled(Item(IDC_ROUTER_CONNECT)));
    EXPECT_EQ(GetFocus(), Item(IDC_ROUTER_SEARCH_AGAIN));
    const struct {
        int id;
        const wchar_t* text;
    } lines[] = {
        {IDC_ROUTER_NONE_LINE1, L"프린터 서버가 설정된 Lumiro 제품이 검색되지 않습니다."},
        {IDC_ROUTER_NONE_LINE2, L"PC와 Lumiro 프린터 서버가 네트워크에 정상적으로 연결되어 있는지 확인 후"},
        {IDC_ROUTER_NONE_LINE3, L"'재검색' 버튼을 클릭합니다."},
    };
    for (const auto& line : lines) {
        EXPECT_TRUE(IsWindowVisible(Item(line.id))) << line.id;
        EXPECT_EQ(WindowText(Item(line.id)), line.text) << line.id;
    }
    // After the search the titles are set again.
    EXPECT_EQ(WindowText(Item(IDC_ROUTER_TITLE)), L"Lumiro 검색 리스트");
    EXPECT_EQ(WindowText(Item(IDC_ROUTER_SUBTITLE)), L"프린터 서버가 설정된 Lumiro 리스트");

    RECT frame{};
    GetWindowRect(List(), &frame);
    POINT origin{frame.left, frame.top};
    ScreenToClient(Page()->GetSafeHwnd(), &origin);
    const Surface s = Picture(Page()->GetSafeHwnd());
    const int right = origin.x + (frame.right - frame.left);
    const int bottom = origin.y + (frame.bottom - frame.top);
    EXPECT_EQ(s.At(origin.x - 1, origin.y + 10), FRAME);
    EXPECT_EQ(s.At(right, origin.y + 10), FRAME);
    EXPECT_EQ(s.At(origin.x + 10, origin.y - 1), FRAME);
    EXPECT_EQ(s.At(origin.x + 10, bottom), FRAME);
    EXPECT_EQ(s.At(origin.x + 3, bottom - 3), EVEN);
    // The three lines stand on white inside it, in grey.
    RECT line{};
    GetWindowRect(Item(IDC_ROUTER_NONE_LINE3), &line);
    POINT l{line.left, line.top};
    ScreenToClient(Page()->GetSafeHwnd(), &l);
    const RECT area{l.x, l.y, l.x + (line.right - line.left), l.y + (line.bottom - line.top)};
    EXPECT_GT(Pixels(s, area, GREY_TEXT), 20);
    EXPECT_EQ(s.At(area.right - 2, area.top + 1), EVEN);  // the short line leaves its end blank
}

// A hundred devices on one adapter, the list focused.
class RouterPageHundred : public RouterPage {
protected:
    void SetUp() override {
        RouterPage::SetUp();
        g_pPrevMgr->m_adapters = {AdapterWith(ADAPTER_KIND_ETHERNET, 0, 100)};
        Show();
        ASSERT_EQ(Count(), 100);
        SetFocus(List());
        ASSERT_EQ(static_cast<int>(SendMessageW(List(), LB_GETITEMHEIGHT, 0, 0)), ROW) << "item height is not 53";
        GetClientRect(List(), &m_box);
        m_fullRows = m_box.bottom / ROW;
    }
    RECT m_box{};
    int m_fullRows = 0;
};

TEST_F(RouterPageHundred, ArrowPageAndEndKeysMoveTheSelectionAndKeepItInView) {
    struct Step {
        UINT key;
        int selection;
    } steps[] = {
        {VK_DOWN, 1}, {VK_DOWN, 2}, {VK_UP, 1}, {VK_NEXT, m_fullRows}, {VK_END, 99}, {VK_PRIOR, 100 - m_fullRows},
        {VK_HOME, 0},
    };
    for (const Step& step : steps) {
        hl::PressKey(step.key);
        Pump();
        EXPECT_EQ(Selection(), step.selection) << "key " << step.key;
        EXPECT_LE(Top(), Selection());
        EXPECT_GT(Top() + m_fullRows, Selection()) << "selection out of view after key " << step.key;
    }
}

// The wheel over the list scrolls it three rows a notch, half notches add up, and it never
// scrolls past either end; the selection stays where it was. Over the page beside the list the
// wheel leaves the list alone.
TEST_F(RouterPageHundred, TheWheelScrollsThreeRowsANotchWithinTheEndsAndOnlyOverTheList) {
    struct Turn {
        int delta;
        int top;
    } turns[] = {{-120, 3}, {-60, 3}, {-60, 6}, {-120 * 50, 100 - m_fullRows}, {60, 100 - m_fullRows}, {120 * 50, 0}};
    for (const Turn& turn : turns) {
        hl::MouseWheel(List(), 100, 60, turn.delta);
        Pump();
        EXPECT_EQ(Top(), turn.top) << "after " << turn.delta;
    }
    EXPECT_EQ(Selection(), 0);
    hl::MouseWheel(Page()->GetSafeHwnd(), 300, 20, -120);
    Pump();
    EXPECT_EQ(Top(), 0);
}

// The scroll bar's thumb (at the top of the track, below the up arrow) drags the view along, past
// either end of the track too, and lets the mouse go on release.
TEST_F(RouterPageHundred, TheThumbDragsTheViewAlongToEitherEnd) {
    const int bar_x = m_box.right - 8;
    hl::MouseDown(List(), bar_x, 22);
    hl::MouseMove(List(), bar_x, m_box.bottom / 2);
    Pump();
    EXPECT_GT(Top(), 20);
    EXPECT_LT(Top(), 80);
    hl::MouseMove(List(), bar_x, m_box.bottom + 40);  // past the end, still holding
    Pump();
    EXPECT_EQ(Top(), 100 - m_fullRows);
    hl::MouseMove(List(), bar_x, -40);
    hl::MouseUp(List(), bar_x, -40);
    Pump();
    EXPECT_EQ(Top(), 0);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(Selection(), 0);
}

// Enter and Escape on the selected item do nothing: the page drops them before the dialog manager,
// which would otherwise press the default button "선택 프린터 연결" (or Cancel, with its question).
TEST_F(RouterPageHundred, EnterAndEscapeOnTheSelectedItemDoNothing) {
    for (UINT key : {VK_RETURN, VK_ESCAPE}) {
        int requests = 0;
        {
            // Escape let through would ask the quit question in a modal box inside the pump.
            testkit::ModalWatchdog watchdog("key " + std::to_string(key) + " to be dropped", std::chrono::seconds(5));
            hl::PressKey(key);
            requests = PumpTakingConnectRequests();
        }
        EXPECT_EQ(requests, 0) << "key " << key;
        EXPECT_EQ(g_pPrevMgr->m_nSelAdapter, -1) << "key " << key;
        EXPECT_TRUE(IsWindowVisible(Page()->GetSafeHwnd()));
        EXPECT_TRUE(IsWindow(Main()));
    }
}

TEST_F(RouterPageHundred, ADoubleClickChoosesTheItemUnderIt) {
    hl::DoubleClick(List(), 100, ROW + 10);
    EXPECT_EQ(PumpTakingConnectRequests(), 1);
    EXPECT_EQ(Selection(), 1);
    EXPECT_EQ(g_pPrevMgr->m_nSelAdapter, 0);
    EXPECT_EQ(g_pPrevMgr->m_adapters[0].table.chosen, 1);
}

TEST_F(RouterPage, AnItemLeftFromAnEarlierSearchChoosesNothing) {
    g_pPrevMgr->m_adapters = {AdapterWith(ADAPTER_KIND_ETHERNET, 0, 1), AdapterWith(ADAPTER_KIND_ETHERNET, 1, 3)};
    Show();
    SendMessageW(List(), LB_SETCURSEL, 3, 0);  // device 2 of adapter 1
    // The table changes under the list (as "재 검색" rebuilds it before its search ends).
    g_pPrevMgr->m_adapters.resize(1);
    std::wstring said;
    page_test::AnswerNextMessageBox(IDOK, &said);
    hl::ClickCenter(Item(IDC_ROUTER_CONNECT));
    ASSERT_TRUE(WaitUntil([] { return page_test::MessageBoxWasAnswered(); }));
    Pump();
    EXPECT_EQ(said, L"선택된 Lumiro이 없습니다.");
    EXPECT_EQ(g_pPrevMgr->m_nSelAdapter, -1);

    // With nothing selected at all the same answer comes.
    SendMessageW(List(), LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    page_test::AnswerNextMessageBox(IDOK, &said);
    hl::ClickCenter(Item(IDC_ROUTER_CONNECT));
    ASSERT_TRUE(WaitUntil([] { return page_test::MessageBoxWasAnswered(); }));
    EXPECT_EQ(g_pPrevMgr->m_nSelAdapter, -1);
}

// Quit from the popup's close button while the worker still runs: the main window goes with the
// page and the popup, the page waits for the worker before it goes on, and nothing the worker
// writes outlives its table (the sanitizer build checks the last part).
TEST_F(RouterPage, QuitFromThePopupWhileTheWorkerRunsEndsCleanly) {
    testkit::StateFolder state("router-quit", testkit::StateFolder::Root::Folder);
    const int popups_before = PopupsMade();
    static const CRouter* s_page = nullptr;
    s_page = Page();
    g_pPrevMgr->ShowPage(PAGE_DEVICE_LIST);  // nothing known: it searches
    static HWND s_popup = nullptr;
    s_popup = nullptr;
    page_test::AnswerNextMessageBox(IDYES);
    // Once the popup is up, press its close button (from inside its own loop).
    const UINT_PTR press = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR timer, DWORD) {
        const HWND popup = s_page->SearchingPopup().GetSafeHwnd();
        if (!IsWindowVisible(popup)) return;
        KillTimer(nullptr, timer);
        s_popup = popup;
        hl::Click(popup, 512, 16);
    });
    const bool ended = WaitUntil([&] { return !IsWindow(Main()); });
    KillTimer(nullptr, press);  // already gone when the popup showed
    ASSERT_TRUE(ended) << "the wizard did not end";
    Pump();
    EXPECT_TRUE(page_test::MessageBoxWasAnswered());
    EXPECT_NE(s_popup, nullptr);
    EXPECT_EQ(PopupsMade(), popups_before + 1);
    EXPECT_FALSE(IsWindow(s_popup));
    EXPECT_EQ(Page()->GetSafeHwnd(), nullptr);
    // The page went on only after the worker had returned; the table is the page manager's still.
    g_pPrevMgr->m_adapters.clear();
}

}  // namespace
