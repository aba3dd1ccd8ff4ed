// CUPDate: the update page (page 3), shown when the download server offers a newer version. It
// shows both versions and offers "업데이트", which downloads the new installer on a thread of its
// own, starts it (a packaged wizard: has the package service install it) and ends the program, and "다음 >", which goes on to the device list. A failed
// download is shown on the page and can be tried again. Its minimise and close buttons work like
// every page's but are painted by its background picture, without a hovered look.
#pragma once

#include <string>

#include "platform/gdi/gdi.h"
#include "platform/mfc/dialog.h"
#include "widgets/picture_ex.h"

inline constexpr UINT IDD_UPDATE = 232;
inline constexpr UINT IDB_UPDATE_BACKGROUND = 233;
inline constexpr int IDC_UPDATE_UPDATE = 1002;
inline constexpr int IDC_UPDATE_NEXT = 1022;
inline constexpr int IDC_UPDATE_PICTURE = 1180;

// The pictures (resource type "GIF") of the three states.
inline constexpr UINT IDR_UPDATE_OFFER_GIF = 234;
inline constexpr UINT IDR_UPDATE_DOWNLOADING_GIF = 235;
inline constexpr UINT IDR_UPDATE_FAILED_GIF = 236;

// The page's states, as m_nState holds them.
inline constexpr int UPDATE_STATE_OFFER = 0;
inline constexpr int UPDATE_STATE_DOWNLOADING = 1;
inline constexpr int UPDATE_STATE_FAILED = 2;

// Ownership: one of the four pages the page manager owns; its window is a child of the main window.
// Threading: user-interface thread. The download thread (update/installer_download.h) reaches the
// page only by posting WM_DOWNLOAD_FAILED and, for a packaged wizard, WM_UPDATE_PROGRESS; while it
// runs both buttons are disabled, so at most one
// download runs at a time.
class CUPDate : public CDialog {
public:
    CUPDate();
    ~CUPDate() override;
    CUPDate(const CUPDate&) = delete;
    CUPDate& operator=(const CUPDate&) = delete;

    int State() const { return m_nState; }
    const CPictureEx& Picture() const { return m_picture; }

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    // Enter and Escape reach the page's OK and Cancel, which do nothing.
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return FALSE; }
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnUpdate();
    afx_msg void OnNext();
    afx_msg LRESULT OnDownloadFailed(WPARAM why, LPARAM);
    afx_msg LRESULT OnUpdateProgress(WPARAM percentage, LPARAM);
    DECLARE_MESSAGE_MAP()

private:
    void ShowPicture(UINT id);
    void EnableButtons(BOOL enable);
    void EnterState(int state);
    void DrawTexts(HDC dc) const;
    void NameTexts();

    HFONT m_hFontA = nullptr;  // labels: Tahoma 13, bold
    HFONT m_hFontB = nullptr;  // everything else: gulim 12
    CPictureEx m_picture;
    int m_nState = UPDATE_STATE_OFFER;
    // A packaged wizard's update: the package service's progress while downloading, or why it failed.
    std::wstring m_strNote;
};
