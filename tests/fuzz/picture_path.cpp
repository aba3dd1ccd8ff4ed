// One input through the picture decoders: by signature, as a bitmap resource, as an icon, and
// through OleLoadPicture with a render of whatever loads.
#include "picture_path.h"

#include <cstring>

#include "platform/gdi/gdi.h"
#include "platform/gdi/image_decode.h"

namespace picturefuzz {

// Each decoder gets the same bytes on its own, and every handle a decoder returns is released at
// once, so only the decoding itself is exercised and nothing builds up across inputs.
void RunPicturePath(const std::uint8_t* data, std::size_t size) {
    lumiro::platform::DecodedImage image;
    lumiro::platform::DecodeImage(data, size, &image);
    if (HBITMAP bitmap = lumiro::platform::CreateBitmapFromBytes(data, size)) DeleteObject(bitmap);
    if (HICON icon = lumiro::platform::CreateIconFromBytes(data, size, 32, 32)) DestroyIcon(icon);

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (block == nullptr) return;
    // Empty input skips the copy, so no lock result is used to write zero bytes.
    if (size > 0) std::memcpy(GlobalLock(block), data, size);
    GlobalUnlock(block);
    IStream* stream = nullptr;
    // With fDeleteOnRelease TRUE the stream owns the block and frees it in stream->Release below;
    // only when no stream is made must the block be freed here.
    if (CreateStreamOnHGlobal(block, TRUE, &stream) != S_OK) {
        GlobalFree(block);
        return;
    }
    IPicture* picture = nullptr;
    if (OleLoadPicture(stream, static_cast<LONG>(size), FALSE, IID_IPicture, reinterpret_cast<void**>(&picture)) ==
        S_OK) {
        HDC dc = CreateCompatibleDC(nullptr);
        HBITMAP target = CreateCompatibleBitmap(dc, 16, 16);
        HGDIOBJ old = SelectObject(dc, target);
        OLE_XSIZE_HIMETRIC w = 0;
        OLE_YSIZE_HIMETRIC h = 0;
        picture->get_Width(&w);
        picture->get_Height(&h);
        // HIMETRIC runs bottom-up, so the source starts at y = h with height -h, which draws the
        // picture upright into the 16x16 bitmap.
        picture->Render(dc, 0, 0, 16, 16, 0, h, w, -h, nullptr);
        SelectObject(dc, old);
        DeleteObject(target);
        DeleteDC(dc);
        picture->Release();
    }
    stream->Release();
}

}  // namespace picturefuzz
