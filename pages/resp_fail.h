// CRespFail: the failure page (page 2). For now its frame: background, title buttons, dragging; no navigation leads here yet.
#pragma once

#include "platform/mfc/dialog.h"

inline constexpr UINT IDD_RESP_FAIL = 228;

class CRespFail : public CDialog {
public:
    CRespFail();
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
