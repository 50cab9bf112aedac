// The head of a bitmap file and its two readings.
//
// A bitmap's first 1078 bytes are its BitmapHeader (zero where a short file delivered nothing).
// Then:
//
//  - The head describes itself when bytes 0-1 are "BM" and the information header size (byte 14)
//    is 12 (OS/2 1.x), 40, 52, 56, 108 or 124 (Windows), 64 (OS/2 2.x) or an OS/2 2.x head cut
//    short at one of its field boundaries (16, 20, 24, 28, 32, 36, 44, 46, 48, 50 or 60: the fields
//    it holds are read, the rest are zero). Its fields are then read as the format defines them:
//    depth, compression, the whole 32-bit width and height (16-bit unsigned for the 12-byte head),
//    the colours used, the colour masks and the pixel offset. read_described_head() and
//    check_described_head() turn them into a DescribedLayout that says where the palette, the
//    masks and the pixels are.
//
//  - Any other head is read in the fixed layout: 14-byte file header, 40-byte information header,
//    256 palette entries of four bytes at byte 54, the pixel block from byte 1078 on, as long as
//    the file-size field minus 1078. Only the file size, the low halves of width and height and the
//    bits per pixel are read; everything else is left unchecked on purpose.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "format/byte_order.h"
#include "picture/picture.h"

namespace tilvarex {

inline constexpr std::size_t kHeadSize = 1078;
inline constexpr std::size_t kFileSizeOffset = 2;      // bfSize, 32-bit little-endian
inline constexpr std::size_t kPixelOffsetOffset = 10;  // bfOffBits
inline constexpr std::size_t kInfoSizeOffset = 14;     // biSize
inline constexpr std::size_t kWidthOffset = 18;        // biWidth: the fixed reading takes bytes 18-19
inline constexpr std::size_t kHeightOffset = 22;       // biHeight: the fixed reading takes bytes 22-23
inline constexpr std::size_t kBitsPerPixelOffset = 28; // biBitCount, 16-bit
inline constexpr std::size_t kCompressionOffset = 30;  // biCompression
inline constexpr std::size_t kColoursUsedOffset = 46;  // biClrUsed
inline constexpr std::size_t kPaletteOffset = 54;      // fixed reading: 256 x blue, green, red, reserved

// The first 1078 bytes of the file (the input's lead), zero where a short file delivered nothing.
static_assert(kHeadSize == kLeadSize);
struct BitmapHeader {
    std::array<std::uint8_t, kHeadSize> bytes{};
};

// --- The fixed reading ---

bool is_256_colour(const BitmapHeader& header);

// File-size field, taken as signed 32-bit, minus 1078: negative when the field is below 1078.
std::int64_t pixel_block_size(const BitmapHeader& header);

ImageGeometry image_geometry(const BitmapHeader& header);

// The 256 entries at byte 54, whatever the colours-used field says.
Palette fixed_palette(const BitmapHeader& header);

// --- A head that describes itself ---

bool describes_itself(const BitmapHeader& header);

// The fields as the file gives them.
struct DescribedHead {
    std::uint32_t infoSize = 0;
    bool os2 = false;                    // an OS/2 head (12 bytes, 64, or 64 cut short)
    std::int64_t width = 0, height = 0;  // 16-bit unsigned in the 12-byte head, 32-bit signed otherwise
    unsigned depth = 0;
    std::uint32_t compression = 0;       // 0 where the head has no such field
    std::uint32_t coloursUsed = 0;       // likewise
    std::uint32_t pixelOffset = 0;
};

DescribedHead read_described_head(const BitmapHeader& header);

enum class Compression { none, rle8, rle4, bitfields };

// How a truecolour pixel holds its red, green and blue: each a mask of the pixel's little-endian
// 16 or 32 bits (24-bit pixels: blue, green, red bytes).
struct ColourMasks {
    std::uint32_t red = 0, green = 0, blue = 0;
    std::uint32_t alpha = 0;  // none: no alpha
};

// Where everything is, once the head passed its checks. Offsets count from the start of the file.
struct DescribedLayout {
    unsigned depth = 8;              // 1, 2, 4 or 8 for indices; 16, 24 or 32 for truecolour
    Compression compression = Compression::none;
    std::size_t width = 0, height = 0;
    bool topDown = false;            // rows stored top row first (negative height)
    std::size_t paletteStart = 0;
    std::size_t entrySize = 4;       // 3 (blue, green, red) in the 12-byte head
    std::size_t entries = 0;         // palette entries the file gives; the rest are black
    std::size_t pixelStart = 0;
    std::size_t storedRowBytes = 0;  // an uncompressed row: width x depth bits in whole 32-bit words
    std::size_t storedRowPixels = 0; // how many pixels that row holds, filler included
    ColourMasks masks;               // truecolour: the file's own (BI_BITFIELDS) or the default
    std::size_t masksEnd = 0;        // where masks that follow the head end (0: none there)
};

inline bool is_truecolour(unsigned depth) { return depth >= 16; }

// Checks depth, compression and the size range, in that order, and works out the layout.
// The masks that follow a 40-byte head are read from the header.
ReadStatus check_described_head(const DescribedHead& head, const BitmapHeader& header, DescribedLayout& layout);

} // namespace tilvarex
