// CPictureEx's animation thread and its drawing into the off-screen bitmap: frames, disposal, waits.
#include "widgets/picture_ex.h"

#include "platform/core/verify.h"
#include "platform/os/sync.h"

DWORD CPictureEx::ThreadAnimationProc(LPVOID param) {
    static_cast<CPictureEx*>(param)->ThreadAnimation();
    return 0;
}

// Plays from the current frame until stopped. Every drawing step holds m_drawLock; the lock is let
// go before the control is invalidated and before the wait on the stop event.
void CPictureEx::ThreadAnimation() {
    m_bAnimating = TRUE;
    const RECT whole{0, 0, m_nWidth, m_nHeight};
    {
        // A resumed animation starts from a clean picture; the current frame's disposal puts back
        // what a frame with disposal 3 had covered when it was stopped.
        std::lock_guard lock(m_drawLock);
        FillBackground(whole);
        ApplyDisposal(m_arrFrames[m_nCurrFrame.load()]);
    }
    while (!m_bExitThread) {
        const GifFrame& frame = m_arrFrames[m_nCurrFrame.load()];
        bool drawn = false;
        {
            std::lock_guard lock(m_drawLock);
            if (frame.m_nDisposal == GIF_DISPOSE_PREVIOUS) SaveAreaUnder(frame);
            drawn = RenderPicture(frame.m_pPicture, frame.m_nLeft, frame.m_nTop, frame.m_nWidth, frame.m_nHeight);
        }
        if (drawn) ::InvalidateRect(m_hThreadWnd, nullptr, FALSE);
        if (m_bExitThread) break;
        WaitForSingleObject(m_hExitEvent, GifFrameWaitMs(frame.m_nDelay));
        if (m_bExitThread) break;
        std::lock_guard lock(m_drawLock);
        ApplyDisposal(frame);
        UINT next = m_nCurrFrame.load() + 1;
        if (next >= m_arrFrames.size()) {
            next = 0;
            FillBackground(whole);
        }
        m_nCurrFrame = next;
    }
    m_bAnimating = FALSE;
}

// The whole picture as the source, in HIMETRIC running upwards: (0, height, width, -height).
bool CPictureEx::RenderPicture(IPicture* picture, int x, int y, int cx, int cy) {
    // Nothing draws before PrepareDC made the bitmap (m_bReady), and a frame is kept only with its picture.
    VERIFY(picture != nullptr && m_hMemDC != nullptr);
    OLE_XSIZE_HIMETRIC hm_width = 0;
    OLE_YSIZE_HIMETRIC hm_height = 0;
    if (FAILED(picture->get_Width(&hm_width)) || FAILED(picture->get_Height(&hm_height))) return false;
    return SUCCEEDED(picture->Render(m_hMemDC, x, y, cx, cy, 0, hm_height, hm_width, -hm_height, nullptr));
}

void CPictureEx::FillBackground(const RECT& area) {
    HBRUSH brush = CreateSolidBrush(m_clrBackground);
    if (brush == nullptr) return;
    FillRect(m_hMemDC, &area, brush);
    DeleteObject(brush);
}

// Keeps what the frame is about to cover. A saved area still held (the animation was stopped while
// such a frame showed) is dropped first.
void CPictureEx::SaveAreaUnder(const GifFrame& frame) {
    DeleteSavedArea();
    m_hDispMemDC = CreateCompatibleDC(m_hMemDC);
    if (m_hDispMemDC == nullptr) return;
    m_hDispMemBM = CreateCompatibleBitmap(m_hMemDC, frame.m_nWidth, frame.m_nHeight);
    if (m_hDispMemBM == nullptr) {
        DeleteDC(m_hDispMemDC);
        m_hDispMemDC = nullptr;
        return;
    }
    m_hDispOldBM = SelectObject(m_hDispMemDC, m_hDispMemBM);
    BitBlt(m_hDispMemDC, 0, 0, frame.m_nWidth, frame.m_nHeight, m_hMemDC, frame.m_nLeft, frame.m_nTop, SRCCOPY);
}

void CPictureEx::ApplyDisposal(const GifFrame& frame) {
    if (frame.m_nDisposal == GIF_DISPOSE_BACKGROUND) {
        FillBackground(RECT{frame.m_nLeft, frame.m_nTop, frame.m_nLeft + frame.m_nWidth, frame.m_nTop + frame.m_nHeight});
    } else if (frame.m_nDisposal == GIF_DISPOSE_PREVIOUS && m_hDispMemDC != nullptr) {
        BitBlt(m_hMemDC, frame.m_nLeft, frame.m_nTop, frame.m_nWidth, frame.m_nHeight, m_hDispMemDC, 0, 0, SRCCOPY);
        DeleteSavedArea();
    }
}

void CPictureEx::DeleteSavedArea() {
    if (m_hDispMemDC != nullptr) {
        SelectObject(m_hDispMemDC, m_hDispOldBM);
        DeleteDC(m_hDispMemDC);
    }
    if (m_hDispMemBM != nullptr) DeleteObject(m_hDispMemBM);
    m_hDispMemDC = nullptr;
    m_hDispMemBM = nullptr;
    m_hDispOldBM = nullptr;
}
