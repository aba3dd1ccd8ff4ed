// Device contexts: memory DCs over selected bitmaps, window DCs over a window's own pixels, paint
// DCs clipped to the update area, and the state a DC carries (selected objects, colours, modes).
#pragma once

#include "platform/gdi/gdi_types.h"

// A DC may be used from any thread (an animation thread draws into a memory DC that the UI
// thread copies from); the layer's object table is locked, the pixels are not. A window DC is
// used on the window's own thread only, as the window's pixels are.

// A memory DC; its first selected bitmap is a stock 1 x 1 bitmap. `hdc` may be null or any DC
// (all DCs draw 32-bit colour).
HDC CreateCompatibleDC(HDC hdc);
BOOL DeleteDC(HDC hdc);

// GetDC(hwnd): the window's whole client area, not clipped. GetDC(nullptr): the screen DC,
// which draws nothing but answers GetDeviceCaps and makes compatible DCs and bitmaps.
HDC GetDC(HWND hwnd);
// Tells the display that the window's pixels changed; returns 1, or 0 for a DC not from GetDC.
int ReleaseDC(HWND hwnd, HDC hdc);

// Takes the window's invalid area; when it is to be erased, sends WM_ERASEBKGND with the DC first.
// The DC is clipped to ps->rcPaint. Null for an unknown window.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
// Ends the paint and tells the display that the window's pixels changed.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps);

// Selects a bitmap (memory DCs only), brush, pen or font; returns the object it displaced, or null
// for an unknown handle, a bitmap selected into another DC, or a bitmap into a non-memory DC.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);
// OBJ_BITMAP, OBJ_BRUSH, OBJ_PEN or OBJ_FONT: the handle selected now.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);

// The desktop's logical resolution for LOGPIXELSX and LOGPIXELSY (screen_dpi.h), 32 for BITSPIXEL, 1 for PLANES, 1920 x 1080 for HORZRES and
// VERTRES (the screen, whatever the DC); 0 for other indexes or an unknown DC.
int GetDeviceCaps(HDC hdc, int index);

COLORREF SetTextColor(HDC hdc, COLORREF color);  // CLR_INVALID for an unknown DC
COLORREF GetTextColor(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
int SetBkMode(HDC hdc, int mode);  // TRANSPARENT or OPAQUE; 0 for an unknown DC or mode
int GetBkMode(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);  // GDI_ERROR for an unknown DC
UINT GetTextAlign(HDC hdc);

// The part of the DC that drawing reaches: the target's bounds, within the paint area for a paint
// DC. Returns 1 (NULLREGION) when nothing can be drawn, 2 (SIMPLEREGION) otherwise, 0 on error.
int GetClipBox(HDC hdc, RECT* rect);
