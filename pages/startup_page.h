// CIntro: the start-up page. It creates the page manager and its pages, asks the download server
// for the newest version on a thread of its own, and hands over to the update page or the device
// list page.
#pragma once

#include <memory>

#include "link/link_context.h"
#include "platform/gdi/gdi.h"
#include "platform/mfc/dialog.h"
#include "widgets/picture_ex.h"

inline constexpr UINT IDD_INTRO = 129;
inline constexpr UINT IDB_INTRO_BACKGROUND = 209;
inline constexpr int IDC_INTRO_VERSION = 1115;
inline constexpr int IDC_INTRO_PICTURE_WIDE = 1059;
inline constexpr int IDC_INTRO_PICTURE_TALL = 1061;
inline constexpr int IDC_INTRO_PICTURE_SMALL = 1060;
inline constexpr UINT_PTR INTRO_TIMER_ID = 1;
inline constexpr UINT INTRO_TIMER_MS = 1000;

inline constexpr const wchar_t* TEXT_INTRO_STARTING = L"Lumiro 네트워크 프린터가 시작 중 입니다. 잠시만 기다려 주십시오.";
inline constexpr const wchar_t* TEXT_INTRO_CHECKING = L"Lumiro 네트워크 프린터 최신 버전을 확인 중입니다...";

// Ownership: held by value by the main window, which creates its window when first shown.
// Constructing it creates the program's single link object, which it lends the page manager. Threading: user-interface
// thread; the version-check thread reaches it only by posting WM_VERSION_CHECK_DONE.
class CIntro : public CDialog {
public:
    CIntro();
    ~CIntro() override;
    BOOL PreTranslateMessage(MSG* msg) override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnTimer(UINT_PTR id);
    afx_msg void OnPaint();
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    afx_msg BOOL OnEraseBkgnd(CDC*) { return FALSE; }
    afx_msg LRESULT OnVersionCheckDone(WPARAM newer, LPARAM);
    DECLARE_MESSAGE_MAP()

    int m_bCloseHover = 0;
    bool m_bPainted = false;  // the first paint is a start-up milestone
    CPictureEx m_picWide;
    CPictureEx m_picTall;
    CPictureEx m_picSmall;
    HIMAGELIST m_ilClose = nullptr;
    HBRUSH m_hBkBrush = nullptr;
    std::unique_ptr<CWpcap> m_pWpcap;
};
