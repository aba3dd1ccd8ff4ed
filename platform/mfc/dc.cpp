// CDC and CPaintDC.
#include "platform/mfc/dc.h"

#include "platform/mfc/wnd.h"

// The DC is deleted only when this object made it through CreateCompatibleDC; an attached DC or a
// painted one is left to whoever owns it.
CDC::~CDC() {
    if (m_bOwnsDC && m_hDC != nullptr) ::DeleteDC(m_hDC);
}

BOOL CDC::Attach(HDC hdc) {
    // A null handle is refused, and so is a second handle while one is held. The attached DC is
    // never owned, so the destructor leaves it alone.
    if (hdc == nullptr || m_hDC != nullptr) return FALSE;
    m_hDC = hdc;
    return TRUE;
}

HDC CDC::Detach() {
    HDC hdc = m_hDC;
    m_hDC = nullptr;
    // Ownership is dropped as well, so a caller that detaches a compatible DC must delete it
    // itself.
    m_bOwnsDC = false;
    return hdc;
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
    // A new brush is made for each call and deleted once the fill is done.
    HBRUSH brush = CreateSolidBrush(color);
    ::FillRect(m_hDC, rect, brush);
    DeleteObject(brush);
}

BOOL CDC::CreateCompatibleDC(CDC* other) {
    if (m_hDC != nullptr) return FALSE;
    m_hDC = ::CreateCompatibleDC(other != nullptr ? other->m_hDC : nullptr);
    m_bOwnsDC = m_hDC != nullptr;
    return m_hDC != nullptr ? TRUE : FALSE;
}

BOOL CDC::DeleteDC() {
    // An attached DC is not deleted: FALSE, and it stays attached.
    if (m_hDC == nullptr || !m_bOwnsDC) return FALSE;
    const BOOL ok = ::DeleteDC(m_hDC);
    m_hDC = nullptr;
    m_bOwnsDC = false;
    return ok;
}

CPaintDC::CPaintDC(CWnd* wnd) : m_hWnd(wnd != nullptr ? wnd->GetSafeHwnd() : nullptr) {
    // A null window gives BeginPaint a null handle. The destructor calls EndPaint only when
    // BeginPaint returned a DC.
    m_hDC = BeginPaint(m_hWnd, &m_ps);
}

CPaintDC::~CPaintDC() {
    if (m_hDC != nullptr) EndPaint(m_hWnd, &m_ps);
    // This is cleared so that the CDC destructor finds nothing to delete.
    m_hDC = nullptr;
}
