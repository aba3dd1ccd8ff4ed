// Accessibility events, Windows' way: the window system and the controls report what changed
// (NotifyWinEvent) to one sink, which the accessibility layer (platform/a11y) installs. Without a
// sink a report costs one atomic load.
#pragma once

#include "platform/core/types.h"

inline constexpr DWORD EVENT_SYSTEM_ALERT = 0x0002;
inline constexpr DWORD EVENT_SYSTEM_FOREGROUND = 0x0003;
inline constexpr DWORD EVENT_OBJECT_CREATE = 0x8000;
inline constexpr DWORD EVENT_OBJECT_DESTROY = 0x8001;
inline constexpr DWORD EVENT_OBJECT_SHOW = 0x8002;
inline constexpr DWORD EVENT_OBJECT_HIDE = 0x8003;
inline constexpr DWORD EVENT_OBJECT_REORDER = 0x8004;
inline constexpr DWORD EVENT_OBJECT_FOCUS = 0x8005;
inline constexpr DWORD EVENT_OBJECT_SELECTION = 0x8006;
inline constexpr DWORD EVENT_OBJECT_STATECHANGE = 0x800A;
inline constexpr DWORD EVENT_OBJECT_LOCATIONCHANGE = 0x800B;
inline constexpr DWORD EVENT_OBJECT_NAMECHANGE = 0x800C;
inline constexpr DWORD EVENT_OBJECT_VALUECHANGE = 0x800E;

inline constexpr LONG OBJID_WINDOW = 0;
inline constexpr LONG OBJID_CLIENT = -4;
inline constexpr LONG CHILDID_SELF = 0;

// `child` is CHILDID_SELF for the window itself, or an item's index plus one (a list box's item).
// Called on the thread that made the change; the sink may be called from any thread.
void NotifyWinEvent(DWORD event, HWND hwnd, LONG object, LONG child);

namespace lumiro::platform {

using WinEventSink = void (*)(DWORD event, HWND hwnd, LONG object, LONG child);
// One sink per process; null removes it.
void SetWinEventSink(WinEventSink sink);

}  // namespace lumiro::platform
