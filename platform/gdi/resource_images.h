// Bitmaps and icons from the program's resources or from files: LoadBitmapW, LoadImageW, LoadIconW.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/gdi/gdi_types.h"

// System icons for LoadIconW(nullptr, ...): a plain generated picture.
#define IDI_APPLICATION MAKEINTRESOURCEW(32512)
#define IDI_ERROR MAKEINTRESOURCEW(32513)
#define IDI_QUESTION MAKEINTRESOURCEW(32514)
#define IDI_WARNING MAKEINTRESOURCEW(32515)
#define IDI_INFORMATION MAKEINTRESOURCEW(32516)

// A bitmap resource (type RT_BITMAP): a BMP file or a packed DIB. Null when missing or damaged.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);
// An icon resource (type RT_GROUP_ICON, an ICO file) at the system size 32 x 32.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
// IMAGE_BITMAP or IMAGE_ICON; with LR_LOADFROMFILE `name` is a file path (drive paths mapped as
// every file call maps them). For icons cx/cy 0 mean the image's own size, or 32 x 32 with
// LR_DEFAULTSIZE. Bitmaps keep their own size. Null on any failure.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);

namespace lumiro::platform {

// The same from bytes already in memory (a resource's data, a file's contents).
HBITMAP CreateBitmapFromBytes(const std::uint8_t* data, std::size_t size);
HICON CreateIconFromBytes(const std::uint8_t* data, std::size_t size, int cx, int cy);

}  // namespace lumiro::platform
