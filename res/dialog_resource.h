// Dialogs from the program's resources: the RT_DIALOG text read, parsed and handed to the dialog
// manager's Indirect calls.
#pragma once

#include "platform/core/dialog.h"
#include "res/resource_table.h"

namespace lumiro::res {

// Reads and parses dialog template `name`. False when the resource is missing (last error 1814)
// or its text does not parse (last error ERROR_INVALID_PARAMETER; the line and reason are printed
// to standard error, since a template that does not parse is a fault of the program itself).
bool LoadDialogTemplate(HINSTANCE instance, LPCWSTR name, platform::DialogTemplate* out);

}  // namespace lumiro::res

// As CreateDialogIndirectParamW and DialogBoxIndirectParamW, with the template found by name
// (MAKEINTRESOURCEW(id) or a string). Null, or -1 for the modal form, when the template cannot be
// loaded.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC proc, LPARAM init_param);
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC proc, LPARAM init_param);
inline HWND CreateDialogW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC proc) {
    return CreateDialogParamW(instance, template_name, parent, proc, 0);
}
inline INT_PTR DialogBoxW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC proc) {
    return DialogBoxParamW(instance, template_name, parent, proc, 0);
}
