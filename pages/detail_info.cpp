// The CDetail_Info page's frame.
#include "pages/detail_info.h"

#include "app/page_frame.h"

BEGIN_MESSAGE_MAP(CDetail_Info, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CDetail_Info::CDetail_Info() : CDialog(IDD_DETAIL_INFO) {}

BOOL CDetail_Info::PreTranslateMessage(MSG* msg) {
    // Enter and Escape never reach the dialog's own handling, so neither key closes the page.
    if (SwallowEnterEscape(msg)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CDetail_Info::OnPaint() {
    CPaintDC dc(this);
    DrawPageFrame(dc);
}

void CDetail_Info::OnLButtonDown(UINT, CPoint point) {
    // The title buttons act first; Default then hands the press to the window's standard
    // processing.
    HitTitleButtons(point);
    Default();
}

void CDetail_Info::OnMouseMove(UINT, CPoint point) {
    TrackTitleButtonHover(this, point);
    Default();
}
