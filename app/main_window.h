// CVODiriDlg: the wizard's main window, a caption-less dialog. It makes sure the packet driver
// service runs, hosts the start-up page and through it every page, and takes the system close
// command (Alt+F4, the window manager's close).
#pragma once

#include "pages/startup_page.h"
#include "platform/mfc/dialog.h"

inline constexpr UINT IDD_VODIRI_DIALOG = 102;
inline constexpr UINT IDR_MAINFRAME = 128;
inline constexpr int SMALL_ICON_SIZE = 16;

// Threading: made and run by the application object on the user-interface thread; destroying its
// window (the quit sequence) ends its modal run and with it the program.
// Ownership: made on InitInstance's stack by the application object, which runs it modally; it
// owns the start-up page (m_intro), which makes the page manager and with it the other pages.
class CVODiriDlg : public CDialog {
public:
    CVODiriDlg();
    BOOL PreTranslateMessage(MSG* msg) override;
    CIntro& Intro() { return m_intro; }

protected:
    BOOL OnInitDialog() override;
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnLButtonDown(UINT, CPoint) {}
    afx_msg void OnMouseMove(UINT, CPoint) {}
    afx_msg void OnSysCommand(UINT command, LPARAM lparam);
    afx_msg BOOL OnEraseBkgnd(CDC*) { return FALSE; }
    DECLARE_MESSAGE_MAP()

    HICON m_hIcon;
    HICON m_hSmallIcon;
    CIntro m_intro;
};
