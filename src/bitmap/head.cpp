#include "bitmap/head.h"

namespace tilvarex {

// --- The fixed reading ---

bool is_256_colour(const BitmapHeader& header) {
    return read_u16le(&header.bytes[kBitsPerPixelOffset]) == 8;
}

std::int64_t pixel_block_size(const BitmapHeader& header) {
    const auto field = static_cast<std::int32_t>(read_u32le(&header.bytes[kFileSizeOffset]));
    return std::int64_t(field) - std::int64_t(kHeadSize);
}

ImageGeometry image_geometry(const BitmapHeader& header) {
    return geometry_of(static_cast<std::int16_t>(read_u16le(&header.bytes[kWidthOffset])),
                       static_cast<std::int16_t>(read_u16le(&header.bytes[kHeightOffset])));
}

Palette fixed_palette(const BitmapHeader& header) {
    Palette palette;
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const std::uint8_t* entry = &header.bytes[kPaletteOffset + 4 * i];
        palette[i] = {entry[0], entry[1], entry[2]};
    }
    return palette;
}

// --- A head that describes itself ---

namespace {

constexpr std::uint32_t kOs2InfoSize = 12;

// Information header sizes of Windows' heads; every other known size is OS/2's.
bool is_windows_head(std::uint32_t size) {
    return size == 40 || size == 52 || size == 56 || size == 108 || size == 124;
}

constexpr std::uint32_t kBitfields = 3, kAlphaBitfields = 6;

} // namespace

bool describes_itself(const BitmapHeader& header) {
    if (header.bytes[0] != 'B' || header.bytes[1] != 'M')
        return false;
    switch (read_u32le(&header.bytes[kInfoSizeOffset])) {
    case 12: case 40: case 52: case 56: case 64: case 108: case 124:
    // An OS/2 2.x head cut short after one of its fields.
    case 16: case 20: case 24: case 28: case 32: case 36: case 44: case 46: case 48: case 50: case 60:
        return true;
    default:
        return false;
    }
}

DescribedHead read_described_head(const BitmapHeader& header) {
    const std::uint8_t* b = header.bytes.data();
    DescribedHead head;
    head.infoSize = read_u32le(b + kInfoSizeOffset);
    head.os2 = !is_windows_head(head.infoSize);
    head.pixelOffset = read_u32le(b + kPixelOffsetOffset);
    if (head.infoSize == kOs2InfoSize) {
        // BITMAPCOREHEADER: 16-bit unsigned width, height, planes and depth from byte 18 on.
        head.width = read_u16le(b + 18);
        head.height = read_u16le(b + 20);
        head.depth = read_u16le(b + 24);
        return head;
    }
    // Every other head holds width, height, planes and depth; a head cut short lacks the fields
    // past its end, which count as zero.
    auto field = [&](std::size_t at) { return at + 4 <= 14 + head.infoSize ? read_u32le(b + at) : 0u; };
    head.width = static_cast<std::int32_t>(read_u32le(b + kWidthOffset));
    head.height = static_cast<std::int32_t>(read_u32le(b + kHeightOffset));
    head.depth = read_u16le(b + kBitsPerPixelOffset);
    head.compression = field(kCompressionOffset);
    head.coloursUsed = field(kColoursUsedOffset);
    return head;
}

ReadStatus check_described_head(const DescribedHead& head, const BitmapHeader& header, DescribedLayout& layout) {
    layout = DescribedLayout{};
    switch (head.depth) {
    case 1: case 2: case 4: case 8: case 16: case 24: case 32:
        break;
    default:
        return ReadStatus::not_256_colour;
    }
    layout.depth = head.depth;
    const bool truecolour = is_truecolour(head.depth);

    // Compression 3 and 4 mean Huffman and 24-bit run length under an OS/2 head, and colour masks
    // (3, and 6 with alpha) under a Windows head.
    switch (head.compression) {
    case 0:
        layout.compression = Compression::none;
        break;
    case 1:
        layout.compression = Compression::rle8;
        break;
    case 2:
        layout.compression = Compression::rle4;
        break;
    case kBitfields:
    case kAlphaBitfields:
        if (head.os2 || (head.depth != 16 && head.depth != 32))
            return ReadStatus::compression_not_supported;
        layout.compression = Compression::bitfields;
        break;
    default:
        return ReadStatus::compression_not_supported;
    }
    // Run-length data is only defined bottom-up, and for its own depth.
    if ((layout.compression == Compression::rle8 && layout.depth != 8) ||
        (layout.compression == Compression::rle4 && layout.depth != 4) ||
        ((layout.compression == Compression::rle8 || layout.compression == Compression::rle4) && head.height < 0))
        return ReadStatus::compression_not_supported;

    constexpr std::int64_t kLargest = 32767;
    if (head.width < 0 || head.width > kLargest || head.height < -kLargest || head.height > kLargest)
        return ReadStatus::size_out_of_range;
    layout.width = std::size_t(head.width);
    layout.topDown = head.height < 0;
    layout.height = std::size_t(layout.topDown ? -head.height : head.height);
    layout.storedRowBytes = (layout.width * layout.depth + 31) / 32 * 4;
    layout.storedRowPixels = layout.storedRowBytes * 8 / layout.depth;

    // The palette follows the information header (and masks that follow a 40-byte head). It holds
    // the colours used when that field says a count the depth allows, else every colour of the
    // depth; a pixel offset inside it (not before it) cuts it short there. A truecolour picture's
    // palette, if any, is not used.
    layout.paletteStart = 14 + std::size_t(head.infoSize);
    if (truecolour) {
        if (layout.compression == Compression::bitfields) {
            // The masks are at byte 54 whatever the head: inside it, or right after a 40-byte one.
            const std::uint8_t* b = header.bytes.data();
            layout.masks = {read_u32le(b + 54), read_u32le(b + 58), read_u32le(b + 62)};
            // The fourth mask, alpha: after the three under BI_ALPHABITFIELDS, or in a head long
            // enough to hold it.
            if (head.compression == kAlphaBitfields || head.infoSize >= 56)
                layout.masks.alpha = read_u32le(b + 66);
            if (head.infoSize == 40) {
                layout.masksEnd = 54 + (head.compression == kAlphaBitfields ? 16 : 12);
                layout.paletteStart = layout.masksEnd;
            }
        } else if (head.depth == 16) {
            layout.masks = {0x7C00, 0x03E0, 0x001F};
        } else {
            layout.masks = {0xFF0000, 0x00FF00, 0x0000FF};
        }
    }
    const std::size_t all = truecolour ? 0 : std::size_t(1) << layout.depth;
    layout.entrySize = head.infoSize == kOs2InfoSize ? 3 : 4;
    layout.entries = truecolour ? 0 : head.coloursUsed >= 1 && head.coloursUsed <= all ? head.coloursUsed : all;
    const std::size_t paletteEnd = layout.paletteStart + layout.entries * layout.entrySize;
    if (head.pixelOffset < layout.paletteStart) {
        layout.pixelStart = paletteEnd;  // an offset of 0, say: the pixels follow the palette
    } else {
        layout.pixelStart = head.pixelOffset;
        if (head.pixelOffset < paletteEnd)
            layout.entries = (head.pixelOffset - layout.paletteStart) / layout.entrySize;
    }
    return ReadStatus::ok;
}

} // namespace tilvarex
