// The OLE picture loader: streams over global memory, OleLoadPicture, and the IPicture object that
// measures itself in HIMETRIC and renders into a DC.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi_types.h"
#include "platform/core/com.h"
#include "platform/gdi/global_memory.h"


struct LARGE_INTEGER {
    std::int64_t QuadPart;
};
struct ULARGE_INTEGER {
    std::uint64_t QuadPart;
};
inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

struct IStream : IUnknown {
    // Reads up to `bytes`; *read (may be null) gets the count. S_OK also at the end (0 read).
    virtual HRESULT Read(void* buffer, ULONG bytes, ULONG* read) = 0;
    // Writes, growing the stream (and its global block) as needed.
    virtual HRESULT Write(const void* buffer, ULONG bytes, ULONG* written) = 0;
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* new_position) = 0;
};
using LPSTREAM = IStream*;

// A stream over the block's bytes (its whole GlobalSize), position 0. With delete_on_release the
// stream frees the block when it is released; otherwise the caller keeps it. A null block makes a
// new empty movable one. E_INVALIDARG for an unknown block or a null `out`.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL delete_on_release, LPSTREAM* out);

using OLE_XPOS_HIMETRIC = LONG;
using OLE_YPOS_HIMETRIC = LONG;
using OLE_XSIZE_HIMETRIC = LONG;
using OLE_YSIZE_HIMETRIC = LONG;
using OLE_HANDLE = UINT;
inline constexpr short PICTYPE_BITMAP = 1;

struct IPicture : IUnknown {
    virtual HRESULT get_Handle(OLE_HANDLE* handle) = 0;  // E_NOTIMPL: no HBITMAP is kept
    virtual HRESULT get_Type(short* type) = 0;           // PICTYPE_BITMAP
    // Size in HIMETRIC (0.01 mm), from the pixel size at 96 pixels per inch: MulDiv(px, 2540, 96).
    virtual HRESULT get_Width(OLE_XSIZE_HIMETRIC* width) = 0;
    virtual HRESULT get_Height(OLE_YSIZE_HIMETRIC* height) = 0;
    // Draws the source rectangle (HIMETRIC, y measured upwards from the bottom, so the whole
    // picture is x 0, y height, cx width, cy -height) scaled to the destination rectangle (pixels).
    // Transparent pixels (a GIF's transparent index) leave the destination as it was.
    virtual HRESULT Render(HDC hdc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC src_x,
                           OLE_YPOS_HIMETRIC src_y, OLE_XSIZE_HIMETRIC src_cx, OLE_YSIZE_HIMETRIC src_cy,
                           LPCRECT bounds) = 0;
};
using LPPICTURE = IPicture*;

// Reads `size` bytes from the stream (0: to its end) and decodes a GIF (its first image), BMP or
// JPEG picture. *out gets the interface `iid` (IID_IPicture or IID_IUnknown). CTL_E_INVALIDPICTURE
// for data that are not a picture or are damaged; E_NOINTERFACE for another interface.
HRESULT OleLoadPicture(LPSTREAM stream, LONG size, BOOL run_mode, REFIID iid, LPVOID* out);
