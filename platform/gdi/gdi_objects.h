// Operations common to every drawing object: deletion, type and description.
#pragma once

#include "platform/gdi/gdi_types.h"

// Deletes a bitmap, brush, pen or font. An object still selected into a DC keeps working there
// until it is displaced; its handle is unknown at once. Stock objects are never deleted (TRUE).
BOOL DeleteObject(HGDIOBJ object);
// OBJ_* for a known handle, 0 otherwise.
DWORD GetObjectType(HGDIOBJ object);
// BITMAP for a bitmap, LOGFONTW for a font (as many bytes as `size` allows, or the size needed
// when `out` is null); 0 for an unknown handle.
int GetObjectW(HGDIOBJ object, int size, LPVOID out);
