// The look our own modal dialogs share (the connect-to-printer dialog and the printer
// administrator's log-in): a white face in a grey border, the caption in a band at the top that
// drags the dialog, and a grey footer with the confirming button and "취소" at its right. Each dialog
// lays out its own fields between the band and the footer and hands the frame's messages to
// FrameMessage.
#pragma once

#include <string>

#include "platform/core/dialog.h"
#include "platform/core/types.h"
#include "platform/core/window.h"
#include "platform/core/window_styles.h"
#include "platform/gdi/gdi_types.h"

namespace lumiro::controls {

// Sizes in pixels.
inline constexpr int FRAME_TITLE = 30;  // the caption band
inline constexpr int FRAME_MARGIN = 20;
inline constexpr int FRAME_LINE_HEIGHT = 18;
inline constexpr int FRAME_EDIT_HEIGHT = 24;
inline constexpr int FRAME_FOOTER = 46;

// The font and the white brush of one dialog, made with it and freed with it.
// Ownership: a member of one dialog's state, on the stack of the call that runs the dialog.
// Threading: the dialog's thread.
class FrameResources {
public:
    FrameResources();
    ~FrameResources();
    FrameResources(const FrameResources&) = delete;
    FrameResources& operator=(const FrameResources&) = delete;

    HFONT Font() const { return m_font; }
    HBRUSH White() const { return m_white; }

private:
    HFONT m_font = nullptr;
    HBRUSH m_white = nullptr;
};

// Runs a modal dialog of this look on the calling thread: `proc` gets `param` with WM_INITDIALOG.
INT_PTR RunFramedDialog(HWND owner, const wchar_t* caption, DLGPROC proc, LPARAM param);

// The opening of a framed dialog's procedure: the dialog's state is the parameter that comes with
// WM_INITDIALOG, kept in DWLP_USER and laid out there by `lay_out`. Null for WM_INITDIALOG itself
// (the procedure then answers FALSE: the layout has set the focus) and for the messages a dialog
// gets before it (WM_SETFONT), which the frame leaves alone; else the state.
template <class State>
State* FramedDialogState(HWND dialog, UINT msg, LPARAM lparam, void (*lay_out)(HWND, State*)) {
    if (msg == WM_INITDIALOG) {
        SetWindowLongW(dialog, DWLP_USER, lparam);
        lay_out(dialog, reinterpret_cast<State*>(lparam));
        return nullptr;
    }
    return reinterpret_cast<State*>(GetWindowLongW(dialog, DWLP_USER));
}

// A visible child control in the dialog's font.
HWND MakeFrameChild(HWND dialog, const wchar_t* cls, const std::wstring& text, DWORD style, RECT at, int id,
                    HFONT font);

// Gives the dialog its size and caption, centred on its owner (on the screen when the owner is
// hidden or minimised), never above or left of the screen's corner.
void PlaceFramedDialog(HWND dialog, int width, int height, const wchar_t* caption);

// The confirming button (IDOK: the first button, the only one with WS_GROUP, the default) and
// "취소" (IDCANCEL), at the footer's right.
void MakeFooterButtons(HWND dialog, const wchar_t* confirm, HFONT font);

// The messages the frame answers itself: the face (WM_PAINT, WM_ERASEBKGND), static texts in the
// text colour on white (WM_CTLCOLORSTATIC; a dialog may change the colour afterwards), and a press
// in the caption band, which drags the dialog. True, with the dialog procedure's answer in
// *answer, when it was one of them.
bool FrameMessage(HWND dialog, UINT msg, WPARAM wparam, LPARAM lparam, const FrameResources& frame,
                  const wchar_t* caption, INT_PTR* answer);

}  // namespace lumiro::controls
