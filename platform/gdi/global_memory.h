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
// Null on success, the handle itself when it is unknown. A block still locked is dead at once for
// every call, but its memory lives until its last GlobalUnlock.
HGLOBAL GlobalFree(HGLOBAL block);

namespace lumiro::platform {

// Grows or shrinks a movable block, keeping its contents and its handle (GlobalReAlloc's job; used
// by streams that write past their end). False for a fixed or unknown block, a block that someone
// has locked (its pointer must stay valid), or out of memory.
bool ResizeGlobalBlock(HGLOBAL block, size_t bytes);

// GlobalLock and GlobalSize in one step, so that no other thread can resize the block in between;
// a block smaller than at_least is first grown to it (only a movable block nobody has locked).
// *size receives the size; null like GlobalLock, or when the block cannot be grown.
LPVOID LockGlobalBlock(HGLOBAL block, size_t at_least, size_t* size);

}  // namespace lumiro::platform
