// The main window: start-up service steps, the start-up page, the system close command.
#include "app/main_window.h"

#include "app/application.h"
#include "discovery/wizard_command.h"
#include "adapters/packet_driver.h"
#include "pagekit/page_colours.h"
#include "pagekit/page_frame.h"
#include "pagekit/page_painter.h"
#include "pagekit/page_shots.h"
#include "appkit/startup_report.h"
#include "appkit/wizard_messages.h"
#include "platform/gdi/gdi.h"
#include "platform/os/sync.h"

BEGIN_MESSAGE_MAP(CVODiriDlg, CDialog)
    ON_WM_PAINT()
    ON_WM_QUERYDRAGICON()
    ON_WM_SHOWWINDOW()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_SYSCOMMAND()
    ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

namespace {

constexpr BYTE OPAQUE_ALPHA = 255;
constexpr UINT SC_COMMAND_MASK = 0xFFF0;  // the low four bits of a system command are the system's own

// The template places the window at (0,0); a person expects it in the middle of the screen.
void CentreOnScreen(HWND hwnd) {
    const int x = (GetSystemMetrics(SM_CXSCREEN) - PAGE_WIDTH) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - PAGE_HEIGHT) / 2;
    SetWindowPos(hwnd, nullptr, x > 0 ? x : 0, y > 0 ? y : 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

}  // namespace

CVODiriDlg::CVODiriDlg() : CDialog(IDD_VODIRI_DIALOG) {
    m_hIcon = LoadIconW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME));
    m_hSmallIcon = static_cast<HICON>(LoadImageW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                                 SMALL_ICON_SIZE, SMALL_ICON_SIZE, 0));
}

BOOL CVODiriDlg::PreTranslateMessage(MSG* msg) {
    if (SwallowEnterEscape(msg)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

BOOL CVODiriDlg::OnInitDialog() {
    NoteStartupMilestone("main-window");
    CDialog::OnInitDialog();
    // The window that the exchange engine closes and the quit sequence destroys.
    lumiro::platform::SetAppMainWindow(m_hWnd);
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hSmallIcon, FALSE);
    SetWindowText(APP_TITLE);
    CentreOnScreen(m_hWnd);

    EnableLoadDriverPrivilege();
    const PacketDriverOutcome driver = ReinstallPacketDriver(PacketDriverForm::StartUp, m_hWnd);
    NoteStartupMilestone("packet-driver");
    if (driver == PacketDriverOutcome::ManagerUnavailable) {
        return TRUE;  // the window keeps its template size and no layered style
    }
    SetWindowPos(nullptr, 0, 0, PAGE_WIDTH, PAGE_HEIGHT, SWP_NOMOVE | SWP_NOZORDER);
    ModifyStyleEx(0, WS_EX_LAYERED);
    SetLayeredWindowAttributes(0, OPAQUE_ALPHA, LWA_ALPHA);
    return TRUE;
}

void CVODiriDlg::OnPaint() {
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    if (IsIconic()) {
        SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
        const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
        const int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
        DrawIcon(dc, x, y, m_hSmallIcon);
        return;
    }
    // The pages cover the window; what shows of it is the pages' grey.
    const PagePainter window(dc, PAGE_BACKGROUND, SIZE{client.right, client.bottom});
}

HCURSOR CVODiriDlg::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(m_hSmallIcon); }

void CVODiriDlg::OnShowWindow(BOOL show, UINT status) {
    CDialog::OnShowWindow(show, status);
    if (show && m_intro.GetSafeHwnd() == nullptr) {
        m_intro.Create(IDD_INTRO, this);
        m_intro.ShowWindow(SW_SHOW);
        NotePageShown("intro");
    }
}

void CVODiriDlg::OnSysCommand(UINT command, LPARAM lparam) {
    if ((command & SC_COMMAND_MASK) != SC_CLOSE) {
        CDialog::OnSysCommand(command, lparam);
        return;
    }
    ReinstallPacketDriver(PacketDriverForm::SystemClose, m_hWnd);
    CloseInstanceMutex();
    WizardCommand(WC_QUIT);
    // The quit sequence has destroyed the window: what default processing would do is done.
    if (IsWindow(m_hWnd)) Default();
}
