// CUPDate: the update page (page 3), shown when the download server offers a newer version. For now
// its frame: background 233, title buttons, dragging, and "다음 >" to the device list.
#pragma once

#include "platform/mfc/dialog.h"

inline constexpr UINT IDD_UPDATE = 232;
inline constexpr UINT IDB_UPDATE_BACKGROUND = 233;
inline constexpr UINT IDC_UPDATE_NEXT = 1022;

class CUPDate : public CDialog {
public:
    CUPDate();

protected:
    // Enter and Escape reach the page's OK and Cancel, which do nothing.
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return FALSE; }
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnNext();
    DECLARE_MESSAGE_MAP()
};
