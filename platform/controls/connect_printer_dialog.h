// The system's connect-to-printer dialog: a modal "#32770" popup owned by the top-level window of
// its parent, with an "Edit" for the printer's address and two buttons, of which the first ("연결",
// the only one with WS_GROUP) confirms and the second ("취소") cancels. Confirming adds the printer
// through the spooler (platform/os/spooler.h). Below major version 6 confirming first asks, in a
// popup of the same class owned by the dialog, whether the printer's driver may be installed: OK goes
// on, Cancel ends the dialog without a printer. When CUPS refuses the person for want of the right
// to administer printers, the dialog asks for the name and password of someone who has it
// (auth_dialog.h), at most three times, and adds the printer as that user. When adding fails (or
// the log-in is cancelled or refused) the dialog says why in a message box of its own, then ends
// without a printer. Runs on the calling thread, like every modal dialog.
#pragma once

#include "platform/core/types.h"

// The printer handle (ClosePrinter) when a printer was added; null when cancelled or when adding
// failed. `flags` is not used.
HANDLE ConnectToPrinterDlg(HWND parent, DWORD flags);

namespace lumiro::controls {
// The id of the address field.
inline constexpr int CONNECT_DIALOG_EDIT_ID = 0x3E9;
// Texts a person sees (tests look for them).
inline constexpr const wchar_t* CONNECT_DIALOG_CAPTION = L"프린터에 연결";
inline constexpr const wchar_t* CONNECT_DIALOG_DRIVER_PROMPT =
    L"이 프린터에 맞는 드라이버를 설치해야 합니다. 계속하시겠습니까?";
}  // namespace lumiro::controls
