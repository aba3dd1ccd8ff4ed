// ICO files and icon images: the directory, the choice of image, DIB images with their AND mask.
#include <cstring>

#include "platform/gdi/byte_reader.h"
#include "platform/gdi/dib.h"

namespace lumiro::platform::gdi {

// An icon image's DIB: the info header (its height counts both halves), the palette, the XOR
// colour rows, then the AND mask, one bit a pixel (1 = transparent), rows padded to 32 bits.
// A 32-bit image whose alpha is not all zero takes its transparency from the alpha instead.
bool DecodeIconImage(const std::uint8_t* data, std::size_t size, DecodedImage* out) {
    static const std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (data == nullptr || out == nullptr) return false;
    if (size >= 8 && std::memcmp(data, PNG_SIGNATURE, 8) == 0) return DecodePng(data, size, out);
    DibInfo info;
    if (!ParseDibHeader(data, size, true, &info)) return false;
    const std::size_t xor_bytes = info.row_bytes * static_cast<std::size_t>(info.height);
    const std::size_t available = size - info.colors_end;
    DecodedImage image;
    if (!DecodeDibRows(info, data + info.colors_end, available, &image)) return false;

    bool alpha_present = false;
    if (info.bit_count == 32) {
        const std::uint8_t* rows = data + info.colors_end;
        for (int row = 0; row < info.height && !alpha_present; ++row)
            for (int x = 0; x < info.width; ++x)
                if (rows[static_cast<std::size_t>(row) * info.row_bytes + static_cast<std::size_t>(x) * 4 + 3] != 0) {
                    alpha_present = true;
                    break;
                }
    }
    if (alpha_present) {
        const std::uint8_t* rows = data + info.colors_end;
        for (int row = 0; row < info.height; ++row) {
            const int y = info.height - 1 - row;
            for (int x = 0; x < info.width; ++x) {
                std::uint32_t a = rows[static_cast<std::size_t>(row) * info.row_bytes + static_cast<std::size_t>(x) * 4 + 3];
                std::uint32_t& p = image.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(info.width) +
                                              static_cast<std::size_t>(x)];
                p = (p & 0xFFFFFF) | (a << 24);
            }
        }
    } else {
        const std::size_t mask_row = ((static_cast<std::size_t>(info.width) + 31) / 32) * 4;
        if ((available - xor_bytes) / mask_row < static_cast<std::size_t>(info.height)) return false;
        const std::uint8_t* mask = data + info.colors_end + xor_bytes;
        for (int row = 0; row < info.height; ++row) {
            const int y = info.height - 1 - row;
            for (int x = 0; x < info.width; ++x) {
                const std::uint8_t byte = mask[static_cast<std::size_t>(row) * mask_row + static_cast<std::size_t>(x / 8)];
                if ((byte & (0x80 >> (x % 8))) != 0)
                    image.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(info.width) +
                               static_cast<std::size_t>(x)] &= 0x00FFFFFFu;
            }
        }
    }
    image.has_transparency = false;
    for (std::uint32_t p : image.argb)
        if ((p >> 24) != 0xFF) {
            image.has_transparency = true;
            break;
        }
    *out = std::move(image);
    return true;
}

int ChooseIconEntry(const std::vector<IconEntry>& entries, int want_cx, int want_cy) {
    if (entries.empty()) return -1;
    if (want_cx <= 0 && want_cy <= 0) return 0;
    if (want_cx <= 0) want_cx = want_cy;
    if (want_cy <= 0) want_cy = want_cx;
    int exact = -1, larger = -1, largest = 0;
    for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
        const IconEntry& e = entries[static_cast<std::size_t>(i)];
        if (e.width == want_cx && e.height == want_cy) {
            if (exact < 0 || e.bit_count > entries[static_cast<std::size_t>(exact)].bit_count) exact = i;
        } else if (e.width >= want_cx && e.height >= want_cy) {
            if (larger < 0 || e.width < entries[static_cast<std::size_t>(larger)].width) larger = i;
        }
        if (e.width * e.height > entries[static_cast<std::size_t>(largest)].width *
                                     entries[static_cast<std::size_t>(largest)].height)
            largest = i;
    }
    if (exact >= 0) return exact;
    if (larger >= 0) return larger;
    return largest;
}

}  // namespace lumiro::platform::gdi

namespace lumiro::platform {

// ICO layout: reserved 0, type (1 icon, 2 cursor), count; then per image 16 bytes: width, height
// (0 = 256), colour count, reserved, planes (or hot spot x), bit count (or hot spot y), byte count,
// offset from the start of the file.
bool DecodeIco(const std::uint8_t* data, std::size_t size, int want_cx, int want_cy, DecodedImage* out) {
    using namespace gdi;
    ByteReader r(data, size);
    std::uint16_t reserved = 1, type = 0, count = 0;
    if (!r.U16(&reserved) || !r.U16(&type) || !r.U16(&count)) return false;
    if (reserved != 0 || (type != 1 && type != 2) || count == 0) return false;
    std::vector<IconEntry> entries;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> places;  // offset, size
    for (int i = 0; i < count; ++i) {
        std::uint8_t w = 0, h = 0, colors = 0, res = 0;
        std::uint16_t planes = 0, bits = 0;
        std::uint32_t bytes = 0, offset = 0;
        if (!r.U8(&w) || !r.U8(&h) || !r.U8(&colors) || !r.U8(&res) || !r.U16(&planes) || !r.U16(&bits) ||
            !r.U32(&bytes) || !r.U32(&offset))
            return false;
        if (offset > size || bytes > size - offset) return false;
        entries.push_back(IconEntry{w == 0 ? 256 : w, h == 0 ? 256 : h, bits});
        places.emplace_back(offset, bytes);
    }
    int chosen = ChooseIconEntry(entries, want_cx, want_cy);
    if (chosen < 0) return false;
    const auto& place = places[static_cast<std::size_t>(chosen)];
    return DecodeIconImage(data + place.first, place.second, out);
}

}  // namespace lumiro::platform
