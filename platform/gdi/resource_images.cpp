// Bitmaps and icons from the resource table or from files.
#include "platform/gdi/resource_images.h"

#include <cstdio>
#include <string>
#include <vector>

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/byte_reader.h"
#include "platform/gdi/dib.h"
#include "platform/gdi/icons.h"
#include "platform/gdi/image_decode.h"
#include "platform/os/files.h"
#include "res/resource_table.h"

namespace lumiro::platform {
namespace {

using gdi::ByteReader;
using gdi::IconEntry;

// Files larger than this are not read as pictures.
constexpr long MAX_IMAGE_FILE = 64L * 1024 * 1024;

// Finds, loads and locks the resource, giving a pointer to its bytes and their size; false when it
// is not found or the lock yields null.
bool ResourceBytes(HINSTANCE instance, LPCWSTR name, LPCWSTR type, const std::uint8_t** data, std::size_t* size) {
    HRSRC found = FindResourceW(instance, name, type);
    if (found == nullptr) return false;
    HGLOBAL loaded = LoadResource(instance, found);
    *data = static_cast<const std::uint8_t*>(LockResource(loaded));
    *size = SizeofResource(instance, found);
    return *data != nullptr;
}

// Reads a whole file into bytes, taking its length by seeking to the end.
bool FileBytes(LPCWSTR path, std::vector<std::uint8_t>* bytes) {
    FILE* file = _wfopen(path, L"rb");
    if (file == nullptr) return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    long length = ok ? std::ftell(file) : -1;
    // A length that cannot be told, or above MAX_IMAGE_FILE, is refused before any buffer is
    // allocated.
    ok = ok && length >= 0 && length <= MAX_IMAGE_FILE && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok) {
        bytes->resize(static_cast<std::size_t>(length));
        // A short read fails the load; the file is closed on every path after it opens.
        ok = std::fread(bytes->data(), 1, bytes->size(), file) == bytes->size();
    }
    std::fclose(file);
    return ok;
}

// Scales an icon image to the size asked for (nearest pixel), as LoadImageW does.
DecodedImage Scaled(const DecodedImage& image, int cx, int cy) {
    // A non-positive size or the image's own size returns a copy unchanged, which is how cx or cy
    // 0 keep the image's own size.
    if (cx <= 0 || cy <= 0 || (cx == image.width && cy == image.height)) return image;
    DecodedImage out;
    out.width = cx;
    out.height = cy;
    out.has_transparency = image.has_transparency;
    out.argb.resize(static_cast<std::size_t>(cx) * static_cast<std::size_t>(cy));
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            // Centre sampling as in SourceIndex; e.g. width 48 scaled to 32 reads x 0 for x 0 and
            // x 47 for x 31.
            int sx = static_cast<int>((2LL * x + 1) * image.width / (2LL * cx));
            int sy = static_cast<int>((2LL * y + 1) * image.height / (2LL * cy));
            out.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(cx) + static_cast<std::size_t>(x)] =
                image.argb[static_cast<std::size_t>(sy) * static_cast<std::size_t>(image.width) +
                           static_cast<std::size_t>(sx)];
        }
    return out;
}

HICON IconFromImage(const DecodedImage& image, int cx, int cy) {
    // Zero or negative sizes are checked as 1, since Scaled then keeps the image's own size.
    if (!BitmapSizeAllowed(cx > 0 ? cx : 1, cy > 0 ? cy : 1)) return nullptr;
    DecodedImage sized = Scaled(image, cx, cy);
    return CreateIconFromPixels(sized.width, sized.height, sized.argb);
}

// An icon group resource: reserved 0, type 1, count; per image 14 bytes: width, height, colour
// count, reserved, planes, bit count, byte count (u32), RT_ICON id (u16).
HICON IconFromGroup(HINSTANCE instance, LPCWSTR name, int cx, int cy) {
    const std::uint8_t* group = nullptr;
    std::size_t size = 0;
    // The group resource lists the images; the chosen one is loaded below as a separate RT_ICON
    // resource.
    if (!ResourceBytes(instance, name, RT_GROUP_ICON, &group, &size)) return nullptr;
    ByteReader r(group, size);
    std::uint16_t reserved = 1, type = 0, count = 0;
    // The header must read reserved 0, type 1 and at least one entry.
    if (!r.U16(&reserved) || !r.U16(&type) || !r.U16(&count) || reserved != 0 || type != 1 || count == 0)
        return nullptr;
    std::vector<IconEntry> entries;
    std::vector<std::uint16_t> ids;
    for (int i = 0; i < count; ++i) {
        std::uint8_t w = 0, h = 0, colors = 0, res = 0;
        std::uint16_t planes = 0, bits = 0, id = 0;
        std::uint32_t bytes = 0;
        // A truncated entry table refuses the whole group.
        if (!r.U8(&w) || !r.U8(&h) || !r.U8(&colors) || !r.U8(&res) || !r.U16(&planes) || !r.U16(&bits) ||
            !r.U32(&bytes) || !r.U16(&id))
            return nullptr;
        // A stored width or height of 0 means 256. entries and ids are filled in step, so the
        // index ChooseIconEntry returns also selects the resource id.
        entries.push_back(IconEntry{w == 0 ? 256 : w, h == 0 ? 256 : h, bits});
        ids.push_back(id);
    }
    // A negative choice means no entry was picked and the call fails.
    int chosen = gdi::ChooseIconEntry(entries, cx, cy);
    const std::uint8_t* data = nullptr;
    if (chosen < 0 || !ResourceBytes(instance, MAKEINTRESOURCEW(ids[static_cast<std::size_t>(chosen)]), RT_ICON,
                                     &data, &size))
        return nullptr;
    DecodedImage image;
    if (!gdi::DecodeIconImage(data, size, &image)) return nullptr;
    return IconFromImage(image, cx, cy);
}

// The system icons: a plain framed window picture, the same for every IDI_ value.
HICON SystemIcon() {
    // Draws a two-pixel transparent margin, a one-pixel frame, a title band on rows 3 to 7 and a
    // white interior.
    const int n = SYSTEM_ICON_SIZE;
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(n) * n, 0);
    for (int y = 2; y < n - 2; ++y)
        for (int x = 2; x < n - 2; ++x) {
            bool frame = x == 2 || y == 2 || x == n - 3 || y == n - 3;
            bool title = y < 8;
            argb[static_cast<std::size_t>(y) * n + static_cast<std::size_t>(x)] =
                frame ? 0xFF404040u : (title ? 0xFF3C78D8u : 0xFFFFFFFFu);
        }
    return CreateIconFromPixels(n, n, argb);
}

}  // namespace

HBITMAP CreateBitmapFromBytes(const std::uint8_t* data, std::size_t size) {
    DecodedImage image;
    // A leading "BM" marks a BMP with its file header; anything else is passed to DecodeBmp as a
    // packed DIB.
    bool file = size >= 2 && data != nullptr && data[0] == 'B' && data[1] == 'M';
    if (!DecodeBmp(data, size, !file, &image)) return nullptr;
    // Alpha is dropped because bitmaps hold colour only.
    for (auto& p : image.argb) p &= 0xFFFFFF;
    return CreateBitmapFromPixels(image.width, image.height, image.argb);
}

HICON CreateIconFromBytes(const std::uint8_t* data, std::size_t size, int cx, int cy) {
    DecodedImage image;
    // An ICO container is decoded with the asked size so the best entry can be picked; any other
    // data is decoded as one icon image.
    if (DetectImageFormat(data, size) == ImageFormat::Ico) {
        if (!DecodeIco(data, size, cx, cy, &image)) return nullptr;
    } else if (!gdi::DecodeIconImage(data, size, &image)) {
        return nullptr;
    }
    return IconFromImage(image, cx, cy);
}

}  // namespace lumiro::platform

using namespace lumiro::platform;

HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // A null name fails before the resource lookup.
    if (name == nullptr || !ResourceBytes(instance, name, RT_BITMAP, &data, &size)) return nullptr;
    return CreateBitmapFromBytes(data, size);
}

HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
    if (name == nullptr) return nullptr;
    // With no instance, integer ids 32512 to 32518 (the IDI_ values in resource_images.h and two
    // more) give the generated icon.
    if (instance == nullptr && IS_INTRESOURCE(name)) {
        auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
        if (id >= 32512 && id <= 32518) return SystemIcon();
    }
    // Any other name loads an icon group at the system size.
    return IconFromGroup(instance, name, SYSTEM_ICON_SIZE, SYSTEM_ICON_SIZE);
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
    // Negative sizes are refused.
    if (name == nullptr || cx < 0 || cy < 0) return nullptr;
    // LR_DEFAULTSIZE replaces only sizes given as 0.
    if ((flags & LR_DEFAULTSIZE) != 0) {
        if (cx == 0) cx = SYSTEM_ICON_SIZE;
        if (cy == 0) cy = SYSTEM_ICON_SIZE;
    }
    // With LR_LOADFROMFILE the name is a path; IMAGE_CURSOR loads the same way as IMAGE_ICON.
    if ((flags & LR_LOADFROMFILE) != 0) {
        std::vector<std::uint8_t> bytes;
        if (!FileBytes(name, &bytes)) return nullptr;
        if (type == IMAGE_BITMAP) return CreateBitmapFromBytes(bytes.data(), bytes.size());
        if (type == IMAGE_ICON || type == IMAGE_CURSOR) return CreateIconFromBytes(bytes.data(), bytes.size(), cx, cy);
        return nullptr;
    }
    // Resource bitmaps go through LoadBitmapW, so cx and cy are not applied to them.
    if (type == IMAGE_BITMAP) return LoadBitmapW(instance, name);
    if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
        // The generated system icon is returned at its own size here; cx and cy are not applied to
        // it.
        if (instance == nullptr && IS_INTRESOURCE(name)) {
            auto id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
            if (id >= 32512 && id <= 32518) return SystemIcon();
        }
        return IconFromGroup(instance, name, cx, cy);
    }
    return nullptr;
}
