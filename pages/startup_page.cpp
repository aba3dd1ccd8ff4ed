// The start-up page: page manager creation, the version check's start, and the hand-over.
#include "pages/startup_page.h"

#include "pagekit/page_colours.h"
#include "pagekit/page_frame.h"
#include "pages/page_manager.h"
#include "pagekit/page_painter.h"
#include "appkit/startup_report.h"
#include "appkit/wizard_messages.h"
#include "platform/a11y/a11y.h"
#include "platform/mfc/win_app.h"
#include "platform/os/debug_trace.h"
#include "platform/os/sync.h"
#include "update/version_check.h"

LUMIRO_TRACE_CHANNEL(pages);

BEGIN_MESSAGE_MAP(CIntro, CDialog)
    ON_WM_TIMER()
    ON_WM_PAINT()
    ON_WM_LBUTTONDOWN()
    ON_WM_CTLCOLOR()
    ON_WM_MOUSEMOVE()
    ON_WM_ERASEBKGND()
    ON_MESSAGE(WM_VERSION_CHECK_DONE, OnVersionCheckDone)
END_MESSAGE_MAP()

namespace {

// Where the status line and the version label go once the page has its pixel size.
constexpr int STATUS_LEFT = 5;
constexpr int STATUS_TOP = 294;
constexpr int STATUS_WIDTH = 517;
constexpr int VERSION_LEFT = 462;
constexpr int VERSION_TOP = 61;

// A control's rectangle in the page's client coordinates.
RECT ChildRect(CWnd* page, CWnd* child) {
    RECT r{};
    child->GetWindowRect(&r);
    page->ScreenToClient(&r);
    return r;
}

}  // namespace

CIntro::CIntro() : CDialog(IDD_INTRO), m_pWpcap(std::make_unique<CWpcap>()) {
    m_ilClose = LoadTitleButtonImages(IDB_CLOSE_STRIP);
    m_hBkBrush = CreateSolidBrush(PAGE_BACKGROUND);
}

CIntro::~CIntro() {
    if (m_ilClose != nullptr) ImageList_Destroy(m_ilClose);
    if (m_hBkBrush != nullptr) DeleteObject(m_hBkBrush);
}

BOOL CIntro::PreTranslateMessage(MSG* msg) {
    if (SwallowEnterEscape(msg)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CIntro::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_INTRO_PICTURE_WIDE, m_picWide);
    DDX_Control(dx, IDC_INTRO_PICTURE_TALL, m_picTall);
    DDX_Control(dx, IDC_INTRO_PICTURE_SMALL, m_picSmall);
}

BOOL CIntro::OnInitDialog() {
    CDialog::OnInitDialog();
    // From here until the main window is gone the pages rely on it: PageManager().
    g_pPrevMgr = new CPrevMgr;
    g_pPrevMgr->m_pLink = m_pWpcap.get();

    RECT page{};
    GetWindowRect(&page);
    GetParent()->ScreenToClient(&page);
    MoveWindow(page.left, page.top, PAGE_WIDTH, PAGE_HEIGHT, TRUE);
    if (CWnd* version = GetDlgItem(IDC_INTRO_VERSION)) {
        const RECT r = ChildRect(this, version);
        version->MoveWindow(VERSION_LEFT, VERSION_TOP, r.right - r.left, r.bottom - r.top, TRUE);
    }
    if (CWnd* status = GetDlgItem(IDC_STATIC)) {
        const RECT r = ChildRect(this, status);
        status->MoveWindow(STATUS_LEFT, STATUS_TOP, STATUS_WIDTH, r.bottom - r.top, TRUE);
    }
    SetDlgItemText(IDC_STATIC, TEXT_INTRO_STARTING);
    // The line says what the wizard is doing while the person waits: read out as it changes.
    lumiro::a11y::AnnounceTextChanges(::GetDlgItem(m_hWnd, IDC_STATIC));
    lumiro::a11y::DescribeWindow(m_hWnd, L"", TEXT_INTRO_STARTING);
    SetDlgItemText(IDC_INTRO_VERSION, (std::wstring(L"버젼 : ") + APP_VERSION).c_str());
    NameTitleButtons(m_hWnd, TitleButtons::CloseOnly);

    g_pPrevMgr->CreatePages(AfxGetMainWnd());
    NoteStartupMilestone("pages-created");
    SetTimer(INTRO_TIMER_ID, INTRO_TIMER_MS);
    return TRUE;
}

void CIntro::OnTimer(UINT_PTR id) {
    if (id != INTRO_TIMER_ID) {
        Default();
        return;
    }
    KillTimer(INTRO_TIMER_ID);  // the check runs once
    HANDLE thread = CreateThread(nullptr, 0, VersionCheckThread, static_cast<CWnd*>(this), 0, nullptr);
    if (thread != nullptr) {
        CloseHandle(thread);
        SetDlgItemText(IDC_STATIC, TEXT_INTRO_CHECKING);
        return;
    }
    TRACE("no thread for the version check: on to the device list");
    ShowWindow(SW_HIDE);
    PageManager().ShowPage(PAGE_DEVICE_LIST);
    Default();
}

LRESULT CIntro::OnVersionCheckDone(WPARAM newer, LPARAM) {
    TRACE("the version check is over: %s", newer != 0 ? "a newer version, the update page next" : "up to date");
    ShowWindow(SW_HIDE);
    PageManager().ShowPage(newer != 0 ? PAGE_UPDATE : PAGE_DEVICE_LIST);
    return 0;
}

void CIntro::OnPaint() {
    CPaintDC dc(this);
    {
        const PagePainter page(dc, IDB_INTRO_BACKGROUND);
        ImageList_Draw(m_ilClose, m_bCloseHover, page, TITLE_CLOSE_BUTTON.left, TITLE_CLOSE_BUTTON.top, ILD_NORMAL);
    }
    if (!m_bPainted) {
        m_bPainted = true;
        NoteStartupMilestone("intro-first-paint");
        NoteFirstFrameOnScreen();  // this paint, once the display has it
    }
}

HBRUSH CIntro::OnCtlColor(CDC* dc, CWnd*, UINT kind) {
    if (kind != CTLCOLOR_STATIC) return reinterpret_cast<HBRUSH>(Default());
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(STARTUP_TEXT);
    return m_hBkBrush;
}

void CIntro::OnMouseMove(UINT, CPoint point) {
    m_bCloseHover = InTitleRect(TITLE_CLOSE_BUTTON, point) ? 1 : 0;
    InvalidateRect(&TITLE_MINIMIZE_BUTTON, TRUE);
    InvalidateRect(&TITLE_CLOSE_BUTTON, TRUE);
}

// The minimise box has no action of its own on this page: it lies in the caption area, so a click
// there drags the window like the rest of the band.
void CIntro::OnLButtonDown(UINT, CPoint point) {
    if (InTitleRect(TITLE_CLOSE_BUTTON, point)) {
        ConfirmExit();
        return;
    }
    if (InTitleRect(TITLE_DRAG_BAND, point)) {
        SendMessageW(AfxGetMainWnd()->GetSafeHwnd(), WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), 0);
    }
    Default();
}
