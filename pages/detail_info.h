// CDetail_Info: the printer-added page (page 1). For now its frame: background, title buttons, dragging; the printer's details and the test print arrive with the printer connection.
#pragma once

#include "platform/mfc/dialog.h"

inline constexpr UINT IDD_DETAIL_INFO = 215;

class CDetail_Info : public CDialog {
public:
    CDetail_Info();
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return FALSE; }
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    DECLARE_MESSAGE_MAP()
};
