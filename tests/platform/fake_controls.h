// Stand-ins for the "Button", "Edit" and "Static" classes in tests of the window system alone: just
// enough behaviour for the dialog manager (dialog codes, a click notifies the parent).
#pragma once

#include "platform/core/types.h"

namespace lumiro::test {

// Registers the three classes once (the real controls are not linked into the core's tests).
void RegisterFakeControls();

// A push button's click as the real one reports it: WM_COMMAND(id, BN_CLICKED) to its parent on
// a release of the left button; WM_GETDLGCODE answers DLGC_DEFPUSHBUTTON for BS_DEFPUSHBUTTON,
// DLGC_UNDEFPUSHBUTTON otherwise. Edits want characters; an edit with ES_WANTRETURN (0x1000)
// wants every key.

}  // namespace lumiro::test
