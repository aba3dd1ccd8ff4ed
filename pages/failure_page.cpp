// The failure page: its texts, its picture, Next to the device list and Cancel that ends the program.
#include "pages/failure_page.h"

#include "pagekit/page_frame.h"
#include "pages/page_manager.h"
#include "appkit/wizard_messages.h"
#include "platform/a11y/a11y.h"
#include "platform/controls/message_box.h"
#include "platform/mfc/win_app.h"
#include "platform/os/debug_trace.h"

// Enter and Escape are swallowed here as well, and OnOK and OnCancel do nothing, so neither key
// can close the page.
LUMIRO_TRACE_CHANNEL(pages);

BEGIN_MESSAGE_MAP(CRespFail, CDialog)
    ON_WM_SHOWWINDOW()
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_CTLCOLOR()
    ON_BN_CLICKED(IDC_FAIL_NEXT, OnNext)
    ON_BN_CLICKED(IDC_FAIL_BACK, OnBack)
    ON_BN_CLICKED(IDCANCEL, OnQuit)
END_MESSAGE_MAP()

namespace {
constexpr int TITLE_LINES[] = {IDC_FAIL_TITLE, IDC_FAIL_SUBTITLE};
}  // namespace

CRespFail::CRespFail() : CDialog(IDD_RESP_FAIL) {}

BOOL CRespFail::PreTranslateMessage(MSG* msg) {
    if (SwallowEnterEscape(msg)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CRespFail::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_FAIL_PICTURE, m_picture);
}

BOOL CRespFail::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_FAIL_BACK, TEXT_FAIL_BACK);
    SetDlgItemText(IDC_FAIL_NEXT, TEXT_FAIL_NEXT);
    SetDlgItemText(IDCANCEL, TEXT_FAIL_CANCEL);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_FAIL_BACK), FALSE);
    lumiro::a11y::DescribeWindow(m_hWnd, TEXT_FAIL_TITLE, TEXT_FAIL_SUBTITLE);
    return TRUE;
}

void CRespFail::OnShowWindow(BOOL show, UINT) {
    // Default runs first so the window is actually shown or hidden; a hide needs no text or
    // picture.
    Default();
    if (!show) return;
    SetDlgItemText(IDC_FAIL_TITLE, TEXT_FAIL_TITLE);
    SetDlgItemText(IDC_FAIL_SUBTITLE, TEXT_FAIL_SUBTITLE);
    // Each showing starts with the three detail lines empty.
    SetDlgItemText(IDC_FAIL_LINE1, L"");
    SetDlgItemText(IDC_FAIL_LINE2, L"");
    SetDlgItemText(IDC_FAIL_LINE3, L"");
    SetDlgItemText(IDCANCEL, TEXT_FAIL_CANCEL);
    // The animation starts only if the picture resource loaded.
    if (m_picture.LoadFromResource(IDR_FAIL_GIF)) m_picture.StartAnimation();
}

void CRespFail::OnPaint() {
    CPaintDC dc(this);
    DrawPageFrame(PageManager().m_chrome, dc);
}

void CRespFail::OnLButtonDown(UINT, CPoint point) {
    HitTitleButtons(PageManager().m_chrome, point);
    // A title-button click may have destroyed the window, so the default handling runs only if it
    // still exists.
    if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) Default();
}

void CRespFail::OnMouseMove(UINT, CPoint point) {
    TrackTitleButtonHover(PageManager().m_chrome, this, point);
    Default();
}

HBRUSH CRespFail::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
    return PageCtlColor(PageManager().m_chrome, this, dc, control, kind, {.titles = TITLE_LINES});
}

void CRespFail::OnNext() {
    TRACE("chosen: back to page %d", PageManager().m_nReturnPage);
    ShowWindow(SW_HIDE);
    CPrevMgr& manager = PageManager();
    // Next goes to whichever page the manager recorded in m_nReturnPage, not a fixed page;
    // ShowPage hides every other page too.
    manager.ShowPage(manager.m_nReturnPage);
}

void CRespFail::OnQuit() {
    // Any answer other than No counts as quitting, including a 0 returned when the box cannot be
    // shown.
    const bool quit = ::MessageBoxW(m_hWnd, TEXT_FAIL_QUIT_QUESTION, APP_TITLE, MB_YESNO) != IDNO;
    TRACE("the quit question: %s", quit ? "yes, quitting" : "no, staying");
    if (!quit) return;
    CWnd* main = AfxGetMainWnd();
    // With no main window, nothing is destroyed and the program stays.
    if (main != nullptr) main->DestroyWindow();
}
