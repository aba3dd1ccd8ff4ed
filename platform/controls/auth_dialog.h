// The log-in dialog for adding a printer when CUPS refused the person: a modal "#32770" popup
// owned by the given window (the connect-to-printer dialog), in Korean, with the CUPS server it
// logs in to, a name field (filled with the name it is given, editable), a masked password field,
// "확인" (IDOK, the default) and "취소" (IDCANCEL). Runs on the calling thread, like every modal
// dialog.
#pragma once

#include <string>

#include "platform/core/types.h"
#include "platform/os/spooler_auth.h"

namespace lumiro::controls {

inline constexpr int AUTH_DIALOG_USER_ID = 0x3EA;
inline constexpr int AUTH_DIALOG_PASSWORD_ID = 0x3EB;
inline constexpr int AUTH_DIALOG_RETRY_ID = 0x3EC;  // the line that says the last try failed
// Texts a person sees (tests look for them).
inline constexpr const wchar_t* AUTH_DIALOG_CAPTION = L"인증 필요";
inline constexpr const wchar_t* AUTH_DIALOG_PROMPT =
    L"프린터를 추가하려면 프린터를 관리할 수 있는 사용자의 이름과 암호가 필요합니다.";
inline constexpr const wchar_t* AUTH_DIALOG_RETRY =
    L"이름이나 암호가 맞지 않거나 프린터를 관리할 권한이 없습니다. 다시 입력하십시오.";

// Shows the dialog with login->user in the name field, and `retry` (a failed try before) as a
// line above the fields. True with the name and password typed in *login when confirmed; false
// when cancelled or closed.
bool AskPrinterAdminLogin(HWND owner, const std::wstring& server, bool retry, platform::SpoolerCredentials* login);

}  // namespace lumiro::controls
