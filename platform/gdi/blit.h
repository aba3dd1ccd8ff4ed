// Copies between DCs: BitBlt and StretchBlt.
#pragma once

#include "platform/gdi/gdi_types.h"

// SRCCOPY copies the source rectangle; PATCOPY fills with the selected brush; BLACKNESS,
// WHITENESS and DSTINVERT need no source. The copy is clipped to the destination's clip box;
// destination pixels whose source lies outside the source bitmap are left as they were.
// Other raster operations fail (FALSE).
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int src_x, int src_y, DWORD rop);
// Nearest-pixel scaling from the source rectangle to the destination rectangle; a negative width
// or height on either side mirrors, as on Windows. Same raster operations as BitBlt.
BOOL StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int src_x, int src_y, int src_width,
                int src_height, DWORD rop);
// The brush-only operations of BitBlt (PATCOPY, BLACKNESS, WHITENESS, DSTINVERT) on a rectangle.
BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop);
// StretchBlt's mode is always COLORONCOLOR (nearest pixel); the call only records the value.
inline constexpr int BLACKONWHITE = 1;
inline constexpr int WHITEONBLACK = 2;
inline constexpr int COLORONCOLOR = 3;
inline constexpr int HALFTONE = 4;
int SetStretchBltMode(HDC hdc, int mode);
