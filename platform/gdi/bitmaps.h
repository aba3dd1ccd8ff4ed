// Bitmaps: 32-bit colour pixel surfaces that memory DCs draw into.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_types.h"

// A bitmap of width x height, filled with black. Every bitmap is 32-bit colour whatever `hdc` is
// (monochrome bitmaps are not modelled). Null when a side is not positive or the size is too large.
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
// `bits` (may be null) are rows of 32-bit 0x00RRGGBB values, top row first, when bits_per_pixel
// is 32; other depths give a black bitmap of that size.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);

// Reading and writing single pixels (COLORREF); GetPixel gives CLR_INVALID outside the DC.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC hdc, int x, int y);

namespace lumiro::platform {

// The largest side and area a bitmap or decoded picture may have; larger requests fail.
inline constexpr int MAX_BITMAP_SIDE = 16384;
inline constexpr std::int64_t MAX_BITMAP_PIXELS = 16LL * 1024 * 1024;
bool BitmapSizeAllowed(int width, int height);

// A bitmap from 0x00RRGGBB pixels, rows top first (width x height values).
HBITMAP CreateBitmapFromPixels(int width, int height, const std::vector<std::uint32_t>& pixels);
// Copies a bitmap's pixels out; false for an unknown handle.
bool GetBitmapPixels(HBITMAP bitmap, int* width, int* height, std::vector<std::uint32_t>* pixels);

}  // namespace lumiro::platform
