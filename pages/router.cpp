// The device list page's frame.
#include "pages/router.h"

#include "app/page_frame.h"
#include "app/page_manager.h"
#include "app/wizard_messages.h"
#include "platform/mfc/win_app.h"

// A click on IDCANCEL goes to OnQuitButton instead of closing the dialog; WM_START_SEARCH is
// answered with 0.
BEGIN_MESSAGE_MAP(CRouter, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_CTLCOLOR()
    ON_BN_CLICKED(IDCANCEL, OnQuitButton)
    ON_MESSAGE(WM_START_SEARCH, OnStartSearch)
END_MESSAGE_MAP()

namespace {
constexpr const wchar_t* TEXT_CANCEL = L"취소";
}

CRouter::CRouter() : CDialog(IDD_ROUTER) {}

BOOL CRouter::PreTranslateMessage(MSG* msg) {
    if (SwallowEnterEscape(msg)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

BOOL CRouter::OnInitDialog() {
    CDialog::OnInitDialog();
    SetDlgItemText(IDCANCEL, TEXT_CANCEL);
    return TRUE;
}

void CRouter::OnPaint() {
    CPaintDC dc(this);
    HDC memory = CreateCompatibleDC(dc);
    // The background is loaded on each paint and drawn into a memory DC together with the title
    // buttons, then copied to the screen in a single blit.
    HBITMAP background = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_PAGE_BACKGROUND));
    HGDIOBJ displaced = SelectObject(memory, background);
    DrawTitleButtons(memory);
    BitBlt(dc, 0, 0, PAGE_WIDTH, PAGE_HEIGHT, memory, 0, 0, SRCCOPY);
    // The displaced bitmap goes back into the memory DC first, because GDI does not delete a
    // bitmap that is still selected into a DC.
    SelectObject(memory, displaced);
    DeleteObject(background);
    DeleteDC(memory);
}

void CRouter::OnLButtonDown(UINT, CPoint point) {
    HitTitleButtons(point);
    Default();
}

void CRouter::OnMouseMove(UINT, CPoint point) {
    TrackTitleButtonHover(this, point);
    Default();
}

HBRUSH CRouter::OnCtlColor(CDC* dc, CWnd*, UINT kind) {
    // Only static controls get the page manager's brush and a transparent text background. Other
    // controls, and any control painted before the manager exists, get the default brush. The
    // returned brush is not deleted here.
    if (kind != CTLCOLOR_STATIC || g_pPrevMgr == nullptr) return reinterpret_cast<HBRUSH>(Default());
    dc->SetBkMode(TRANSPARENT);
    return g_pPrevMgr->m_hBkBrush;
}

void CRouter::OnQuitButton() { ConfirmExit(); }

// The search arrives with the searching popup; until then the page shows its frame only.
LRESULT CRouter::OnStartSearch(WPARAM, LPARAM) { return 0; }
