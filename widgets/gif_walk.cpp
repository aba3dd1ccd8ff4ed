// The GIF block walk: one checked reader, one small function per block kind, and the two frame steps.
#include "widgets/gif_walk.h"

#include <cstring>
#include <optional>

namespace {

constexpr std::uint8_t GIF_EXTENSION_INTRODUCER = 0x21;
constexpr std::uint8_t GIF_IMAGE_SEPARATOR = 0x2C;
constexpr std::uint8_t GIF_LABEL_GRAPHIC_CONTROL = 0xF9;
constexpr std::uint8_t GIF_LABEL_APPLICATION = 0xFF;
constexpr std::uint8_t GIF_LABEL_COMMENT = 0xFE;
constexpr std::uint8_t GIF_LABEL_PLAIN_TEXT = 0x01;

constexpr std::size_t HEADER_OFF_WIDTH = 6;
constexpr std::size_t HEADER_OFF_HEIGHT = 8;
constexpr std::size_t HEADER_OFF_PACKED = 10;
constexpr std::uint8_t COLOUR_TABLE_PRESENT = 0x80;
constexpr std::uint8_t COLOUR_TABLE_SIZE_BITS = 0x07;
constexpr std::size_t COLOUR_ENTRY_BYTES = 3;

constexpr std::size_t GRAPHIC_CONTROL_LENGTH = 8;
constexpr std::size_t GRAPHIC_CONTROL_OFF_PACKED = 3;
constexpr std::size_t GRAPHIC_CONTROL_OFF_DELAY = 4;
constexpr int DISPOSAL_SHIFT = 2;
constexpr int DISPOSAL_MASK = 0x07;

// Fixed bytes before each extension's sub-block chain.
constexpr std::size_t APPLICATION_HEAD = 14;
constexpr std::size_t COMMENT_HEAD = 2;
constexpr std::size_t PLAIN_TEXT_HEAD = 15;

constexpr std::size_t IMAGE_DESCRIPTOR_LENGTH = 10;
constexpr std::size_t IMAGE_OFF_LEFT = 1;
constexpr std::size_t IMAGE_OFF_TOP = 3;
constexpr std::size_t IMAGE_OFF_WIDTH = 5;
constexpr std::size_t IMAGE_OFF_HEIGHT = 7;
constexpr std::size_t IMAGE_OFF_PACKED = 9;
constexpr std::size_t IMAGE_CODE_SIZE_LENGTH = 1;

// The one way the walk reads the data: every read names an offset and yields nothing when the
// bytes are not all there.
class GifReader {
public:
    GifReader(const std::uint8_t* data, std::size_t size) : m_pData(data), m_nSize(data != nullptr ? size : 0) {}
    explicit GifReader(const GifWalk& walk) : GifReader(walk.data, walk.size) {}

    std::optional<std::uint8_t> U8(std::size_t offset) const {
        if (!Has(offset, 1)) return std::nullopt;
        return m_pData[offset];
    }
    std::optional<std::uint16_t> LeU16(std::size_t offset) const {
        if (!Has(offset, 2)) return std::nullopt;
        return static_cast<std::uint16_t>(m_pData[offset] | (m_pData[offset + 1] << 8));
    }

private:
    bool Has(std::size_t offset, std::size_t count) const { return offset <= m_nSize && count <= m_nSize - offset; }

    const std::uint8_t* m_pData;
    std::size_t m_nSize;
};

enum class BlockKind { GraphicControl, Application, Comment, PlainText, Image, Trailer, Unknown };

BlockKind KindAt(const GifReader& in, std::size_t position) {
    const auto first = in.U8(position);
    if (!first) return BlockKind::Unknown;
    if (*first == GIF_IMAGE_SEPARATOR) return BlockKind::Image;
    if (*first == GIF_TRAILER) return BlockKind::Trailer;
    if (*first != GIF_EXTENSION_INTRODUCER) return BlockKind::Unknown;
    const auto label = in.U8(position + 1);
    if (!label) return BlockKind::Unknown;
    switch (*label) {
        case GIF_LABEL_GRAPHIC_CONTROL: return BlockKind::GraphicControl;
        case GIF_LABEL_APPLICATION: return BlockKind::Application;
        case GIF_LABEL_COMMENT: return BlockKind::Comment;
        case GIF_LABEL_PLAIN_TEXT: return BlockKind::PlainText;
        default: return BlockKind::Unknown;
    }
}

bool IsGraphicBlock(BlockKind kind) { return kind == BlockKind::Image || kind == BlockKind::PlainText; }

std::size_t ColourTableSize(std::uint8_t packed) {
    if ((packed & COLOUR_TABLE_PRESENT) == 0) return 0;
    return COLOUR_ENTRY_BYTES << ((packed & COLOUR_TABLE_SIZE_BITS) + 1);
}

// The length of the sub-block chain at `start`, its terminating size byte included; 0 when the
// chain runs past the end of the data. Each round moves on by at least one byte.
std::size_t ChainLength(const GifReader& in, std::size_t start) {
    std::size_t position = start;
    while (true) {
        const auto size = in.U8(position);
        if (!size) return 0;
        ++position;
        if (*size == 0) return position - start;
        position += *size;
    }
}

// A block of `head` fixed bytes followed by a sub-block chain; 0 when the chain cannot be measured.
std::size_t HeadAndChainLength(const GifReader& in, std::size_t position, std::size_t head) {
    const std::size_t chain = ChainLength(in, position + head);
    return chain == 0 ? 0 : head + chain;
}

std::size_t ImageLength(const GifReader& in, std::size_t position) {
    const auto packed = in.U8(position + IMAGE_OFF_PACKED);
    if (!packed) return 0;
    return HeadAndChainLength(in, position, IMAGE_DESCRIPTOR_LENGTH + ColourTableSize(*packed) + IMAGE_CODE_SIZE_LENGTH);
}

// The length of the block at `position`; 0 when it cannot be measured within the data.
std::size_t BlockLength(const GifReader& in, BlockKind kind, std::size_t position) {
    switch (kind) {
        case BlockKind::GraphicControl: return GRAPHIC_CONTROL_LENGTH;
        case BlockKind::Application: return HeadAndChainLength(in, position, APPLICATION_HEAD);
        case BlockKind::Comment: return HeadAndChainLength(in, position, COMMENT_HEAD);
        case BlockKind::PlainText: return HeadAndChainLength(in, position, PLAIN_TEXT_HEAD);
        case BlockKind::Image: return ImageLength(in, position);
        case BlockKind::Trailer: return 1;
        case BlockKind::Unknown: return 0;
    }
    return 0;
}

// Moves past the block at the position; false (position unchanged) when its length is not
// positive or the block would end beyond the data.
bool SkipBlock(GifWalk& walk, BlockKind kind) {
    if (walk.position > walk.size) return false;
    const std::size_t length = BlockLength(GifReader(walk), kind, walk.position);
    if (length == 0 || length > walk.size - walk.position) return false;
    walk.position += static_cast<std::uint32_t>(length);
    return true;
}

// Skips the application and comment extensions that may stand before a frame; *next gets the kind
// of the block after them.
bool SkipLeadingExtensions(GifWalk& walk, BlockKind* next) {
    while (true) {
        const BlockKind kind = KindAt(GifReader(walk), walk.position);
        if (kind != BlockKind::Application && kind != BlockKind::Comment) {
            *next = kind;
            return true;
        }
        if (!SkipBlock(walk, kind)) return false;
    }
}

// After a graphic control extension: skips application, comment and further graphic control
// extensions up to the frame's image or plain text extension, whose kind *graphic gets.
bool SkipToGraphicBlock(GifWalk& walk, BlockKind* graphic) {
    while (true) {
        const BlockKind kind = KindAt(GifReader(walk), walk.position);
        if (IsGraphicBlock(kind)) {
            *graphic = kind;
            return true;
        }
        if (kind != BlockKind::Application && kind != BlockKind::Comment && kind != BlockKind::GraphicControl)
            return false;
        if (!SkipBlock(walk, kind)) return false;
    }
}

// Reads a graphic control extension that SkipBlock has already found whole in the data.
void ReadGraphicControl(const GifReader& in, std::size_t position, GifFrameSpan* frame) {
    frame->delay = in.LeU16(position + GRAPHIC_CONTROL_OFF_DELAY).value_or(0);
    frame->disposal = (in.U8(position + GRAPHIC_CONTROL_OFF_PACKED).value_or(0) >> DISPOSAL_SHIFT) & DISPOSAL_MASK;
}

void ReadImageDescriptor(const GifReader& in, std::size_t position, GifFrameSpan* frame) {
    frame->left = in.LeU16(position + IMAGE_OFF_LEFT).value_or(0);
    frame->top = in.LeU16(position + IMAGE_OFF_TOP).value_or(0);
    frame->width = in.LeU16(position + IMAGE_OFF_WIDTH).value_or(0);
    frame->height = in.LeU16(position + IMAGE_OFF_HEIGHT).value_or(0);
}

}  // namespace

bool HasGifSignature(std::span<const std::uint8_t> data) {
    return data.data() != nullptr && data.size() >= 3 && std::memcmp(data.data(), "GIF", 3) == 0;
}

bool BeginGifWalk(std::span<const std::uint8_t> data, GifWalk* walk, GifHeader* header) {
    if (!HasGifSignature(data) || data.size() < GIF_HEADER_SIZE || data.size() > GIF_MAX_DATA_BYTES) return false;
    const GifReader in(data.data(), data.size());
    const int width = in.LeU16(HEADER_OFF_WIDTH).value_or(0);
    const int height = in.LeU16(HEADER_OFF_HEIGHT).value_or(0);
    const std::size_t table = ColourTableSize(in.U8(HEADER_OFF_PACKED).value_or(0));
    if (width == 0 || height == 0) return false;           // nothing to show
    if (table > data.size() - GIF_HEADER_SIZE) return false;  // a colour table beyond the data
    walk->data = data.data();
    walk->size = static_cast<std::uint32_t>(data.size());
    walk->table_size = static_cast<std::uint32_t>(table);
    RewindGifWalk(*walk);
    header->width = width;
    header->height = height;
    header->table_size = walk->table_size;
    return true;
}

void RewindGifWalk(GifWalk& walk) { walk.position = GIF_HEADER_SIZE + walk.table_size; }

bool SkipOneFrame(GifWalk& walk) {
    BlockKind kind = BlockKind::Unknown;
    if (!SkipLeadingExtensions(walk, &kind)) return false;
    if (kind == BlockKind::GraphicControl) {
        if (!SkipBlock(walk, kind) || !SkipToGraphicBlock(walk, &kind)) return false;
    } else if (!IsGraphicBlock(kind)) {
        return false;  // an unknown block or the trailer
    }
    return SkipBlock(walk, kind);
}

bool BuildNextFrame(GifWalk& walk, GifFrameSpan* frame) {
    GifFrameSpan next = *frame;  // a plain text extension keeps the position and size of the frame before
    next.disposal = 0;
    next.delay = GIF_NO_DELAY;
    BlockKind kind = BlockKind::Unknown;
    if (!SkipLeadingExtensions(walk, &kind)) return false;
    next.start = walk.position;
    if (kind == BlockKind::GraphicControl) {
        const std::uint32_t control = walk.position;
        if (!SkipBlock(walk, kind)) return false;
        ReadGraphicControl(GifReader(walk), control, &next);
        if (!SkipToGraphicBlock(walk, &kind)) return false;
    } else if (!IsGraphicBlock(kind)) {
        return false;
    }
    const std::uint32_t graphic = walk.position;
    if (!SkipBlock(walk, kind)) return false;
    if (kind == BlockKind::Image) ReadImageDescriptor(GifReader(walk), graphic, &next);
    next.length = walk.position - next.start;
    *frame = next;
    return true;
}

std::size_t SingleFrameGifSize(const GifWalk& walk, const GifFrameSpan& frame) {
    return std::size_t{GIF_HEADER_SIZE} + walk.table_size + frame.length + 1;
}

bool WriteSingleFrameGif(const GifWalk& walk, const GifFrameSpan& frame, std::span<std::uint8_t> out) {
    const std::size_t head = std::size_t{GIF_HEADER_SIZE} + walk.table_size;
    if (walk.data == nullptr || head > walk.size || out.size() != SingleFrameGifSize(walk, frame)) return false;
    if (frame.start < head || frame.start > walk.size || frame.length > walk.size - frame.start) return false;
    std::memcpy(out.data(), walk.data, head);
    std::memcpy(out.data() + head, walk.data + frame.start, frame.length);
    out[head + frame.length] = GIF_TRAILER;
    return true;
}
