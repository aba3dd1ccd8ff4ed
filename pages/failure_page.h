// CRespFail: the failure page (page 2): an animated picture, two titles, Next back to the device
// list, a Back that is always disabled, and Cancel that ends the program after a question. No page
// switch of the wizard leads here.
#pragma once

#include "platform/mfc/dialog.h"
#include "widgets/picture_ex.h"

inline constexpr UINT IDD_RESP_FAIL = 228;
inline constexpr int IDC_FAIL_NEXT = 1185;
inline constexpr int IDC_FAIL_BACK = 1002;
inline constexpr int IDC_FAIL_TITLE = 1056;
inline constexpr int IDC_FAIL_SUBTITLE = 1057;
inline constexpr int IDC_FAIL_PICTURE = 1060;
inline constexpr int IDC_FAIL_LINE1 = 1025;
inline constexpr int IDC_FAIL_LINE2 = 1026;
inline constexpr int IDC_FAIL_LINE3 = 1186;
inline constexpr UINT IDR_FAIL_GIF = 223;

inline constexpr const wchar_t* TEXT_FAIL_TITLE = L"오류 발생";
inline constexpr const wchar_t* TEXT_FAIL_SUBTITLE = L"업그레이드 진행 중 오류 발생";
inline constexpr const wchar_t* TEXT_FAIL_NEXT = L"다음 >";
inline constexpr const wchar_t* TEXT_FAIL_BACK = L"< 이전";
inline constexpr const wchar_t* TEXT_FAIL_CANCEL = L"취소";
inline constexpr const wchar_t* TEXT_FAIL_QUIT_QUESTION = L"종료하시겠습니까?";

// Ownership: made by the page manager with the other pages and kept until the process ends; the
// picture control's animation thread is its own (widgets/picture_ex.h).
// Threading: user-interface thread only.
class CRespFail : public CDialog {
public:
    CRespFail();
    BOOL PreTranslateMessage(MSG* msg) override;

    CPictureEx m_picture;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return FALSE; }
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    afx_msg void OnNext();
    afx_msg void OnBack() {}
    afx_msg void OnQuit();
    DECLARE_MESSAGE_MAP()
};
