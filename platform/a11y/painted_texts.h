// The registry behind NamePaintedTexts and SetListItemNamer: what pages said about their windows,
// kept without any ATK type so that pages and tests use it with or without the bridge. Guarded by
// one mutex; any thread.
#pragma once


#include "platform/a11y/a11y.h"

namespace lumiro::a11y::detail {

// Every painted text of the window, its sets in the order they were first given.
std::vector<PaintedText> PaintedTextsOf(HWND window);
ItemNamer ItemNamerOf(HWND list);
// What DescribeWindow and RelateLabel said (empty, or null, when nothing).
struct WindowWords {
    std::wstring name;
    std::wstring description;
};
WindowWords WordsOf(HWND window);
HWND CaptionOf(HWND value);
HWND ValueOf(HWND caption);
bool AnnouncesTextChanges(HWND window);
std::vector<HWND> TextAnnouncingWindows();
// The index among PaintedTextsOf(window) of the painted text that has the keyboard focus, or -1.
int FocusedPaintedText(HWND window);
// Called (outside the registry's lock) when a window's painted focus moves.
void SetPaintedFocusObserver(void (*observer)(HWND window, int index));
// Forgets the window (it was destroyed).
void ForgetPaintedTexts(HWND window);
// Called (outside the registry's lock) whenever a window's painted texts change.
void SetPaintedTextsObserver(void (*observer)(HWND window));

}  // namespace lumiro::a11y::detail
