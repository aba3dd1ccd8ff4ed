// Icons: colour pixels with per-pixel transparency, drawn with DrawIconEx.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_types.h"

// From a colour bitmap and a mask bitmap (white = transparent); without a colour bitmap the mask
// alone gives black and white. Null when the bitmaps are unknown.
HICON CreateIconIndirect(ICONINFO* info);
BOOL DestroyIcon(HICON icon);
// New bitmaps: the colour pixels and the mask (white where transparent). The caller deletes them.
BOOL GetIconInfo(HICON icon, ICONINFO* info);
// Draws the icon at (x, y), scaled to cx x cy (0: the icon's own size, or the system icon size
// with DI_DEFAULTSIZE). DI_NORMAL blends by the icon's alpha: transparent pixels are left as they
// were. DI_IMAGE alone draws the colour pixels opaque, DI_MASK alone the mask. A flicker-free
// brush, when given, fills the destination first.
BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT step, HBRUSH flicker_free, UINT flags);
// DrawIconEx at the system icon size (32 x 32), as Windows draws it.
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);

namespace lumiro::platform {

// The system icon size (SM_CXICON x SM_CYICON): 32 x 32; the small size 16 x 16.
inline constexpr int SYSTEM_ICON_SIZE = 32;
inline constexpr int SYSTEM_SMALL_ICON_SIZE = 16;

// An icon from 0xAARRGGBB pixels (alpha 0 transparent, 255 opaque), rows top first.
HICON CreateIconFromPixels(int width, int height, const std::vector<std::uint32_t>& argb);
// The icon's size; false for an unknown handle.
bool GetIconSize(HICON icon, int* width, int* height);

}  // namespace lumiro::platform
