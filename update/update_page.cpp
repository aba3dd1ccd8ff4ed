// The update page's frame and its way on to the device list.
#include "update/update_page.h"

#include "app/page_frame.h"
#include "app/page_manager.h"
#include "platform/mfc/win_app.h"

BEGIN_MESSAGE_MAP(CUPDate, CDialog)
    ON_WM_PAINT()
    ON_WM_ERASEBKGND()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_BN_CLICKED(IDC_UPDATE_NEXT, OnNext)
END_MESSAGE_MAP()

CUPDate::CUPDate() : CDialog(IDD_UPDATE) {}

// The page is painted off screen into a bitmap the size of the client area. The background colour,
// then the background bitmap and then the title buttons are drawn there, and one BitBlt puts it on
// screen. Together with OnEraseBkgnd returning FALSE, nothing half-drawn is ever shown.
void CUPDate::OnPaint() {
    CPaintDC dc(this);
    RECT client{};
    GetClientRect(&client);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP canvas = CreateCompatibleBitmap(dc, client.right, client.bottom);
    HGDIOBJ displaced_canvas = SelectObject(memory, canvas);
    HBRUSH fill = CreateSolidBrush(PAGE_STATIC_BACKGROUND);
    FillRect(memory, &client, fill);
    DeleteObject(fill);
    HDC picture = CreateCompatibleDC(dc);
    HBITMAP background = LoadBitmapW(AfxGetResourceHandle(), MAKEINTRESOURCEW(IDB_UPDATE_BACKGROUND));
    HGDIOBJ displaced_picture = SelectObject(picture, background);
    BitBlt(memory, 0, 0, client.right, client.bottom, picture, 0, 0, SRCCOPY);
    // The previously selected objects are put back before the bitmaps are deleted, because a
    // bitmap still selected into a DC cannot be deleted.
    SelectObject(picture, displaced_picture);
    DeleteObject(background);
    DeleteDC(picture);
    DrawTitleButtons(memory);
    BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
    SelectObject(memory, displaced_canvas);
    DeleteObject(canvas);
    DeleteDC(memory);
}

void CUPDate::OnLButtonDown(UINT, CPoint point) {
    HitTitleButtons(point);
    // After the title buttons have seen the click, the message still goes on to default handling.
    Default();
}

void CUPDate::OnMouseMove(UINT, CPoint point) {
    TrackTitleButtonHover(this, point);
    Default();
}

void CUPDate::OnNext() {
    // Without a page manager the button does nothing.
    if (g_pPrevMgr != nullptr) g_pPrevMgr->ShowPage(PAGE_DEVICE_LIST);
}
