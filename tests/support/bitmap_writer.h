// The one bitmap writer of the test side: unit and program tests, the fuzz seeds and the benchmark
// all make their bitmaps here, written apart from the program's reader on purpose. It writes every
// layout the program reads - each information header size, 1, 4 and 8 bits, uncompressed or
// run-length encoded, bottom-up or top-down, short palettes, gaps and trailers - and, through
// undescribed(), heads for the fixed reading. Needs nothing but the standard library.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace fixture {

using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<Bytes>;  // top row first, each row exactly width pixels

// 256 entries of blue, green, red, reserved.
using Palette = std::array<std::array<std::uint8_t, 4>, 256>;

// Every entry has different blue, green and red, so that swapped channels or entries show, and a
// colour word of its own.
Palette distinct_palette();

enum class Encoding { none = 0, rle8 = 1, rle4 = 2 };

struct Layout {
    std::uint32_t infoSize = 40;            // 12 (OS/2), 40, 52, 56, 64, 108 or 124
    unsigned depth = 8;                     // 1, 4 or 8
    Encoding encoding = Encoding::none;
    bool topDown = false;                   // a negative height, rows stored top row first
    std::optional<std::size_t> entries = std::nullopt;       // palette entries written; all the depth has if unset
    std::optional<std::uint32_t> coloursUsed = std::nullopt; // the field; the entries written, or 0 when all
    std::size_t gap = 0;                    // bytes between the palette and the pixels
    std::optional<std::uint32_t> pixelOffset = std::nullopt; // the field; where the pixels are if unset
    std::size_t trailer = 0;                // bytes after the pixels, counted by the file-size field
};

// A bitmap of the picture. Uncompressed rows are padded to whole 32-bit words with filler bits
// of 1 (0xEE bytes at 8 bits), which must never appear in an output; the 12-byte head stores
// width and height in 16 bits and 3-byte palette entries.
Bytes make_bitmap(int width, int height, const Rows& rows_top_down, const Palette& palette = distinct_palette(),
                   const Layout& layout = {});

// A truecolour bitmap: each pixel's stored value, little-endian in depth / 8 bytes (24 bits: blue,
// green, red), rows given top first; with masks, compression BI_BITFIELDS (or BI_ALPHABITFIELDS),
// the masks after a 40-byte head or in a longer head's own fields.
struct TruecolourLayout {
    std::uint32_t infoSize = 40;
    unsigned depth = 24;       // 16, 24 or 32
    bool topDown = false;
    std::optional<std::array<std::uint32_t, 3>> masks = std::nullopt;  // red, green, blue
    bool alphaMask = false;    // BI_ALPHABITFIELDS: a fourth mask after the three
    std::uint32_t alpha = 0;   // the alpha mask there, or in a head of 56 bytes or more
};
Bytes make_truecolour_bitmap(int width, int height, const std::vector<std::vector<std::uint32_t>>& pixels,
                             const TruecolourLayout& layout);

// An RLE8 or RLE4 stream of the picture, bottom row first: encoded runs for repeats, absolute runs
// for the rest, an end of line after each row and an end of bitmap at the end.
Bytes encode_run_length(const Rows& rows_top_down, int width, Encoding encoding);

// The same bytes with an information header size that describes nothing (0), so that the
// program takes them in its fixed layout.
Bytes undescribed(Bytes bitmap);

void put_u16le(Bytes& bytes, std::size_t at, std::uint16_t value);
void put_u32le(Bytes& bytes, std::size_t at, std::uint32_t value);

// width x height indices below `colours` from a fixed seed.
Rows random_rows(int width, int height, unsigned seed, unsigned colours = 256);

// An F-shaped picture, with no symmetry, so flipped rows or columns are caught.
Rows letter_f(int width, int height);

// The 15-bit colour word the program must write for a palette entry.
std::uint16_t expected_word(const std::array<std::uint8_t, 4>& entry);

// The binary image form the program must write for a picture.
Bytes binary_image(int width, int height, const Rows& rows_top_down, const Palette& palette = distinct_palette());

Bytes flatten(const Rows& rows);

} // namespace fixture
