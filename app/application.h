// CVODiriApp: the application object of the wizard. It prepares the process, makes sure the
// program may capture raw frames, refuses a second instance and runs the main window modally.
#pragma once

#include "appkit/process_state.h"
#include "platform/mfc/win_app.h"


inline constexpr UINT IDS_SOCKET_INIT_FAILED = 103;
inline constexpr const wchar_t* TEXT_STATE_FOLDER_REFUSED =
    L"프로그램의 상태 폴더를 사용할 수 없습니다. 다른 사용자의 폴더이거나 링크인 폴더는 사용하지 않습니다.";
inline constexpr const wchar_t* TEXT_ALREADY_RUNNING = L"Lumiro 네트워크 프린터가 이미 실행 중 입니다.";
// Searching sends and captures raw Ethernet frames, which needs administrator rights (root or the
// CAP_NET_RAW capability): without them the wizard says so and ends before it opens its window.
inline constexpr const wchar_t* TEXT_NEEDS_ADMIN =
    L"Lumiro 네트워크 프린터는 관리자 권한이 필요합니다.\n관리자 권한으로 다시 실행해 주십시오.";

// Whether the rights check may be skipped (never in the program; page tests without a lab).
enum class CaptureRightsCheck { Required, Skipped };

// Ownership: one per run, made on main()'s stack (app/main.cpp) before AfxWinMain runs it; it
// owns nothing the main window does not.
// Threading: the main (user-interface) thread only.
class CVODiriApp : public CWinApp {
public:
    explicit CVODiriApp(CaptureRightsCheck check = CaptureRightsCheck::Required);
    BOOL InitInstance() override;

private:
    CaptureRightsCheck m_eCheck;
};

// 1 when both logical resolutions differ from 96, else 0.
int DpiScaledFor(int dpi_x, int dpi_y);
