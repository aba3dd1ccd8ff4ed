// From the window system's events (NotifyWinEvent) and the pages' painted texts to ATK's signals,
// which the bridge sends to the readers. Events may come from any thread; they are queued and
// handled on the UI thread from GLib's context, after the change that caused them is complete, so
// a handler never sees a window half made or half destroyed.
#pragma once

namespace lumiro::a11y::detail {

// Installs the sink (from now on message boxes are remembered as alerts); events are queued only
// while signalling is on.
void InstallEventSink();
void RemoveEventSink();
void SetSignalling(bool on);
// Announces the calling thread's active window and its focus, as if they had just been activated
// and focused (a reader that arrives after the window was shown hears it as shown).
void AnnounceActiveWindow();
// Handles whatever is queued now (tests; the bridge's loop does it by itself).
void HandleQueuedEvents();

}  // namespace lumiro::a11y::detail
