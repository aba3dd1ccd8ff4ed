// Image lists: strips of equal-sized images with an optional mask, drawn one image at a time.
#pragma once

#include "platform/gdi/gdi_types.h"

// An empty list of cx x cy images. With ILC_MASK the list keeps a mask (the colour depth flags
// are accepted; images are kept at 32 bits). `initial` and `grow` are hints: the list always grows.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
BOOL ImageList_Destroy(HIMAGELIST list);
// Adds width / cx images cut from the bitmap, left to right; the mask bitmap (may be null) marks
// transparent pixels in white. Returns the index of the first new image, or -1.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// As ImageList_Add, with every pixel of the mask colour transparent (in a list with ILC_MASK).
int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask_color);
// Draws image `index` at (x, y). Transparent pixels are left as they were, unless the list has a
// background colour (ImageList_SetBkColor) and the style is ILD_NORMAL: then they take that colour.
// ILD_MASK draws the mask (black opaque, white transparent).
BOOL ImageList_Draw(HIMAGELIST list, int index, HDC hdc, int x, int y, UINT style);
int ImageList_GetImageCount(HIMAGELIST list);
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);  // CLR_NONE: transparent (default)
COLORREF ImageList_GetBkColor(HIMAGELIST list);
