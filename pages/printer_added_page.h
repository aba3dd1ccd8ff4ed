// CDetail_Info: the printer-added page (page 1). It repeats the chosen device's IP address and
// printer description and the name the printer got, offers a painted test-print button (whose job it
// then follows on a status line), a way back to the list and the end of the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/mfc/dialog.h"

inline constexpr UINT IDD_DETAIL_INFO = 215;
inline constexpr int IDC_DETAIL_BACK = 1002;
inline constexpr int IDC_DETAIL_IP = 1018;
inline constexpr int IDC_DETAIL_MODEL = 1019;
inline constexpr int IDC_DETAIL_NAME = 1022;
inline constexpr int IDC_DETAIL_TITLE = 1056;
inline constexpr int IDC_DETAIL_SUBTITLE = 1057;
inline constexpr int IDC_DETAIL_IP_LABEL = 1175;
inline constexpr int IDC_DETAIL_MODEL_LABEL = 1176;
inline constexpr int IDC_DETAIL_NAME_LABEL = 1177;
inline constexpr UINT IDB_TEST_PRINT = 231;  // 390 x 33, the test-print button

// The test-print button in page pixels, at rest and while pressed (one pixel smaller each side).
inline constexpr RECT TEST_PRINT_REST_RECT{105, 178, 495, 211};
inline constexpr RECT TEST_PRINT_PRESSED_RECT{106, 179, 494, 210};

inline constexpr const wchar_t* TEXT_DETAIL_TITLE = L"프린터 추가 성공";
inline constexpr const wchar_t* TEXT_DETAIL_SUBTITLE = L"선택한 Lumiro 제품에 연결된 프린터가 PC에 추가됨";
inline constexpr const wchar_t* TEXT_DETAIL_BACK = L"< 이전";
inline constexpr const wchar_t* TEXT_DETAIL_FINISH = L"마침";
inline constexpr const wchar_t* TEXT_DETAIL_IP_LABEL = L"IP주소";
inline constexpr const wchar_t* TEXT_DETAIL_MODEL_LABEL = L"모델명";
inline constexpr const wchar_t* TEXT_DETAIL_NAME_LABEL = L"프린터 이름";
// The words the test-print bar's picture shows; a screen reader reads the bar by them.
inline constexpr const wchar_t* TEXT_TEST_PRINT_BUTTON = L"테스트 페이지 인쇄";
inline constexpr const wchar_t* TEXT_TEST_PRINT_REQUESTED = L"테스트 프린트를 요청하였습니다.";
inline constexpr const wchar_t* TEST_PRINT_PROGRAM = L"rundll32";
inline constexpr const wchar_t* TEST_PRINT_PARAMETERS = L"printui.dll,PrintUIEntry /k /n ";

// The status line of the test page's job: in the free area below the printer box, one line.
inline constexpr RECT TEST_PAGE_STATUS_RECT{17, 244, 510, 262};

struct TestPageFollow;

// "printui.dll,PrintUIEntry /k /n \\NAME": the test print's command line for a printer name.
std::wstring TestPrintParameters(const std::wstring& printer_name);

// Ownership: made by the page manager with the other pages and kept until the process ends.
// Threading: user-interface thread only.
class CDetail_Info : public CDialog {
public:
    CDetail_Info();
    BOOL PreTranslateMessage(MSG* msg) override;

    // Handler of WM_TEST_PRINT: starts the test print through the shell and says so, then follows
    // the job it sent. Returns 0.
    LRESULT SendTestPrint(WPARAM = 0, LPARAM = 0);
    // Puts `line` on the status line (empty: none) and repaints it.
    void ShowTestPageStatus(const std::wstring& line);

    RECT m_rcTestPrint = TEST_PRINT_REST_RECT;  // the button's current rectangle
    int m_bTestPrintPressed = 0;                // 1 from a press inside the button until release
    bool m_bTestPrintFocused = false;           // the keyboard's focus is on the painted button
    std::wstring m_strTestPageStatus;           // the status line; empty: none shown

    // The job of the latest test print is followed by a thread of its own (printing/job_follow.h),
    // which hands each new status over through m_follow and posts WM_TEST_PAGE_STATUS. A new press
    // or leaving the page stops it; stopped threads are joined when the page's window goes.
    std::shared_ptr<TestPageFollow> m_follow;
    std::vector<std::thread> m_followers;

protected:
    BOOL OnInitDialog() override;
    void OnOK() override {}
    void OnCancel() override {}
    afx_msg void OnShowWindow(BOOL show, UINT status);
    afx_msg void OnPaint();
    afx_msg BOOL OnEraseBkgnd(CDC*) { return FALSE; }
    afx_msg void OnLButtonDown(UINT flags, CPoint point);
    afx_msg void OnLButtonUp(UINT flags, CPoint point);
    afx_msg void OnMouseMove(UINT flags, CPoint point);
    afx_msg void OnSetFocus(CWnd* old);
    afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* control, UINT kind);
    afx_msg void OnFinish();
    afx_msg void OnBack();
    afx_msg void OnDestroy();
    afx_msg LRESULT OnTestPageStatus(WPARAM, LPARAM);
    DECLARE_MESSAGE_MAP()

    void FillFields();
    void FollowTestPage(std::uint64_t ticket);
    void StopFollowing();
    void DrawTestPageStatus(HDC dc);
    // Tab after "마침" (Shift+Tab before "< 이전") stops on the painted button, and the space bar
    // presses it there; true when the key was the painted button's.
    bool TestPrintKey(const MSG* msg);
    void FocusTestPrint(bool focus);
};
