/*
 * Builds test bitmaps byte by byte. make_bitmap lays down the 14-byte file head, an information
 * head of the chosen size, the palette, an optional gap, the pixel block and an optional trailer,
 * then writes the pixel offset and the file size last, once they are known. The pixel block comes
 * from stored_rows for uncompressed layouts or from encode_run_length for RLE8 and RLE4; both
 * fetch rows through row_of, which throws on a missing or wrongly sized row.
 * make_truecolour_bitmap does the same for 16, 24 and 32-bit pixels with optional masks. The other
 * helpers make pictures and the outputs the tests expect.
 */
#include "support/bitmap_writer.h"

#include <random>
#include <stdexcept>

namespace fixture {

// Entry 9 as a worked example: blue 9, green 246, red (1 << 5) | ((9 * 37 + 11) & 31) = 32 | 24 =
// 56, and reserved 0xA5.
Palette distinct_palette() {
    Palette palette;
    for (unsigned i = 0; i < 256; ++i)
        // Blue and green step through the groups of eight; red's top bits tell each group's eight
        // apart, so no two entries share a colour word (and no colours merge).
        palette[i] = {std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t((i & 7) << 5 | ((i * 37 + 11) & 31)), 0xA5};
    return palette;
}

void put_u16le(Bytes& bytes, std::size_t at, std::uint16_t value) {
    // at() checks bounds, so writing a field past the end of a short head throws std::out_of_range
    // instead of growing the vector.
    bytes.at(at) = std::uint8_t(value);
    bytes.at(at + 1) = std::uint8_t(value >> 8);
}

void put_u32le(Bytes& bytes, std::size_t at, std::uint32_t value) {
    put_u16le(bytes, at, std::uint16_t(value));
    put_u16le(bytes, at + 2, std::uint16_t(value >> 16));
}

namespace {

const Bytes& row_of(const Rows& rows, std::size_t r, int width) {
    static const Bytes empty;
    // A row index past the end is checked as an empty row, so it throws unless width is 0.
    const Bytes& row = r < rows.size() ? rows[r] : empty;
    if (row.size() != std::size_t(width))
        throw std::invalid_argument("make_bitmap: a row is not as wide as the picture");
    return row;
}

// Uncompressed rows, each padded to whole 32-bit words with filler bits of 1 (0xEE at 8 bits).
Bytes stored_rows(const Rows& rows, int width, int height, unsigned depth, bool top_down) {
    // Row size rounds the bit count up to a multiple of 32. Width 5 at 4 bits is 20 bits, and (20
    // + 31) / 32 * 4 gives 4 bytes; width 5 at 8 bits gives 8 bytes.
    const std::size_t row_bytes = (std::size_t(width) * depth + 31) / 32 * 4;
    Bytes out;
    out.reserve(row_bytes * std::size_t(height));
    for (int i = 0; i < height; ++i) {
        // Rows are stored bottom first unless top-down, so with height 3, stored row 0 is picture
        // row 2.
        const Bytes& row = row_of(rows, std::size_t(top_down ? i : height - 1 - i), width);
        // The row is pre-filled with filler, so the padding after the last pixel keeps 0xEE or
        // all-1 bits.
        Bytes stored(row_bytes, depth == 8 ? 0xEE : 0xFF);
        for (std::size_t x = 0; x < row.size(); ++x) {
            if (depth == 8) {
                stored[x] = row[x];
            } else {
                // Pixels pack high bits first. At 4 bits, x = 0 gets shift 4 and x = 1 gets shift
                // 0; at 1 bit, x = 2 gets shift 8 - 3 = 5.
                const std::size_t per_byte = 8 / depth, shift = 8 - depth * (x % per_byte + 1);
                const unsigned mask = ((1u << depth) - 1) << shift;
                std::uint8_t& byte = stored[x / per_byte];
                // Clearing the field replaces its filler bits, and the mask drops any index bits
                // wider than the depth.
                byte = std::uint8_t((byte & ~mask) | ((row[x] << shift) & mask));
            }
        }
        out.insert(out.end(), stored.begin(), stored.end());
    }
    return out;
}

} // namespace

Bytes encode_run_length(const Rows& rows, int width, Encoding encoding) {
    const bool rle4 = encoding == Encoding::rle4;
    // The row count comes from rows.size(), and rows are encoded bottom row first.
    const int height = int(rows.size());
    const std::size_t w = std::size_t(width);
    Bytes out;
    for (int s = 0; s < height; ++s) {
        const Bytes& row = row_of(rows, std::size_t(height - 1 - s), width);
        // At RLE4 only the low nibble of each index counts, so runs compare nibbles.
        auto value = [&](std::size_t x) { return rle4 ? std::uint8_t(row[x] & 15) : row[x]; };
        for (std::size_t x = 0; x < w;) {
            std::size_t run = 1;
            // Runs stop at 255 because the count is a single byte.
            while (x + run < w && run < 255 && value(x + run) == value(x))
                ++run;
            if (run >= 2) {
                out.push_back(std::uint8_t(run));
                // An encoded run is the count, then the value. At RLE4 the value is repeated in
                // both nibbles, so four 7s give 04 77.
                out.push_back(rle4 ? std::uint8_t(value(x) << 4 | value(x)) : value(x));
                x += run;
                continue;
            }
            // Pixels up to the next pair of equal ones.
            std::size_t n = 1;
            // The literal stretch stops before a pair of equal pixels, which the next pass takes
            // as a run. For values 1 2 3 3, n stops at 2 and 3 3 follows as a run of two.
            while (x + n < w && n < 255 && !(x + n + 1 < w && value(x + n) == value(x + n + 1)))
                ++n;
            // A zero first byte followed by a small second byte is an escape, so stretches shorter
            // than 3 go out as one-pixel encoded runs instead of absolute mode.
            if (n < 3) {
                for (std::size_t i = 0; i < n; ++i) {
                    out.push_back(1);
                    out.push_back(rle4 ? std::uint8_t(value(x + i) << 4) : value(x + i));
                }
            } else {
                out.push_back(0);
                out.push_back(std::uint8_t(n));
                Bytes packed;
                for (std::size_t i = 0; i < n; ++i) {
                    if (!rle4)
                        packed.push_back(value(x + i));
                    else if (i % 2 == 0)
                        packed.push_back(std::uint8_t(value(x + i) << 4));
                    else
                        packed.back() = std::uint8_t(packed.back() | value(x + i));
                }
                // Absolute data is padded to an even byte count. Three RLE4 pixels pack into 2
                // bytes, while five RLE8 pixels take 5 bytes plus a zero.
                if (packed.size() % 2 != 0)
                    packed.push_back(0);
                out.insert(out.end(), packed.begin(), packed.end());
            }
            x += n;
        }
        out.push_back(0);
        // Each row ends with 0 0 except the last, which ends with 0 1 in its place.
        out.push_back(s + 1 == height ? 1 : 0);
    }
    // An empty picture still ends with the end-of-bitmap pair.
    if (height == 0) {
        out.push_back(0);
        out.push_back(1);
    }
    return out;
}

Bytes make_bitmap(int width, int height, const Rows& rows, const Palette& palette, const Layout& layout) {
    // A 12-byte head selects the OS/2 layout, with 16-bit width and height and 3-byte palette
    // entries.
    const bool os2 = layout.infoSize == 12;
    const std::size_t all = std::size_t(1) << layout.depth;
    // Entries default to two to the power of depth, for example 16 at 4 bits. Counts above 256
    // reuse the palette through i % 256.
    const std::size_t entries = layout.entries.value_or(all);
    const Bytes pixels = layout.encoding == Encoding::none
                             ? stored_rows(rows, width, height, layout.depth, layout.topDown)
                             : encode_run_length(rows, width, layout.encoding);

    Bytes b(14 + layout.infoSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    put_u32le(b, 14, layout.infoSize);
    if (os2) {
        put_u16le(b, 18, std::uint16_t(width));
        put_u16le(b, 20, std::uint16_t(height));
        put_u16le(b, 22, 1);
        put_u16le(b, 24, std::uint16_t(layout.depth));
    } else {
        // An OS/2 2.x head cut short holds only the fields that fit.
        auto field = [&](std::size_t at, std::uint32_t value) {
            if (at + 4 <= b.size())
                put_u32le(b, at, value);
        };
        put_u32le(b, 18, std::uint32_t(width));
        // A top-down picture stores the height negated, as its 32-bit two's-complement value.
        put_u32le(b, 22, std::uint32_t(layout.topDown ? -height : height));
        put_u16le(b, 26, 1);
        put_u16le(b, 28, std::uint16_t(layout.depth));
        // The Encoding enum's values are written directly as the compression field.
        field(30, std::uint32_t(layout.encoding));
        field(34, std::uint32_t(pixels.size()));
        field(38, 2835);
        field(42, 2835);
        // Colours-used defaults to the entry count only when fewer than all entries are written,
        // and to 0 otherwise.
        field(46, layout.coloursUsed.value_or(entries < all ? std::uint32_t(entries) : 0));
        // Colour masks, colour space and the like of the longer heads: never read.
        for (std::size_t i = 54; i < b.size(); ++i)
            b[i] = 0xA5;
    }
    // Entries follow the head directly: 3 bytes each (blue, green, red) at OS/2, and 4 bytes each
    // otherwise.
    for (std::size_t i = 0; i < entries; ++i)
        b.insert(b.end(), palette[i % 256].begin(), palette[i % 256].begin() + (os2 ? 3 : 4));
    b.insert(b.end(), layout.gap, 0x5A);
    // The offset is written after the gap, so by default it points at the pixels; pixelOffset can
    // point it elsewhere.
    put_u32le(b, 10, layout.pixelOffset.value_or(std::uint32_t(b.size())));
    b.insert(b.end(), pixels.begin(), pixels.end());
    b.insert(b.end(), layout.trailer, 0x77);
    // The file size is written last, so it counts the trailer.
    put_u32le(b, 2, std::uint32_t(b.size()));
    return b;
}

Bytes make_truecolour_bitmap(int width, int height, const std::vector<std::vector<std::uint32_t>>& pixels,
                             const TruecolourLayout& layout) {
    // Rows round up to 4 bytes. Width 3 at 24 bits is 9 pixel bytes, stored as 12 with 0xEE
    // filler.
    const std::size_t bytes = layout.depth / 8, row_bytes = (std::size_t(width) * layout.depth + 31) / 32 * 4;
    const bool masks = layout.masks.has_value();
    Bytes b(14 + layout.infoSize, 0);
    b[0] = 'B';
    b[1] = 'M';
    put_u32le(b, 14, layout.infoSize);
    put_u32le(b, 18, std::uint32_t(width));
    put_u32le(b, 22, std::uint32_t(layout.topDown ? -height : height));
    put_u16le(b, 26, 1);
    put_u16le(b, 28, std::uint16_t(layout.depth));
    // The compression field is 3 with masks, 6 with an alpha mask, and 0 without masks.
    put_u32le(b, 30, masks ? (layout.alphaMask ? 6u : 3u) : 0u);
    put_u32le(b, 34, std::uint32_t(row_bytes * std::size_t(height)));
    if (masks) {
        // After a 40-byte head, or in the longer heads' own mask fields at the same place.
        if (layout.infoSize == 40)
            b.resize(54 + (layout.alphaMask ? 16 : 12), 0);
        // Masks start at offset 54. After a 40-byte head the vector first grows by 12 or 16 bytes
        // to hold them; in longer heads, offset 54 lies inside the head.
        for (std::size_t c = 0; c < 3; ++c)
            put_u32le(b, 54 + 4 * c, (*layout.masks)[c]);
        if (layout.alphaMask || layout.infoSize >= 56)
            put_u32le(b, 66, layout.alpha);
    }
    // There is no palette, so the pixels start right after the head and any masks.
    put_u32le(b, 10, std::uint32_t(b.size()));
    for (int i = 0; i < height; ++i) {
        const std::vector<std::uint32_t>& row = pixels.at(std::size_t(layout.topDown ? i : height - 1 - i));
        Bytes stored(row_bytes, 0xEE);
        for (std::size_t x = 0; x < std::size_t(width); ++x)
            for (std::size_t k = 0; k < bytes; ++k)
                stored[x * bytes + k] = std::uint8_t(row.at(x) >> (8 * k));
        b.insert(b.end(), stored.begin(), stored.end());
    }
    put_u32le(b, 2, std::uint32_t(b.size()));
    return b;
}

Bytes undescribed(Bytes bitmap) {
    // Only the information-head size field changes; every other byte stays as it was.
    put_u32le(bitmap, 14, 0);
    return bitmap;
}

Rows random_rows(int width, int height, unsigned seed, unsigned colours) {
    std::mt19937 random(seed);
    // colours must not be 0, since each index is the generator's output modulo colours.
    Rows rows(static_cast<std::size_t>(height), Bytes(static_cast<std::size_t>(width)));
    for (Bytes& row : rows)
        for (std::uint8_t& pixel : row)
            pixel = std::uint8_t(random() % colours);
    return rows;
}

Rows letter_f(int width, int height) {
    // The background is index 1. The stem, the top bar and the left half of the middle row get
    // indices 200 to 249, varying with x + y, so neighbouring stroke pixels differ.
    Rows rows(std::size_t(height), Bytes(std::size_t(width), std::uint8_t(1)));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool stem = x == 0;
            const bool top_bar = y == 0;
            const bool middle_bar = y == height / 2 && x < (width + 1) / 2;
            if (stem || top_bar || middle_bar)
                rows[std::size_t(y)][std::size_t(x)] = std::uint8_t(200 + (x + y) % 50);
        }
    return rows;
}

std::uint16_t expected_word(const std::array<std::uint8_t, 4>& entry) {
    // Keeps the top 5 bits of each channel, with blue in bits 10 to 14 and red lowest. Blue 255,
    // green 0, red 8 gives 31 << 10 | 1 = 0x7C01.
    return std::uint16_t((entry[0] >> 3) << 10 | (entry[1] >> 3) << 5 | (entry[2] >> 3));
}

Bytes flatten(const Rows& rows) {
    Bytes all;
    for (const Bytes& row : rows)
        all.insert(all.end(), row.begin(), row.end());
    return all;
}

Bytes binary_image(int width, int height, const Rows& rows_top_down, const Palette& palette) {
    // Width and height are written as big-endian 16-bit values, which is the order
    // read_binary_image reads back.
    Bytes bytes = {std::uint8_t(width >> 8), std::uint8_t(width), std::uint8_t(height >> 8), std::uint8_t(height)};
    for (const auto& entry : palette) {
        const std::uint16_t word = expected_word(entry);
        bytes.push_back(std::uint8_t(word >> 8));
        bytes.push_back(std::uint8_t(word));
    }
    // Pixels are one byte per index, top row first, with no row padding.
    const Bytes pixels = flatten(rows_top_down);
    bytes.insert(bytes.end(), pixels.begin(), pixels.end());
    return bytes;
}

} // namespace fixture
