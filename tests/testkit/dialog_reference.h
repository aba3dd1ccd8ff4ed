// The wizard's two dialogs of its own look as a person is meant to see them, drawn by the test from
// their fixed layout: the connect-to-printer dialog ("프린터에 연결") and the printer administrator's
// log-in ("인증 필요"). Both are a white face in a grey border (128,128,128) with the caption left in
// a 30-pixel band over a light line (213,213,213), the texts black on white, the fields in a grey
// border (122,122,122; blue (0,120,215) with the focus; (191,191,191) disabled, their text grey
// (109,109,109)), and a grey footer (240,240,240) 46 pixels high with two 88 x 26 buttons at its
// right (the confirming one with a double blue border), all in "맑은 고딕" of 12 pixels. Whole-
// program tests compare the dialog on the screen with it, pixel for pixel.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/surface.h"
#include "platform/core/types.h"
#include "platform/gdi/gdi_types.h"

namespace testkit {

struct DialogPart {
    enum class Kind { Text, Field, PasswordField, Button, DefaultButton };
    Kind kind = Kind::Text;
    RECT place{};  // in the dialog's pixels
    std::wstring text;
    COLORREF colour = RGB(0, 0, 0);  // a text's colour
    bool enabled = true;
    bool focused = false;  // a field's caret and blue border, a button's dotted focus rectangle
    std::size_t caret = std::wstring::npos;  // a focused field's caret: before this letter (npos: after all)
};

struct DialogLook {
    int width = 0;
    int height = 0;
    std::wstring caption;
    std::vector<DialogPart> parts;
};

// The connect dialog holding `address` in its focused field, put in at once as the wizard does (the
// caret before it); `adding`: the add
// under way, so the field and "연결" are disabled and "취소" is the one button that can be pressed.
DialogLook ConnectDialogLook(const std::wstring& address, bool adding);

// The log-in dialog for the CUPS server `server` with `user` in the name field and the focus in the
// empty password field; `retry`: the red line of a refused try under the fields.
DialogLook LogInDialogLook(const std::wstring& server, const std::wstring& user, bool retry);

lumiro::platform::Surface DrawDialog(const DialogLook& look);

// Empty when `shown`, read with the dialog's corner at (left, top), is the drawn dialog pixel for
// pixel; else how many pixels differ, the first, and the part of the dialog it lies in.
std::string CompareDialog(const lumiro::platform::Surface& shown, int left, int top, const DialogLook& look);

}  // namespace testkit
