// Loading dialog templates from the resource table.
#include "res/dialog_resource.h"

#include <cstdio>
#include <string_view>

namespace lumiro::res {

// The text is viewed as exactly SizeofResource bytes, so it need not be NUL-terminated. A missing
// resource returns false at once and keeps FindResourceW's last error.
bool LoadDialogTemplate(HINSTANCE instance, LPCWSTR name, platform::DialogTemplate* out) {
    HRSRC found = FindResourceW(instance, name, RT_DIALOG);
    if (found == nullptr) return false;
    const auto* data = static_cast<const char*>(LockResource(LoadResource(instance, found)));
    const DWORD size = SizeofResource(instance, found);
    platform::DialogTemplateError error;
    if (data == nullptr || !platform::ParseDialogTemplate(std::string_view(data, size), out, &error)) {
        // A template looked up by name prints as id 0.
        const unsigned id = IS_INTRESOURCE(name) ? static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name)) : 0;
        std::fprintf(stderr, "dialog template %u: line %d: %s\n", id, error.line, error.message.c_str());
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

}  // namespace lumiro::res

// tmpl lives only for this call and is passed by pointer to the Indirect call.
HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC proc, LPARAM init_param) {
    lumiro::platform::DialogTemplate tmpl;
    if (!lumiro::res::LoadDialogTemplate(instance, template_name, &tmpl)) return nullptr;
    return CreateDialogIndirectParamW(instance, &tmpl, parent, proc, init_param);
}

// -1 when loading fails, so callers can tell that apart from a dialog result.
INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR template_name, HWND parent, DLGPROC proc, LPARAM init_param) {
    lumiro::platform::DialogTemplate tmpl;
    if (!lumiro::res::LoadDialogTemplate(instance, template_name, &tmpl)) return -1;
    return DialogBoxIndirectParamW(instance, &tmpl, parent, proc, init_param);
}
