// The CRespFail page's frame.
#include "pages/resp_fail.h"

#include "app/page_frame.h"

BEGIN_MESSAGE_MAP(CRespFail, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
END_MESSAGE_MAP()

CRespFail::CRespFail() : CDialog(IDD_RESP_FAIL) {}

BOOL CRespFail::PreTranslateMessage(MSG* msg) {
    if (SwallowEnterEscape(msg)) return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CRespFail::OnPaint() {
    CPaintDC dc(this);
    // Erasing is skipped (OnEraseBkgnd returns FALSE), so this paint has to cover the whole client
    // area by itself.
    DrawPageFrame(dc);
}

void CRespFail::OnLButtonDown(UINT, CPoint point) {
    HitTitleButtons(point);
    // Passes the click on to the default window procedure once the title buttons have seen it.
    Default();
}

void CRespFail::OnMouseMove(UINT, CPoint point) {
    TrackTitleButtonHover(this, point);
    Default();
}
