// CWait: the searching popup. Laid exactly over the main window while a search runs, with the
// animation and three lines of explanation; it can be dragged (the main window follows it),
// minimised, or used to quit the wizard.
#pragma once

#include "platform/gdi/gdi.h"
#include "platform/mfc/dialog.h"
#include "widgets/picture_ex.h"

inline constexpr UINT IDD_WAIT = 134;
inline constexpr int IDC_WAIT_PICTURE = 1024;
inline constexpr int IDC_WAIT_TITLE = 1056;
inline constexpr int IDC_WAIT_SUBTITLE = 1057;
inline constexpr int IDC_WAIT_LINE1 = 1025;
inline constexpr int IDC_WAIT_LINE2 = 1026;
inline constexpr int IDC_WAIT_LINE3 = 1186;
inline constexpr UINT IDR_WAIT_ANIMATION = 135;  // resource type "GIF"

inline constexpr const wchar_t* TEXT_WAIT_TITLE = L"Lumiro 검색";
inline constexpr const wchar_t* TEXT_WAIT_SUBTITLE = L"네트워크 상에 프린터 서버가 설정된 Lumiro 검색";
inline constexpr const wchar_t* TEXT_WAIT_LINE1 = L"프린터 서버가 설정된 Lumiro 제품을 검색하고 있습니다.";
inline constexpr const wchar_t* TEXT_WAIT_LINE2 =
    L"네트워크 프린터 설정을 위해서 Lumiro NAS 또는 공유기의 USB 포트에 프린터가";
inline constexpr const wchar_t* TEXT_WAIT_LINE3 = L"정상적으로 연결되어 있어야 합니다.";

// Ownership: held by value by the page that searches (the device list page); the object outlives
// many windows, one per search, each created and destroyed by RunModal. Threading: user-interface
// thread only. It knows nothing of the search: the page that runs it posts WM_CLOSE to it when the
// search worker says the search is over.
class CWait : public CDialog {
public:
    CWait();
    ~CWait() override;
    BOOL PreTranslateMessage(MSG* msg) override;

    // Creates the popup (owned by the main window), shows it and runs its modal loop until
    // WM_CLOSE ends it (or the window is destroyed with the main window), then destroys it.
    // Returns 0.
    INT_PTR RunModal();
    // How many popup windows this object has made (one per search that showed it).
    int WindowsMade() const { return m_nWindowsMade; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // Enter and Escape are dropped before they reach the dialog manager; only WM_CLOSE ends the
    // loop, through the dialog's own turning of WM_CLOSE into Cancel.
    void OnOK() override {}
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return FALSE; }
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMove(int x, int y);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    DECLARE_MESSAGE_MAP()

    CPictureEx m_picture;
    int m_bCloseHover = 0;
    int m_bMinHover = 0;
    HIMAGELIST m_ilClose = nullptr;
    HIMAGELIST m_ilMinimize = nullptr;
    HBRUSH m_hBkBrush = nullptr;     // PAGE_BACKGROUND: the explanation lines
    HBRUSH m_hTitleBrush = nullptr;  // TITLE_BAND_BACKGROUND: the two title lines
    int m_nWindowsMade = 0;
};
