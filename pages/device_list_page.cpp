// The device list page: search on arrival, the list of devices, the no-device state, the choice.
#include "pages/device_list_page.h"

#include <algorithm>
#include <vector>

#include "discovery/ui_thread.h"
#include "adapters/adapter_inventory.h"
#include "pagekit/page_colours.h"
#include "pagekit/page_frame.h"
#include "pagekit/page_manager.h"
#include "pagekit/page_painter.h"
#include "pagekit/page_shots.h"
#include "appkit/startup_report.h"
#include "appkit/wizard_messages.h"
#include "pages/printer_connection.h"
#include "platform/a11y/a11y.h"
#include "platform/mfc/win_app.h"
#include "printing/queue_repair.h"

BEGIN_MESSAGE_MAP(CRouter, CDialog)
    ON_WM_SHOWWINDOW()
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_ERASEBKGND()
    ON_WM_CTLCOLOR()
    ON_BN_CLICKED(IDCANCEL, OnQuitButton)
    ON_BN_CLICKED(IDC_ROUTER_SEARCH_AGAIN, OnSearchAgain)
    ON_LBN_DBLCLK(IDC_ROUTER_LIST, OnListDoubleClick)
    ON_BN_CLICKED(IDC_ROUTER_CONNECT, OnConnectButton)
    ON_WM_MEASUREITEM()
    ON_WM_DRAWITEM()
    ON_MESSAGE(WM_START_SEARCH, OnStartSearch)
    // The printer connection (pages/printer_connection.*) takes over from here.
    ON_MESSAGE(WM_CONNECT_PRINTER, OnConnectPrinter)
    ON_MESSAGE(WM_PRINTER_DLG_FOUND, OnPrinterDlgFound)
    ON_WM_TIMER()
END_MESSAGE_MAP()

namespace {

constexpr int PAGE_FONT_HEIGHT = 12;
constexpr const wchar_t* PAGE_FONT_FACE = L"굴림";
constexpr int TITLE_LINES[] = {IDC_ROUTER_TITLE, IDC_ROUTER_SUBTITLE};
// The no-device lines stand on the list's white field.
constexpr int NO_DEVICE_LINES[] = {IDC_ROUTER_NONE_LINE1, IDC_ROUTER_NONE_LINE2, IDC_ROUTER_NONE_LINE3};

void ShowItem(HWND page, int id, bool show) { ::ShowWindow(::GetDlgItem(page, id), show ? SW_SHOW : SW_HIDE); }

// The item's text, however long it is.
std::wstring ItemText(HWND list, int index) {
    const LRESULT length = ::SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (length <= 0) return {};
    std::vector<WCHAR> buffer(static_cast<std::size_t>(length) + 1, 0);
    const LRESULT got = ::SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
    if (got <= 0 || got > length) return {};
    return std::wstring(buffer.data(), static_cast<std::size_t>(got));
}

}  // namespace

CRouter::CRouter() : CDialog(IDD_ROUTER) {}

CRouter::~CRouter() {
    if (m_hPageFont != nullptr) DeleteObject(m_hPageFont);
}

BOOL CRouter::PreTranslateMessage(MSG* msg) {
    if (SwallowEnterEscape(msg)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

BOOL CRouter::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDCANCEL, TEXT_ROUTER_CANCEL);
    SetDlgItemText(IDC_ROUTER_SEARCH_AGAIN, TEXT_ROUTER_SEARCH_AGAIN);
    SetDlgItemText(IDC_ROUTER_TITLE, TEXT_ROUTER_TITLE);
    SetDlgItemText(IDC_ROUTER_SUBTITLE, TEXT_ROUTER_SUBTITLE);
    SetDlgItemText(IDC_ROUTER_NONE_LINE1, TEXT_ROUTER_NONE_LINE1);
    SetDlgItemText(IDC_ROUTER_NONE_LINE2, TEXT_ROUTER_NONE_LINE2);
    SetDlgItemText(IDC_ROUTER_NONE_LINE3, TEXT_ROUTER_NONE_LINE3);
    SetDlgItemText(IDC_ROUTER_HINT, TEXT_ROUTER_HINT);
    PageManager().m_bConnecting = 0;
    lumiro::a11y::SetListItemNamer(List(), DeviceItemReading);
    lumiro::a11y::DescribeWindow(m_hWnd, TEXT_ROUTER_TITLE, TEXT_ROUTER_SUBTITLE);
    if (m_hPageFont == nullptr) {
        m_hPageFont = CreateFontW(PAGE_FONT_HEIGHT, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, PAGE_FONT_FACE);
    }
    return TRUE;
}

void CRouter::OnShowWindow(BOOL show, UINT status) {
    Default();
    (void)status;
    if (!show) return;
    CWnd* main = AfxGetMainWnd();
    if (main != nullptr && ::GetCapture() == main->GetSafeHwnd()) ::ReleaseCapture();
    PostMessage(WM_START_SEARCH);
}

LRESULT CRouter::OnStartSearch(WPARAM, LPARAM) { return RefreshDeviceList(); }

int CRouter::DeviceCount() const {
    int sum = 0;
    for (const AdapterRecord& record : PageManager().m_adapters) sum += std::clamp(record.table.count, 0, DEVICE_TABLE_CAPACITY);
    return sum;
}

LRESULT CRouter::RefreshDeviceList() {
    // A request that arrives while this page's own search runs (its popup's loop dispatches every
    // message of the thread) waits for that search: a second worker would write the same table.
    if (m_pThread != nullptr) return 0;
    const bool searched = DeviceCount() == 0;
    if (searched) {
        Search();
        if (m_hWnd == nullptr || !::IsWindow(m_hWnd)) return 0;  // the wizard ended meanwhile
        if (PageManager().m_nCurPage == PAGE_DEVICE_LIST) {
            SetDlgItemText(IDC_ROUTER_TITLE, TEXT_ROUTER_TITLE);
            SetDlgItemText(IDC_ROUTER_SUBTITLE, TEXT_ROUTER_SUBTITLE);
        }
        SetDlgItemText(IDC_ROUTER_HINT, TEXT_ROUTER_HINT);
    }
    Invalidate(TRUE);
    FillDeviceList();
    m_bAwaitListPaint = searched && DeviceCount() > 0;
    // What the person sees after the popup is the list page again, now with its result.
    if (searched && IsWindowVisible()) NotePageShown("device-list");
    if (searched) ReportRepairs(RepairMovedBoxes(PageManager().m_adapters));
    return 0;
}

void CRouter::ReportRepairs(const std::vector<QueueRepair>& repairs) {
    for (const QueueRepair& repair : repairs) AfxMessageBox(RepairMessageText(repair).c_str(), MB_OK);
}

void CRouter::Search() {
    NoteStartupMilestone("search-start");
    m_pThread = new CUIThread(PageManager().m_adapters);
    if (!m_pThread->CreateThread(0, 0, nullptr)) {
        // Without a worker nobody would close the popup: the page shows what the table holds.
        delete m_pThread;
        m_pThread = nullptr;
        return;
    }
    m_wait.RunModal();
    NoteStartupMilestone("search-end");
    // The worker's last act was its post to the popup (or, after a quit from the popup, it is still
    // searching): it must have returned before it is deleted and before the table is read.
    m_pThread->Join();
    delete m_pThread;
    m_pThread = nullptr;
}

void CRouter::FillDeviceList() {
    HWND list = List();
    ::SendMessageW(list, LB_RESETCONTENT, 0, 0);
    if (DeviceCount() == 0) {
        for (int id : NO_DEVICE_LINES) ShowItem(m_hWnd, id, true);
        ShowItem(m_hWnd, IDC_ROUTER_HINT, false);
        ::ShowWindow(list, SW_HIDE);
        ::EnableWindow(::GetDlgItem(m_hWnd, IDC_ROUTER_CONNECT), FALSE);
        ::SetFocus(::GetDlgItem(m_hWnd, IDC_ROUTER_SEARCH_AGAIN));
        return;
    }
    for (int id : NO_DEVICE_LINES) ShowItem(m_hWnd, id, false);
    ShowItem(m_hWnd, IDC_ROUTER_HINT, true);
    ::ShowWindow(list, SW_SHOW);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_ROUTER_CONNECT), TRUE);
    ::SetFocus(::GetDlgItem(m_hWnd, IDC_ROUTER_CONNECT));
    const AdapterTable& adapters = PageManager().m_adapters;
    for (std::size_t a = 0; a < adapters.size(); ++a) {
        const int count = std::clamp(adapters[a].table.count, 0, DEVICE_TABLE_CAPACITY);
        for (int d = 0; d < count; ++d) {
            const std::wstring text = BuildDeviceItemText(adapters[a], d, static_cast<int>(a));
            ::SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        }
    }
    ::SendMessageW(list, LB_SETCURSEL, 0, 0);
}

void CRouter::ConnectSelectedPrinter() {
    const HWND list = List();
    const auto selected = static_cast<int>(::SendMessageW(list, LB_GETCURSEL, 0, 0));
    CPrevMgr& manager = PageManager();
    DeviceItem item;
    // An item that names no record (the list of an earlier search, while the adapter table has
    // been rebuilt) counts as no choice: nothing outside the table is touched.
    const bool named = selected >= 0 && ParseDeviceItem(ItemText(list, selected), &item) &&
                       FindItemRecord(manager.m_adapters, item) != nullptr;
    if (!named) {
        AfxMessageBox(TEXT_ROUTER_NOTHING_CHOSEN, MB_OK);
        return;
    }
    manager.m_adapters[static_cast<std::size_t>(item.adapter)].table.chosen = item.device;
    manager.m_nSelAdapter = item.adapter;
    // A queue made earlier for this box (by its MAC) that still prints to where the box was is
    // pointed at where it is now, so that adding reuses it.
    ReportRepairs(RepairQueueOfBox(*FindItemRecord(manager.m_adapters, item)));
    BeginConnecting(this);
    m_nDotCount = 0;
    PostMessage(WM_CONNECT_PRINTER);
}

LRESULT CRouter::OnConnectPrinter(WPARAM, LPARAM) {
    ConnectChosenPrinter(this);
    return 0;
}

LRESULT CRouter::OnPrinterDlgFound(WPARAM, LPARAM) {
    OnPrinterDialogFound(this);
    return 0;
}

void CRouter::OnTimer(UINT_PTR id) {
    OnConnectionTimer(this, id);
    Default();
}

void CRouter::OnListDoubleClick() { ConnectSelectedPrinter(); }

void CRouter::OnConnectButton() { ConnectSelectedPrinter(); }

void CRouter::OnQuitButton() { ConfirmExit(); }

void CRouter::OnSearchAgain() {
    if (m_pThread != nullptr) return;  // the worker owns the table now
    PageManager().BuildAdapterTable();
    ::PostMessageW(List(), WM_LBUTTONDOWN, 0, 0);
    PostMessage(WM_START_SEARCH);
}

void CRouter::OnPaint() {
    CPaintDC dc(this);
    const PagePainter page(dc, IDB_PAGE_BACKGROUND);
    DrawTitleButtons(page);

    RECT frame{};
    ::GetWindowRect(List(), &frame);
    ScreenToClient(&frame);
    InflateRect(&frame, 1, 1);
    {
        const ScopedObject pen(CreatePen(PS_SOLID, 1, LIST_FRAME_PEN));
        const ScopedObject fill(CreateSolidBrush(LIST_FIELD));
        const SelectedObject with_pen(page, pen);
        const SelectedObject with_fill(page, fill);
        Rectangle(page, frame.left, frame.top, frame.right, frame.bottom);
    }
    DrawConnectionProgress(this, page, frame);
}

void CRouter::OnLButtonDown(UINT, CPoint point) {
    HitTitleButtons(point);
    if (m_hWnd != nullptr) Default();
}

void CRouter::OnMouseMove(UINT, CPoint point) {
    TrackTitleButtonHover(this, point);
    Default();
}

HBRUSH CRouter::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
    return PageCtlColor(this, dc, control, kind, {.titles = TITLE_LINES, .on_white = NO_DEVICE_LINES});
}

void CRouter::OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis) {
    if (id != IDC_ROUTER_LIST || mis == nullptr) {
        Default();
        return;
    }
    mis->itemHeight = DEVICE_ITEM_HEIGHT;
}

void CRouter::OnDrawItem(int id, LPDRAWITEMSTRUCT dis) {
    if (id != IDC_ROUTER_LIST || dis == nullptr) {
        Default();
        return;
    }
    if (dis->itemID == static_cast<UINT>(-1)) return;
    if (!m_pIcons) m_pIcons = std::make_unique<DeviceItemIcons>();
    if (m_bAwaitListPaint && dis->itemID == 0) {
        m_bAwaitListPaint = false;
        NoteStartupMilestone("device-list-first-paint");
    }
    if (!DrawDeviceItem(*dis, ItemText(dis->hwndItem, static_cast<int>(dis->itemID)), *m_pIcons)) {
        Default();
        return;
    }
    // Default processing sees a selection change only, so no focus rectangle is ever drawn.
    dis->itemAction = ODA_SELECT;
    Default();
}
