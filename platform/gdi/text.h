// Drawing text: TextOutW at a point and DrawTextW into a rectangle.
#pragma once

#include "platform/gdi/gdi_types.h"

// Draws `count` characters with the selected font and text colour at (x, y) as SetTextAlign says
// (top-left by default). In OPAQUE mode the text cell is filled with the background colour first.
// Control characters (line feeds, tabs, ...) take no room and draw nothing.
BOOL TextOutW(HDC hdc, int x, int y, LPCWSTR text, int count);

// Draws text into the rectangle: DT_LEFT/DT_CENTER/DT_RIGHT, DT_TOP/DT_VCENTER/DT_BOTTOM (the
// vertical ones with DT_SINGLELINE), DT_SINGLELINE, DT_WORDBREAK (breaks at blanks, and inside
// a word that does not fit a line), line feeds as line breaks otherwise, DT_EXPANDTABS, DT_NOCLIP,
// DT_CALCRECT (only measures: sets the rectangle's right and bottom), DT_NOPREFIX (otherwise "&x"
// underlines x and "&&" is "&"), DT_HIDEPREFIX, DT_END_ELLIPSIS/DT_WORD_ELLIPSIS (a line that does
// not fit ends in "..."; the text itself is not modified). `count` -1: up to the terminating 0.
// Returns the height of the text, or for DT_VCENTER/DT_BOTTOM the offset from the rectangle's top
// to the text's bottom; 0 on failure.
int DrawTextW(HDC hdc, LPCWSTR text, int count, RECT* rect, UINT format);
