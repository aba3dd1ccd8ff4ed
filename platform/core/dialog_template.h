// Dialog templates: the in-memory form the dialog manager builds dialogs from, and the readable
// text form that dialog resources (*.dlg files under res/) are written in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/types.h"

namespace lumiro::platform {

// Positions and sizes are in dialog units: x and width in quarters, y and height in eighths of the
// template font's base units (average character width and height).
struct DialogItemTemplate {
    int id = 0;
    std::wstring class_name;  // "Button", "Static", "Edit", "ListBox" or any registered class
    std::wstring text;
    DWORD style = 0;  // WS_CHILD is always added when the item is made
    DWORD ex_style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

struct DialogTemplate {
    DWORD style = 0;
    DWORD ex_style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::wstring caption;
    std::wstring class_name;  // empty: the dialog class "#32770"
    std::wstring font_face;   // empty: no template font (system base units apply)
    int point_size = 0;
    int weight = 0;
    bool italic = false;
    int charset = 0;
    std::vector<DialogItemTemplate> items;
};

// Where a parse failed: the 1-based line and what was wrong.
struct DialogTemplateError {
    int line = 0;
    std::string message;
};

// Reads the text form, a subset of the resource-script dialog statement:
//
//   # comment (also "//")
//   [ID] DIALOGEX x, y, cx, cy            (or DIALOG; the id, if written, is only a label: the
//                                          resource table decides which id a file has)
//   STYLE DS_SETFONT | WS_POPUP | WS_SYSMENU
//   EXSTYLE WS_EX_APPWINDOW
//   CAPTION "text"
//   CLASS "name"
//   FONT 8, "MS Shell Dlg" [, weight [, italic [, charset]]]
//   BEGIN                                  (or "{")
//       LTEXT "text", id, x, y, cx, cy [, style [, exstyle]]      Static, SS_LEFT | WS_GROUP
//       CTEXT / RTEXT                                              SS_CENTER / SS_RIGHT
//       PUSHBUTTON "text", id, x, y, cx, cy [, style [, exstyle]] Button, BS_PUSHBUTTON | WS_TABSTOP
//       DEFPUSHBUTTON                                              BS_DEFPUSHBUTTON | WS_TABSTOP
//       GROUPBOX                                                   BS_GROUPBOX
//       EDITTEXT id, x, y, cx, cy [, style [, exstyle]]           Edit, ES_LEFT | WS_BORDER | WS_TABSTOP
//       LISTBOX id, x, y, cx, cy [, style [, exstyle]]            ListBox, LBS_NOTIFY | WS_BORDER
//       CONTROL "text", id, class, style, x, y, cx, cy [, exstyle]
//   END                                    (or "}")
//
// Items are visible children (WS_CHILD | WS_VISIBLE) unless "NOT WS_VISIBLE" says otherwise.
// A style is names and numbers joined by "|"; "NOT name" removes bits (from an item's defaults, or
// from what was written before it). Names are the WS_, WS_EX_, DS_, SS_, BS_, ES_ and LBS_ style
// names; ids may be numbers or IDOK, IDCANCEL, IDC_STATIC (-1) and the other dialog command ids.
// A class is a string ("Button") or one of the words BUTTON, STATIC, EDIT, LISTBOX. Strings are
// UTF-8 in double quotes, with \" \\ \n and \t as escapes. Without STYLE a dialog is
// WS_POPUP | WS_BORDER | WS_SYSMENU; FONT adds DS_SETFONT. The text is untrusted: every number is
// range-checked, and at most 1000 items are read.
bool ParseDialogTemplate(std::string_view text, DialogTemplate* out, DialogTemplateError* error);

// Writes a template in the same text form (CONTROL statements only); parsing the result gives the
// same template back.
std::string FormatDialogTemplate(const DialogTemplate& tmpl);

}  // namespace lumiro::platform
