// Timers: WM_TIMER for a window (or a timer procedure) when the period has passed.
#pragma once

#include "platform/core/types.h"

using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

// Timers belong to the thread that sets them and can be set only for that thread's windows.
// WM_TIMER is retrieved after every other kind of message, at most one per timer per period
// (periods that passed unnoticed do not pile up); the next period counts from its retrieval.
// Setting an existing (window, id) pair restarts it with the new period. Without a window the
// id is chosen and returned. Periods below 10 ms count as 10 ms, as on Windows.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse_ms, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
