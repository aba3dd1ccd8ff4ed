// Name tables of the dialog template text. The control style values are Win32's; they are listed
// here by name only, so that the window system does not depend on the controls' headers.
#include "platform/core/dialog_names.h"

#include <map>

#include "platform/core/window_styles.h"

namespace lumiro::platform {

std::optional<DWORD> LookupStyleName(const std::string& name) {
    // The table is built on the first call and shared after that. Lookups are exact and
    // case-sensitive, so ws_child is unknown. Plain, extended, dialog and control styles share one
    // table, so a name yields only its value: STYLE, EXSTYLE and every control class look up the
    // same entries.
    static const std::map<std::string, DWORD> names = {
        // windows
        {"WS_OVERLAPPED", WS_OVERLAPPED}, {"WS_POPUP", WS_POPUP}, {"WS_CHILD", WS_CHILD},
        {"WS_MINIMIZE", WS_MINIMIZE}, {"WS_VISIBLE", WS_VISIBLE}, {"WS_DISABLED", WS_DISABLED},
        {"WS_CLIPSIBLINGS", WS_CLIPSIBLINGS}, {"WS_CLIPCHILDREN", WS_CLIPCHILDREN}, {"WS_MAXIMIZE", WS_MAXIMIZE},
        {"WS_CAPTION", WS_CAPTION}, {"WS_BORDER", WS_BORDER}, {"WS_DLGFRAME", WS_DLGFRAME},
        {"WS_VSCROLL", WS_VSCROLL}, {"WS_HSCROLL", WS_HSCROLL}, {"WS_SYSMENU", WS_SYSMENU},
        {"WS_THICKFRAME", WS_THICKFRAME}, {"WS_GROUP", WS_GROUP}, {"WS_TABSTOP", WS_TABSTOP},
        {"WS_MINIMIZEBOX", WS_MINIMIZEBOX}, {"WS_MAXIMIZEBOX", WS_MAXIMIZEBOX},
        {"WS_OVERLAPPEDWINDOW", WS_OVERLAPPEDWINDOW}, {"WS_POPUPWINDOW", WS_POPUPWINDOW},
        {"WS_EX_DLGMODALFRAME", WS_EX_DLGMODALFRAME}, {"WS_EX_NOPARENTNOTIFY", WS_EX_NOPARENTNOTIFY},
        {"WS_EX_TOPMOST", WS_EX_TOPMOST}, {"WS_EX_TRANSPARENT", WS_EX_TRANSPARENT},
        {"WS_EX_TOOLWINDOW", WS_EX_TOOLWINDOW}, {"WS_EX_WINDOWEDGE", WS_EX_WINDOWEDGE},
        {"WS_EX_CLIENTEDGE", WS_EX_CLIENTEDGE}, {"WS_EX_STATICEDGE", WS_EX_STATICEDGE},
        {"WS_EX_APPWINDOW", WS_EX_APPWINDOW}, {"WS_EX_CONTROLPARENT", WS_EX_CONTROLPARENT},
        {"WS_EX_LAYERED", WS_EX_LAYERED}, {"WS_EX_NOACTIVATE", WS_EX_NOACTIVATE},
        // dialogs
        {"DS_ABSALIGN", DS_ABSALIGN}, {"DS_SYSMODAL", DS_SYSMODAL}, {"DS_3DLOOK", DS_3DLOOK},
        {"DS_FIXEDSYS", DS_FIXEDSYS}, {"DS_NOFAILCREATE", DS_NOFAILCREATE}, {"DS_LOCALEDIT", DS_LOCALEDIT},
        {"DS_SETFONT", DS_SETFONT}, {"DS_MODALFRAME", DS_MODALFRAME}, {"DS_NOIDLEMSG", DS_NOIDLEMSG},
        {"DS_SETFOREGROUND", DS_SETFOREGROUND}, {"DS_CONTROL", DS_CONTROL}, {"DS_CENTER", DS_CENTER},
        {"DS_CENTERMOUSE", DS_CENTERMOUSE}, {"DS_CONTEXTHELP", DS_CONTEXTHELP}, {"DS_SHELLFONT", DS_SHELLFONT},
        // statics
        {"SS_LEFT", 0x0}, {"SS_CENTER", 0x1}, {"SS_RIGHT", 0x2}, {"SS_ICON", 0x3}, {"SS_BLACKRECT", 0x4},
        {"SS_GRAYRECT", 0x5}, {"SS_WHITERECT", 0x6}, {"SS_BLACKFRAME", 0x7}, {"SS_GRAYFRAME", 0x8},
        {"SS_WHITEFRAME", 0x9}, {"SS_SIMPLE", 0xB}, {"SS_LEFTNOWORDWRAP", 0xC}, {"SS_OWNERDRAW", 0xD},
        {"SS_BITMAP", 0xE}, {"SS_ETCHEDHORZ", 0x10}, {"SS_ETCHEDVERT", 0x11}, {"SS_ETCHEDFRAME", 0x12},
        {"SS_NOPREFIX", 0x80}, {"SS_NOTIFY", 0x100}, {"SS_CENTERIMAGE", 0x200}, {"SS_SUNKEN", 0x1000},
        {"SS_ENDELLIPSIS", 0x4000},
        // buttons
        {"BS_PUSHBUTTON", 0x0}, {"BS_DEFPUSHBUTTON", 0x1}, {"BS_CHECKBOX", 0x2}, {"BS_AUTOCHECKBOX", 0x3},
        {"BS_RADIOBUTTON", 0x4}, {"BS_3STATE", 0x5}, {"BS_AUTO3STATE", 0x6}, {"BS_GROUPBOX", 0x7},
        {"BS_AUTORADIOBUTTON", 0x9}, {"BS_OWNERDRAW", 0xB}, {"BS_LEFTTEXT", 0x20}, {"BS_TEXT", 0x0},
        {"BS_ICON", 0x40}, {"BS_BITMAP", 0x80}, {"BS_LEFT", 0x100}, {"BS_RIGHT", 0x200}, {"BS_CENTER", 0x300},
        {"BS_TOP", 0x400}, {"BS_BOTTOM", 0x800}, {"BS_VCENTER", 0xC00}, {"BS_MULTILINE", 0x2000},
        {"BS_NOTIFY", 0x4000}, {"BS_FLAT", 0x8000},
        // edits
        {"ES_LEFT", 0x0}, {"ES_CENTER", 0x1}, {"ES_RIGHT", 0x2}, {"ES_MULTILINE", 0x4}, {"ES_UPPERCASE", 0x8},
        {"ES_LOWERCASE", 0x10}, {"ES_PASSWORD", 0x20}, {"ES_AUTOVSCROLL", 0x40}, {"ES_AUTOHSCROLL", 0x80},
        {"ES_NOHIDESEL", 0x100}, {"ES_READONLY", 0x800}, {"ES_WANTRETURN", 0x1000}, {"ES_NUMBER", 0x2000},
        // list boxes
        {"LBS_NOTIFY", 0x1}, {"LBS_SORT", 0x2}, {"LBS_NOREDRAW", 0x4}, {"LBS_MULTIPLESEL", 0x8},
        {"LBS_OWNERDRAWFIXED", 0x10}, {"LBS_OWNERDRAWVARIABLE", 0x20}, {"LBS_HASSTRINGS", 0x40},
        {"LBS_USETABSTOPS", 0x80}, {"LBS_NOINTEGRALHEIGHT", 0x100}, {"LBS_MULTICOLUMN", 0x200},
        {"LBS_WANTKEYBOARDINPUT", 0x400}, {"LBS_EXTENDEDSEL", 0x800}, {"LBS_DISABLENOSCROLL", 0x1000},
        {"LBS_NODATA", 0x2000}, {"LBS_NOSEL", 0x4000}, {"LBS_STANDARD", 0x3 | WS_VSCROLL | WS_BORDER},
    };
    // Control values overlap across families: SS_CENTER, BS_DEFPUSHBUTTON, ES_CENTER and
    // LBS_NOTIFY are all 0x1, and nothing checks a name against the control's class. SS_LEFT,
    // BS_PUSHBUTTON, BS_TEXT and ES_LEFT are 0, so naming them sets nothing and NOT with them
    // clears nothing. LBS_STANDARD is LBS_NOTIFY | LBS_SORT with WS_VSCROLL | WS_BORDER.
    auto it = names.find(name);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

// Command id names, usable wherever the template reads an integer: ids, rectangle values and font
// numbers. The values are those of the IDOK to IDHELP constants and IDC_STATIC's -1.
std::optional<long long> LookupDialogId(const std::string& name) {
    static const std::map<std::string, long long> ids = {
        {"IDC_STATIC", -1}, {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4},
        {"IDIGNORE", 5},    {"IDYES", 6}, {"IDNO", 7},     {"IDCLOSE", 8}, {"IDHELP", 9},
    };
    auto it = ids.find(name);
    if (it == ids.end()) return std::nullopt;
    return it->second;
}

// Maps the upper-case class words of CONTROL statements to window class names; a quoted class in
// the template does not go through this table.
std::optional<std::wstring> LookupClassWord(const std::string& word) {
    static const std::map<std::string, std::wstring> classes = {
        {"BUTTON", L"Button"}, {"STATIC", L"Static"}, {"EDIT", L"Edit"}, {"LISTBOX", L"ListBox"},
        {"COMBOBOX", L"ComboBox"}, {"SCROLLBAR", L"ScrollBar"},
    };
    auto it = classes.find(word);
    if (it == classes.end()) return std::nullopt;
    return it->second;
}

// Each entry gives the class, the default style, whether text comes first and whether it is the
// generic form. The text statements add WS_GROUP to the alignment value (0 left, 1 centre, 2
// right). Push buttons add WS_TABSTOP. GROUPBOX is style 7 with no tab stop. EDITTEXT has no text,
// plus a border and a tab stop. LISTBOX adds 0x1 and a border. CONTROL's empty class and zero
// style are filled in from the statement itself.
std::optional<ControlStatement> LookupControlStatement(const std::string& word) {
    static const std::map<std::string, ControlStatement> statements = {
        {"LTEXT", {L"Static", 0x0 | WS_GROUP, true, false}},
        {"CTEXT", {L"Static", 0x1 | WS_GROUP, true, false}},
        {"RTEXT", {L"Static", 0x2 | WS_GROUP, true, false}},
        {"PUSHBUTTON", {L"Button", 0x0 | WS_TABSTOP, true, false}},
        {"DEFPUSHBUTTON", {L"Button", 0x1 | WS_TABSTOP, true, false}},
        {"GROUPBOX", {L"Button", 0x7, true, false}},
        {"EDITTEXT", {L"Edit", 0x0 | WS_BORDER | WS_TABSTOP, false, false}},
        {"LISTBOX", {L"ListBox", 0x1 | WS_BORDER, false, false}},
        {"CONTROL", {L"", 0, true, true}},
    };
    // A miss is reported by the parser as an unknown control statement.
    auto it = statements.find(word);
    if (it == statements.end()) return std::nullopt;
    return it->second;
}

}  // namespace lumiro::platform
