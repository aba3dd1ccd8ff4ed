// The searching popup: its modal run, the texts and animation when shown, its own title buttons,
// and the main window kept under it while it is dragged.
#include "pages/searching_popup.h"

#include "discovery/wizard_command.h"
#include "pagekit/page_colours.h"
#include "pagekit/page_frame.h"
#include "pagekit/page_painter.h"
#include "pagekit/page_shots.h"
#include "appkit/process_state.h"
#include "appkit/wizard_messages.h"
#include "platform/a11y/a11y.h"
#include "platform/mfc/win_app.h"
#include "platform/os/debug_trace.h"
#include "platform/os/freed_memory.h"

LUMIRO_TRACE_CHANNEL(pages);

BEGIN_MESSAGE_MAP(CWait, CDialog)
    ON_WM_SHOWWINDOW()
    ON_WM_PAINT()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOVE()
    ON_WM_CTLCOLOR()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

HWND MainWindow() {
    CWnd* main = AfxGetMainWnd();
    return main != nullptr ? main->GetSafeHwnd() : nullptr;
}

}  // namespace

CWait::CWait() : CDialog(IDD_WAIT) {
    m_ilClose = LoadTitleButtonImages(IDB_CLOSE_STRIP);
    m_ilMinimize = LoadTitleButtonImages(IDB_MINIMIZE_STRIP);
    m_hBkBrush = CreateSolidBrush(PAGE_BACKGROUND);
    m_hTitleBrush = CreateSolidBrush(TITLE_BAND_BACKGROUND);
}

CWait::~CWait() {
    if (m_ilClose != nullptr) ImageList_Destroy(m_ilClose);
    if (m_ilMinimize != nullptr) ImageList_Destroy(m_ilMinimize);
    if (m_hBkBrush != nullptr) DeleteObject(m_hBkBrush);
    if (m_hTitleBrush != nullptr) DeleteObject(m_hTitleBrush);
}

BOOL CWait::PreTranslateMessage(MSG* msg) {
    if (SwallowEnterEscape(msg)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

INT_PTR CWait::RunModal() {
    if (!Create(IDD_WAIT, nullptr)) return 0;
    ++m_nWindowsMade;
    ShowWindow(SW_SHOW);
    RunModalLoop(0);
    // The quit sequence may already have destroyed the popup with the main window.
    if (m_hWnd != nullptr) DestroyWindow();
    // The animation's decoded frames (about 11 MB) are made again at the next showing; until then
    // their memory goes back to the system.
    m_picture.ClearPicture();
    lumiro::platform::ReturnFreedMemory();
    return 0;
}

void CWait::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDC_WAIT_PICTURE, m_picture);
}

BOOL CWait::OnInitDialog() {
    CDialog::OnInitDialog();
    if (g_bDpiScaled == 1) EnumChildWindows(m_hWnd, RelayoutChildForDpi, reinterpret_cast<LPARAM>(m_hWnd));
    SetWindowPos(nullptr, 0, 0, PAGE_WIDTH, PAGE_HEIGHT, SWP_NOMOVE | SWP_NOZORDER);
    NameTitleButtons(m_hWnd, TitleButtons::MinimizeAndClose);
    return TRUE;
}

void CWait::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    if (!show) return;
    m_picture.ClearPicture();
    SetDlgItemText(IDC_WAIT_TITLE, TEXT_WAIT_TITLE);
    SetDlgItemText(IDC_WAIT_SUBTITLE, TEXT_WAIT_SUBTITLE);
    SetDlgItemText(IDC_WAIT_LINE1, TEXT_WAIT_LINE1);
    SetDlgItemText(IDC_WAIT_LINE2, TEXT_WAIT_LINE2);
    SetDlgItemText(IDC_WAIT_LINE3, TEXT_WAIT_LINE3);
    // An untitled popup: read as a dialog named by its line.
    lumiro::a11y::DescribeWindow(m_hWnd, TEXT_WAIT_LINE1, TEXT_WAIT_TITLE);
    if (m_picture.LoadFromResource(IDR_WAIT_ANIMATION)) m_picture.StartAnimation();
    NotePageShown("searching", m_hWnd);
}

void CWait::OnPaint() {
    CPaintDC dc(this);
    const PagePainter page(dc, IDB_PAGE_BACKGROUND);
    ImageList_Draw(m_ilMinimize, m_bMinHover, page, TITLE_MINIMIZE_BUTTON.left, TITLE_MINIMIZE_BUTTON.top, ILD_NORMAL);
    ImageList_Draw(m_ilClose, m_bCloseHover, page, TITLE_CLOSE_BUTTON.left, TITLE_CLOSE_BUTTON.top, ILD_NORMAL);
}

void CWait::OnMouseMove(UINT, CPoint point) {
    m_bMinHover = InTitleRect(TITLE_MINIMIZE_BUTTON, point) ? 1 : 0;
    InvalidateRect(&TITLE_MINIMIZE_BUTTON, TRUE);
    m_bCloseHover = InTitleRect(TITLE_CLOSE_BUTTON, point) ? 1 : 0;
    InvalidateRect(&TITLE_CLOSE_BUTTON, TRUE);
    Default();
}

void CWait::OnLButtonDown(UINT, CPoint point) {
    if (InTitleRect(TITLE_MINIMIZE_BUTTON, point)) {
        ::ShowWindow(MainWindow(), SW_MINIMIZE);
        m_bMinHover = 0;
    } else if (InTitleRect(TITLE_CLOSE_BUTTON, point)) {
        // No leaves the search running and the popup open.
        const bool quit = AfxMessageBox(TEXT_CONFIRM_EXIT, MB_YESNO) != IDNO;
        TRACE("the quit question while searching: %s", quit ? "yes, quitting" : "no, the search goes on");
        if (!quit) return;
        // The quit sequence destroys the main window and with it this popup; the page that runs
        // the popup then waits for the worker before it goes on (see CRouter).
        WizardCommand(WC_QUIT);
        if (m_hWnd == nullptr) return;
    } else if (InTitleRect(TITLE_DRAG_BAND, point)) {
        SendMessage(WM_NCLBUTTONDOWN, static_cast<WPARAM>(HTCAPTION), 0);
    }
    Default();
}

// The popup covers the main window exactly: wherever it is dragged, the main window follows.
void CWait::OnMove(int x, int y) {
    Default();
    const HWND main = MainWindow();
    if (main == nullptr || !IsWindow(main)) return;
    RECT box{};
    ::GetWindowRect(main, &box);
    ::MoveWindow(main, x, y, box.right - box.left, box.bottom - box.top, TRUE);
}

HBRUSH CWait::OnCtlColor(CDC* dc, CWnd* control, UINT kind) {
    if (kind != CTLCOLOR_STATIC) return reinterpret_cast<HBRUSH>(Default());
    dc->SetBkMode(TRANSPARENT);
    const int id = control != nullptr ? control->GetDlgCtrlID() : 0;
    if (id == IDC_WAIT_TITLE || id == IDC_WAIT_SUBTITLE) {
        dc->SetTextColor(PAGE_TITLE_TEXT);
        return m_hTitleBrush;
    }
    dc->SetTextColor(PAGE_TEXT);
    return m_hBkBrush;
}
