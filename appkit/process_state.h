// The process-wide state that the pages share with the application object: whether the pages are
// rescaled for the screen, and the single-instance mutex that the installer download gives up.
#pragma once

#include <atomic>

#include "platform/core/types.h"

// 1 when the screen's logical resolution differs from 96 on both axes: the pages' controls are
// then rescaled to the 527 x 347 design. Set once at start-up, before any page exists.
extern int g_bDpiScaled;
// The single-instance mutex, held while the wizard runs; closed by the system close command and
// before an installer starts, so that a new instance may start. Atomic: the download thread and the
// user-interface thread may both come to close it, and only one of them may (CloseInstanceMutex).
extern std::atomic<HANDLE> g_hInstanceMutex;

// Closes the single-instance mutex once, whichever thread comes first.
void CloseInstanceMutex();
