// A dialog's own state beside its window, shared by the dialog files of core.
#pragma once

#include <memory>

#include "platform/core/types.h"
#include "platform/core/window_internal.h"

namespace lumiro::platform::detail {

// Touched only on the dialog's thread.
struct DialogState {
    INT_PTR result = 0;
    bool ended = false;
    HWND disabled_owner = nullptr;  // the owner a modal run disabled, enabled again by EndDialog
    HANDLE font = nullptr;
    bool own_font = false;
    SIZE base_units{8, 16};
    HWND saved_focus = nullptr;
    int def_id = 0;
};

std::shared_ptr<DialogState> DialogOf(HWND hwnd);
// Registers "#32770" once.
void EnsureDialogClass();

}  // namespace lumiro::platform::detail
