// CRouter: the device list page (page 0). For now its frame: background, title buttons, dragging,
// the quit button; the list and the search arrive with the searching popup.
#pragma once

#include "platform/mfc/dialog.h"

inline constexpr UINT IDD_ROUTER = 138;

class CRouter : public CDialog {
public:
    CRouter();
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return FALSE; }
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    afx_msg void OnQuitButton();
    afx_msg LRESULT OnStartSearch(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()
};
