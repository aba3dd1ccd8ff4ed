// BMP files and packed DIBs: every header field checked against the bytes given (hostile input).
#include <algorithm>
#include <bit>

#include "platform/gdi/bitmaps.h"
#include "platform/gdi/byte_reader.h"
#include "platform/gdi/dib.h"

namespace lumiro::platform::gdi {
namespace {

// Layout of the headers read here (all little-endian):
//   BITMAPFILEHEADER (14): "BM", file size (not trusted), 2 reserved words, offset of the pixels
//   BITMAPCOREHEADER (12): size, width u16, height u16, planes u16, bit count u16; RGB palette
//   BITMAPINFOHEADER (40): size, width i32, height i32 (negative: top row first), planes u16,
//     bit count u16, compression, image size, x/y resolution, colours used, colours important;
//     52/56/108/124-byte versions add the red, green, blue (and alpha) masks at offset 40.
//   BI_BITFIELDS with a 40-byte header: three masks follow the header. Palette: BGRX entries.

struct Channel {
    // A colour mask's position (its lowest set bit) and its width (its count of set bits).
    int shift = 0;
    int bits = 0;
};
// A zero mask gives 0 bits, which Expand turns into a channel value of 0.
Channel ChannelOf(std::uint32_t mask) {
    Channel c;
    if (mask == 0) return c;
    // For example, mask 0x03E0 gives shift 5 and 5 bits.
    c.shift = std::countr_zero(mask);
    c.bits = std::popcount(mask);
    return c;
}
std::uint32_t Expand(std::uint32_t value, const Channel& c) {
    if (c.bits == 0) return 0;
    // The guard keeps a 32-bit-wide mask from shifting 1u by 32.
    std::uint32_t v = (value >> c.shift) & ((c.bits >= 32) ? 0xFFFFFFFFu : ((1u << c.bits) - 1));
    // Channels wider than 8 bits keep only their top 8 bits.
    if (c.bits >= 8) return v >> (c.bits - 8);
    // Narrower channels are scaled to 0..255 with rounding. With 5 bits, 31 gives (31*255+15)/31 =
    // 255 and 16 gives (4080+15)/31 = 132.
    return (v * 255 + ((1u << c.bits) - 1) / 2) / ((1u << c.bits) - 1);
}

}  // namespace

// Reads the header at `dib` within `size` bytes and writes `info` only on success. For icons, the
// height covers both the image and its mask, and top-down rows are refused.
bool ParseDibHeader(const std::uint8_t* dib, std::size_t size, bool icon, DibInfo* info) {
    ByteReader r(dib, size);
    DibInfo d;
    if (!r.U32(&d.header_size)) return false;
    if (d.header_size != 12 && d.header_size != 40 && d.header_size != 52 && d.header_size != 56 &&
        d.header_size != 108 && d.header_size != 124)
        return false;
    // The whole declared header must lie within the given bytes.
    if (d.header_size > size) return false;
    std::int64_t height = 0;
    std::uint16_t planes = 0, bit_count = 0;
    std::uint32_t colors_used = 0;
    if (d.header_size == 12) {
        std::uint16_t w = 0, h = 0;
        // The 12-byte header has unsigned 16-bit sides and no compression, masks or colour count.
        if (!r.U16(&w) || !r.U16(&h) || !r.U16(&planes) || !r.U16(&bit_count)) return false;
        d.width = w;
        height = h;
    } else {
        std::int32_t w = 0, h = 0;
        std::uint32_t skip = 0;
        if (!r.I32(&w) || !r.I32(&h) || !r.U16(&planes) || !r.U16(&bit_count) || !r.U32(&d.compression)) return false;
        // The image size, both resolutions and the important-colours count are skipped; only
        // colours used is kept.
        if (!r.U32(&skip) || !r.U32(&skip) || !r.U32(&skip) || !r.U32(&colors_used) || !r.U32(&skip)) return false;
        d.width = w;
        height = h;
        // Headers of 52 bytes and up carry the red, green and blue masks at offset 40; headers of
        // 56 bytes and up add the alpha mask.
        if (d.header_size >= 52)
            for (int i = 0; i < (d.header_size >= 56 ? 4 : 3); ++i)
                if (!r.U32(&d.masks[i])) return false;
    }
    if (planes != 1) return false;
    // Height is 64-bit, so negating the most negative 32-bit value cannot overflow.
    if (height < 0) {
        if (icon) return false;
        d.top_down = true;
        height = -height;
    }
    // Halves the icon height: a 32 x 64 icon header gives a 32 x 32 image.
    if (icon) height /= 2;
    d.bit_count = bit_count;
    // Height is checked against MAX_BITMAP_SIDE before it is narrowed to int.
    if (d.width <= 0 || height <= 0 || height > MAX_BITMAP_SIDE) return false;
    d.height = static_cast<int>(height);
    if (!BitmapSizeAllowed(d.width, d.height)) return false;
    // Only uncompressed data is accepted. Bit fields are allowed only at 16 and 32 bpp.
    switch (bit_count) {
        case 1:
        case 4:
        case 8:
        case 24:
            if (d.compression != BI_RGB) return false;
            break;
        case 16:
        case 32:
            if (d.compression != BI_RGB && d.compression != BI_BITFIELDS) return false;
            break;
        default: return false;
    }
    // Skips to the end of the declared header, passing any fields the larger versions have that
    // are not read here.
    if (!r.Seek(d.header_size)) return false;
    // With a 40-byte header, the three BI_BITFIELDS masks follow the header itself.
    if (d.compression == BI_BITFIELDS && d.header_size == 40)
        for (int i = 0; i < 3; ++i)
            if (!r.U32(&d.masks[i])) return false;
    if (d.compression == BI_BITFIELDS && (d.masks[0] == 0 || d.masks[1] == 0 || d.masks[2] == 0)) return false;
    // For BI_RGB, any masks in the header are replaced by the standard layouts: 5 bits per channel
    // at 16 bpp, and 8 bits per channel at 32 bpp with the top byte unused.
    if (d.compression == BI_RGB) {
        d.masks[3] = 0;
        if (bit_count == 16) {
            d.masks[0] = 0x7C00;
            d.masks[1] = 0x03E0;
            d.masks[2] = 0x001F;
        } else if (bit_count == 32) {
            d.masks[0] = 0xFF0000;
            d.masks[1] = 0x00FF00;
            d.masks[2] = 0x0000FF;
        }
    }
    if (bit_count <= 8) {
        const std::uint32_t max_colors = 1u << bit_count;
        if (colors_used > max_colors) return false;
        // A colour count of 0 means the full 2^bits table: 16 entries at 4 bpp. The entries are
        // checked against the remaining bytes before any is read. Core headers use 3-byte entries;
        // the others use 4-byte entries.
        const std::uint32_t entries = colors_used != 0 ? colors_used : max_colors;
        const std::size_t entry_size = d.header_size == 12 ? 3 : 4;
        if (static_cast<std::size_t>(entries) * entry_size > r.Remaining()) return false;
        for (std::uint32_t i = 0; i < entries; ++i) {
            std::uint8_t b = 0, g = 0, red = 0, x = 0;
            if (!r.U8(&b) || !r.U8(&g) || !r.U8(&red)) return false;
            if (entry_size == 4 && !r.U8(&x)) return false;
            // Entries are stored in file order as 0x00RRGGBB, and the fourth byte is dropped.
            d.palette.push_back((static_cast<std::uint32_t>(red) << 16) | (static_cast<std::uint32_t>(g) << 8) | b);
        }
    } else if (colors_used != 0 && d.header_size != 12) {
        // Deeper bitmaps may carry an optional colour table, which the pixels follow.
        if (colors_used > r.Remaining() / 4) return false;
        if (!r.Skip(static_cast<std::size_t>(colors_used) * 4)) return false;
    }
    // The offset from the header's start to the end of the colour table, which is where a packed
    // DIB's pixels begin.
    d.colors_end = r.Position();
    // Rows are padded to 4 bytes: width 3 at 24 bpp needs (72+31)/32*4 = 12 bytes.
    d.row_bytes = ((static_cast<std::size_t>(d.width) * static_cast<std::size_t>(bit_count) + 31) / 32) * 4;
    *info = std::move(d);
    return true;
}

bool DecodeDibRows(const DibInfo& d, const std::uint8_t* bits, std::size_t available, DecodedImage* out) {
    // Dividing avoids overflow when checking that every row is present.
    if (bits == nullptr || d.row_bytes == 0 || available / d.row_bytes < static_cast<std::size_t>(d.height))
        return false;
    DecodedImage image;
    image.width = d.width;
    image.height = d.height;
    // Every pixel below is written as opaque, so the fill only sets the image size.
    image.argb.assign(static_cast<std::size_t>(d.width) * static_cast<std::size_t>(d.height), 0xFF000000u);
    const Channel red = ChannelOf(d.masks[0]), green = ChannelOf(d.masks[1]), blue = ChannelOf(d.masks[2]);
    for (int row = 0; row < d.height; ++row) {
        const std::uint8_t* src = bits + static_cast<std::size_t>(row) * d.row_bytes;
        // Bottom-up data stores its last image row first.
        const int y = d.top_down ? row : d.height - 1 - row;
        std::uint32_t* dst = &image.argb[static_cast<std::size_t>(y) * static_cast<std::size_t>(d.width)];
        for (int x = 0; x < d.width; ++x) {
            std::uint32_t rgb = 0;
            const auto ux = static_cast<std::size_t>(x);
            if (d.bit_count <= 8) {
                // Pixels within a byte are taken from the high bits first. At 4 bpp, x = 1 uses
                // shift 8-4*2 = 0, which is the low nibble.
                const int per_byte = 8 / d.bit_count;
                const std::uint8_t byte = src[ux / static_cast<std::size_t>(per_byte)];
                const int shift = 8 - d.bit_count * (x % per_byte + 1);
                const std::uint32_t index = (byte >> shift) & ((1u << d.bit_count) - 1);
                // A palette shorter than 2^bits makes out-of-range indices black.
                rgb = index < d.palette.size() ? d.palette[index] : 0;  // out of the palette: black
            } else if (d.bit_count == 24) {
                const std::uint8_t* p = src + ux * 3;
                // 24-bit pixels are stored as blue, green, red.
                rgb = (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
            } else {
                std::uint32_t v = 0;
                // Both depths are read little-endian and then split by the three colour masks. Any
                // alpha mask is not used, so these pixels come out opaque.
                if (d.bit_count == 16)
                    v = static_cast<std::uint32_t>(src[ux * 2] | (src[ux * 2 + 1] << 8));
                else
                    v = static_cast<std::uint32_t>(src[ux * 4]) | (static_cast<std::uint32_t>(src[ux * 4 + 1]) << 8) |
                        (static_cast<std::uint32_t>(src[ux * 4 + 2]) << 16) |
                        (static_cast<std::uint32_t>(src[ux * 4 + 3]) << 24);
                rgb = (Expand(v, red) << 16) | (Expand(v, green) << 8) | Expand(v, blue);
            }
            dst[x] = 0xFF000000u | rgb;
        }
    }
    *out = std::move(image);
    return true;
}

}  // namespace lumiro::platform::gdi

namespace lumiro::platform {

bool DecodeBmp(const std::uint8_t* data, std::size_t size, bool packed_dib, DecodedImage* out) {
    using namespace gdi;
    if (data == nullptr || out == nullptr) return false;
    std::size_t dib_start = 0;
    std::uint32_t bits_offset = 0;
    // A BMP file starts with "BM"; its size and reserved words are read but not checked, and the
    // pixels' offset is kept.
    if (!packed_dib) {
        ByteReader r(data, size);
        std::uint8_t b = 0, m = 0;
        std::uint32_t ignored = 0;
        if (!r.U8(&b) || !r.U8(&m) || b != 'B' || m != 'M') return false;
        if (!r.U32(&ignored) || !r.U32(&ignored) || !r.U32(&bits_offset)) return false;
        dib_start = 14;
    }
    DibInfo info;
    // A file that got this far is at least 14 bytes long, so size - dib_start cannot wrap.
    if (!ParseDibHeader(data + dib_start, size - dib_start, false, &info)) return false;
    // A packed DIB's pixels follow its colour table; a file's pixels are at the offset from the
    // file header.
    std::size_t bits = packed_dib ? info.colors_end : bits_offset;
    // The pixel offset counts from the start of the file, so it must lie past dib_start plus the
    // headers and colour table.
    if (!packed_dib && bits < dib_start + info.colors_end) return false;  // pixels inside the headers
    // An offset equal to size passes here, but it leaves no bytes, so DecodeDibRows fails.
    if (bits > size) return false;
    return DecodeDibRows(info, data + bits, size - bits, out);
}

}  // namespace lumiro::platform
