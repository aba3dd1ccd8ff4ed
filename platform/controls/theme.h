// The look shared by every control: colours and sizes, one place so that controls stay consistent.
#pragma once

#include "platform/gdi/gdi_types.h"

namespace lumiro::controls::theme {

// Each value is a COLORREF built by RGB from red, green and blue channels in 0..255. Equal
// channels give a grey: kDisabledText at RGB(131, 131, 131) sits between kText at 0 and kWindow at
// 255.
inline constexpr COLORREF kText = RGB(0, 0, 0);
inline constexpr COLORREF kDisabledText = RGB(131, 131, 131);
inline constexpr COLORREF kDialogFace = RGB(240, 240, 240);
inline constexpr COLORREF kWindow = RGB(255, 255, 255);

// Button colours come in face and border pairs for the normal, hot, pressed and disabled states.
// The hot border and the default-button border hold the same value.
inline constexpr COLORREF kButtonFace = RGB(225, 225, 225);
inline constexpr COLORREF kButtonBorder = RGB(173, 173, 173);
inline constexpr COLORREF kButtonHotFace = RGB(229, 241, 251);
inline constexpr COLORREF kButtonHotBorder = RGB(0, 120, 215);
inline constexpr COLORREF kButtonPressedFace = RGB(204, 228, 247);
inline constexpr COLORREF kButtonPressedBorder = RGB(0, 84, 153);
inline constexpr COLORREF kDefaultButtonBorder = RGB(0, 120, 215);
inline constexpr COLORREF kDisabledFace = RGB(204, 204, 204);
inline constexpr COLORREF kDisabledBorder = RGB(191, 191, 191);
inline constexpr COLORREF kFocusDots = RGB(60, 60, 60);

// kEditFocusBorder and kSelectionFace repeat the hot-border value, which keeps focus and selection
// in one accent. kSelectionText is the kWindow white, drawn over kSelectionFace.
inline constexpr COLORREF kEditBorder = RGB(122, 122, 122);
inline constexpr COLORREF kEditFocusBorder = RGB(0, 120, 215);
inline constexpr COLORREF kSelectionFace = RGB(0, 120, 215);
inline constexpr COLORREF kSelectionText = RGB(255, 255, 255);

inline constexpr COLORREF kListBorder = RGB(130, 135, 144);
inline constexpr COLORREF kGroupLine = RGB(213, 213, 213);

// The scroll bar's track repeats kDialogFace. The thumb darkens from 205 to 166 per channel when
// active.
inline constexpr COLORREF kScrollTrack = RGB(240, 240, 240);
inline constexpr COLORREF kScrollThumb = RGB(205, 205, 205);
inline constexpr COLORREF kScrollThumbActive = RGB(166, 166, 166);
inline constexpr COLORREF kScrollArrow = RGB(96, 96, 96);
inline constexpr COLORREF kScrollArrowDisabled = RGB(191, 191, 191);
// The width of a scroll bar, in the same units as the other control sizes.
inline constexpr int kScrollBarWidth = 17;

// Space between an edit's border and its text.
inline constexpr int kEditMargin = 3;

}  // namespace lumiro::controls::theme
