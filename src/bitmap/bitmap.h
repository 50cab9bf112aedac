// Bitmap input: the fixed 1078-byte head of a 256-colour Windows bitmap, its checks, the pixel block
// behind it, and the walk over the picture's rows from the top down.
//
// The program takes one layout: 14-byte file header, 40-byte information header, 256 palette entries
// of four bytes (blue, green, red, reserved), then 8-bit pixels, rows stored bottom-up, each padded
// to a multiple of four bytes. Only the fields below are read; everything else in the head is left
// unchecked on purpose.
//
// Nothing here prints or ends the process. load_bitmap() makes every check before it returns ok, and
// after it the row walk cannot reach outside the block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tilvarex {

inline constexpr std::size_t kHeadSize = 1078;
inline constexpr std::size_t kFileSizeOffset = 2;      // bfSize, 32-bit little-endian
inline constexpr std::size_t kWidthOffset = 18;        // biWidth: only bytes 18-19 count
inline constexpr std::size_t kHeightOffset = 22;       // biHeight: only bytes 22-23 count
inline constexpr std::size_t kBitsPerPixelOffset = 28; // biBitCount, 16-bit
inline constexpr std::size_t kPaletteOffset = 54;      // 256 entries: blue, green, red, reserved

// The first 1078 bytes of the file, zero where a short file delivered nothing.
struct BitmapHeader {
    std::array<std::uint8_t, kHeadSize> bytes{};
};

// width and height are the low halves of the 32-bit fields read as signed 16-bit values, so a
// field beyond that range may come out negative. stride is the stored row length, width rounded up
// to a multiple of four within 16 bits: 0 for widths -1 to -3, 32768 for 32765 to 32767, and a
// wrapped large value for widths of -4 and below (which load_bitmap refuses when there are rows).
struct ImageGeometry {
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::uint16_t stride = 0;
};

struct FreeBytes {
    void operator()(std::uint8_t* p) const noexcept { std::free(p); }
};

// The pixel bytes behind the head, as many as the file-size field says (file size - 1078).
struct PixelBlock {
    std::unique_ptr<std::uint8_t[], FreeBytes> data;
    std::size_t size = 0;
};

struct Bitmap {
    BitmapHeader header;
    ImageGeometry geometry;
    PixelBlock block;
};

// What load_bitmap found, in the order the checks are made.
enum class BitmapStatus {
    ok,
    read_error,          // the input could not be read (not an end of file)
    not_256_colour,      // bits per pixel is not 8
    negative_block_size, // the file-size field is below 1078
    width_out_of_range,  // rows to walk, but the width is -4 or less so the stride wrapped
    data_too_short,      // height x stride is more than the block holds
    truncated,           // the file ends before the head or before the block is full
    out_of_memory,       // the block could not be allocated
};

// One read of up to 1078 bytes into the zero-filled header; returns how many bytes came.
std::size_t read_bitmap_header(std::FILE* in, BitmapHeader& header);

bool is_256_colour(const BitmapHeader& header);

// File-size field, taken as signed 32-bit, minus 1078: negative when the field is below 1078.
std::int64_t pixel_block_size(const BitmapHeader& header);

ImageGeometry image_geometry(const BitmapHeader& header);

// Reads exactly size bytes into a new block. The file's size is only a hint for how much to
// allocate at first: a file that says it is huge but holds little is found truncated before any
// large allocation is made.
BitmapStatus read_pixel_block(std::FILE* in, std::size_t size, PixelBlock& block);

// Reads the head, checks it, reads the block: the whole input side of a conversion. On any status
// but ok, bitmap holds nothing that may be written out.
BitmapStatus load_bitmap(std::FILE* in, Bitmap& bitmap);

// Rows and pixels the walk visits: none for a height of 0 or less, none for a negative width.
inline std::size_t row_count(const ImageGeometry& g) { return g.height > 0 ? std::size_t(g.height) : 0; }
inline std::size_t pixels_per_row(const ImageGeometry& g) { return g.width > 0 ? std::size_t(g.width) : 0; }

// Row r of the picture, r = 0 at the top, for a bitmap that load_bitmap accepted. Rows are found
// from the end of the block, where the file stores the top row; when the block is longer than the
// rows, the surplus bytes at its start are never visited. The first pixels_per_row() bytes are
// palette indices from left to right; the rest of the stride is filler.
inline const std::uint8_t* picture_row(const PixelBlock& block, const ImageGeometry& g, std::size_t r) {
    return block.data.get() + (block.size - (r + 1) * g.stride);
}

} // namespace tilvarex
