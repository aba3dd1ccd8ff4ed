// Global memory blocks (GlobalAlloc and friends), as the picture loader's streams take them.
#pragma once

#include "platform/core/types.h"

using HGLOBAL = HANDLE;

inline constexpr UINT GMEM_FIXED = 0x0000;
inline constexpr UINT GMEM_MOVEABLE = 0x0002;
inline constexpr UINT GMEM_ZEROINIT = 0x0040;
inline constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
inline constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// A fixed block's handle is its address; a movable block's handle is an opaque value that
// GlobalLock turns into the address. Blocks are never really moved. Null when out of memory.
// Any thread may use any block; the block table is locked.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
// Null for an unknown handle.
LPVOID GlobalLock(HGLOBAL block);
// FALSE once the lock count is back at 0 (and for a fixed block), as on Windows.
BOOL GlobalUnlock(HGLOBAL block);
// The size asked for; 0 for an unknown handle.
size_t GlobalSize(HGLOBAL block);
// Null on success, the handle itself when it is unknown.
HGLOBAL GlobalFree(HGLOBAL block);

namespace lumiro::platform {

// Grows or shrinks a movable block, keeping its contents and its handle (GlobalReAlloc's job; used
// by streams that write past their end). False for a fixed or unknown block, or out of memory.
bool ResizeGlobalBlock(HGLOBAL block, size_t bytes);

}  // namespace lumiro::platform
