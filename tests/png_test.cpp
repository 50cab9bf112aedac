// PNG input and truecolour pictures: PNGs of every colour type and depth written in code with
// libpng's own writer, plain and interlaced; faults made by hand in their bytes; truecolour bitmaps
// of every layout; the palette of a truecolour picture; and the colours that merge.

#include <gtest/gtest.h>

#include <bit>
#include <csetjmp>
#include <cstring>
#include <map>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "bitmap/bitmap.h"
#include "input/input.h"
#include "palette/palette.h"
#include "support/bitmap_fixture.h"
#include "support/forms.h"
#include "support/png_writer.h"

namespace {

using fixture::Bytes;
using fixture::File;
using tilvarex::ReadStatus;

using fixture::Colour;
using fixture::PngImage;
using fixture::channels_of;
using fixture::png_file;

struct Loaded {
    ReadStatus status = ReadStatus::read_error;
    tilvarex::Picture picture;
    tilvarex::ReadFacts facts;
    fixture::Rows rows;
};

// The picture and its rows, read whole, or with a window of `window` bytes (a PNG stored top
// row first with one byte a pixel is then decoded as its rows are read, and a fault that the rows
// find is the status).
Loaded load(const Bytes& file, std::size_t window = 0) {
    Loaded l;
    File in(fixture::stream_of(file));
    l.status = tilvarex::load_picture(in.get(), l.picture, &l.facts, {window});
    if (l.status != ReadStatus::ok)
        return l;
    tilvarex::RowReader reader(l.picture);
    const std::size_t width = tilvarex::pixels_per_row(l.picture.geometry);
    for (tilvarex::RowRun run; reader.next(run);)
        for (std::size_t r = 0; r < run.count; ++r)
            l.rows.emplace_back(run.row(r), run.row(r) + width);
    l.status = reader.status();
    return l;
}

Colour colour_of(const tilvarex::PaletteEntry& e) { return {e.red, e.green, e.blue}; }

// Checks that every pixel shows the expected colour, that the palette lists the colours in the
// order they first appear (for truecolour), and that the rest of the palette is black.
void expect_truecolour(const Loaded& l, const std::vector<std::vector<Colour>>& expected) {
    ASSERT_EQ(l.status, ReadStatus::ok);
    ASSERT_EQ(l.rows.size(), expected.size());
    std::size_t next = 0;
    for (std::size_t y = 0; y < expected.size(); ++y)
        for (std::size_t x = 0; x < expected[y].size(); ++x) {
            const std::uint8_t index = l.rows[y][x];
            EXPECT_EQ(colour_of(l.picture.palette[index]), expected[y][x]) << x << ", " << y;
            EXPECT_LE(index, next) << "first appearance order at " << x << ", " << y;
            next += index == next;
        }
    for (std::size_t i = next; i < 256; ++i)
        EXPECT_EQ(colour_of(l.picture.palette[i]), (Colour{0, 0, 0}));
}

// Samples from a fixed seed, below 2^depth.
std::vector<std::vector<std::uint16_t>> samples(int width, int height, int channels, int depth, unsigned seed) {
    std::vector<std::vector<std::uint16_t>> rows;
    rows.resize(std::size_t(height));
    unsigned v = seed;
    for (auto& row : rows)
        for (int i = 0; i < width * channels; ++i) {
            v = v * 1103515245u + 12345u;
            row.push_back(std::uint16_t((v >> 9) & ((1u << depth) - 1)));
        }
    return rows;
}

TEST(Png, EveryIndexedAndGreyKind) {
    const struct {
        int colourType, depth;
    } kinds[] = {{PNG_COLOR_TYPE_PALETTE, 1}, {PNG_COLOR_TYPE_PALETTE, 2}, {PNG_COLOR_TYPE_PALETTE, 4},
                 {PNG_COLOR_TYPE_PALETTE, 8}, {PNG_COLOR_TYPE_GRAY, 1},    {PNG_COLOR_TYPE_GRAY, 2},
                 {PNG_COLOR_TYPE_GRAY, 4},    {PNG_COLOR_TYPE_GRAY, 8},    {PNG_COLOR_TYPE_GRAY, 16},
                 {PNG_COLOR_TYPE_GRAY_ALPHA, 8}, {PNG_COLOR_TYPE_GRAY_ALPHA, 16}};
    for (const auto& k : kinds)
        for (const bool interlaced : {false, true})
            for (const auto& [width, height] : {std::pair{1, 1}, std::pair{13, 9}, std::pair{3, 17}}) {
                SCOPED_TRACE(testing::Message() << "type " << k.colourType << ", " << k.depth << " bits, "
                                                << width << " x " << height << (interlaced ? ", Adam7" : ""));
                PngImage s{width, height, k.colourType, k.depth, interlaced, {}, {}};
                const int channels = channels_of(k.colourType);
                s.samples = samples(width, height, channels, k.depth, unsigned(width * 7 + k.depth));
                if (k.colourType == PNG_COLOR_TYPE_PALETTE) {
                    // Fewer entries than the depth allows: an index past them is kept, and black.
                    const int entries = std::max(1, (1 << k.depth) - 3);
                    for (int i = 0; i < entries; ++i)
                        s.plte.push_back({std::uint8_t(i * 7 + 1), std::uint8_t(255 - i), std::uint8_t(i * 3)});
                }
                const Loaded l = load(png_file(s));
                ASSERT_EQ(l.status, ReadStatus::ok);
                EXPECT_EQ(l.picture.geometry.width, width);
                EXPECT_EQ(l.picture.geometry.height, height);
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        const unsigned stored = s.samples[std::size_t(y)][std::size_t(x * channels)];
                        EXPECT_EQ(l.rows[std::size_t(y)][std::size_t(x)], k.depth == 16 ? stored >> 8 : stored);
                    }
                for (unsigned v = 0; v < 256; ++v) {
                    Colour expected{0, 0, 0};
                    if (k.colourType == PNG_COLOR_TYPE_PALETTE) {
                        if (v < s.plte.size())
                            expected = s.plte[v];
                    } else if (k.depth >= 8 || v < (1u << k.depth)) {
                        const unsigned top = k.depth >= 8 ? 255 : (1u << k.depth) - 1;
                        const auto grey = std::uint8_t(v * 255 / top);
                        expected = {grey, grey, grey};
                    }
                    EXPECT_EQ(colour_of(l.picture.palette[v]), expected) << "entry " << v;
                }
            }
}

TEST(Png, TruecolourBuildsItsPalette) {
    for (const int colourType : {PNG_COLOR_TYPE_RGB, PNG_COLOR_TYPE_RGB_ALPHA})
        for (const int depth : {8, 16})
            for (const bool interlaced : {false, true}) {
                SCOPED_TRACE(testing::Message() << "type " << colourType << ", " << depth << " bits"
                                                << (interlaced ? ", Adam7" : ""));
                const int width = 19, height = 11, channels = channels_of(colourType);
                PngImage s{width, height, colourType, depth, interlaced, {}, {}};
                // 40 colours, each sample's low bits different from pixel to pixel (a 16-bit sample
                // counts by its high byte), alpha anything.
                std::vector<std::vector<Colour>> expected(height);
                for (int y = 0; y < height; ++y) {
                    s.samples.emplace_back();
                    for (int x = 0; x < width; ++x) {
                        const unsigned c = unsigned((x * 7 + y * 3) % 40);
                        const Colour colour{std::uint8_t(c * 6), std::uint8_t(255 - c), std::uint8_t(c * 37 % 256)};
                        expected[std::size_t(y)].push_back(colour);
                        for (const std::uint8_t v : {colour.red, colour.green, colour.blue})
                            s.samples.back().push_back(depth == 16 ? std::uint16_t(v << 8 | (x * 31 + y) % 256) : v);
                        if (channels == 4)
                            s.samples.back().push_back(std::uint16_t(x * 13 % (depth == 16 ? 65536 : 256)));
                    }
                }
                const Loaded l = load(png_file(s));
                expect_truecolour(l, expected);
            }
}

// 256 colours convert; a 257th is refused, and the colours are counted exactly.
TEST(Png, TwoHundredFiftySixColoursAndOneMore) {
    for (const int colours : {256, 257, 3000}) {
        SCOPED_TRACE(colours);
        PngImage s{64, 64, PNG_COLOR_TYPE_RGB, 8, false, {}, {}};
        std::vector<std::vector<Colour>> expected(64);
        for (int y = 0; y < 64; ++y) {
            s.samples.emplace_back();
            for (int x = 0; x < 64; ++x) {
                const int c = (y * 64 + x) % colours;
                const Colour colour{std::uint8_t(c % 256), std::uint8_t(c / 256), 9};
                expected[std::size_t(y)].push_back(colour);
                s.samples.back().insert(s.samples.back().end(), {colour.red, colour.green, colour.blue});
            }
        }
        const Loaded l = load(png_file(s));
        if (colours == 256) {
            expect_truecolour(l, expected);
        } else {
            EXPECT_EQ(l.status, ReadStatus::too_many_colours);
            EXPECT_EQ(l.facts.colours, std::uint64_t(colours));
        }
    }
}

// The chunk starting at `at` (its length field), and where the next starts.
std::size_t chunk_end(const Bytes& f, std::size_t at) {
    const std::size_t length = std::size_t(f[at]) << 24 | std::size_t(f[at + 1]) << 16 | std::size_t(f[at + 2]) << 8 | f[at + 3];
    return at + 12 + length;
}
std::size_t find_chunk(const Bytes& f, const char* type) {
    for (std::size_t at = 8; at + 8 <= f.size(); at = chunk_end(f, at))
        if (std::memcmp(&f[at + 4], type, 4) == 0)
            return at;
    return 0;
}

TEST(Png, FaultsAndWhatIsForgiven) {
    PngImage s{9, 7, PNG_COLOR_TYPE_PALETTE, 8, false, {}, {}};
    s.samples = samples(9, 7, 1, 8, 5);
    for (int i = 0; i < 256; ++i)
        s.plte.push_back({std::uint8_t(i), std::uint8_t(i / 2), std::uint8_t(255 - i)});
    const Bytes good = png_file(s);
    const std::size_t ihdr = find_chunk(good, "IHDR"), plte = find_chunk(good, "PLTE"), idat = find_chunk(good, "IDAT"),
                      text = find_chunk(good, "tEXt"), iend = find_chunk(good, "IEND");
    ASSERT_TRUE(ihdr && plte && idat && text && iend);
    auto changed = [&](std::size_t at, std::uint8_t flip) {
        Bytes f = good;
        f[at] ^= flip;
        return f;
    };
    auto without = [&](std::size_t from, std::size_t to) {
        Bytes f = good;
        f.erase(f.begin() + std::ptrdiff_t(from), f.begin() + std::ptrdiff_t(to));
        return f;
    };
    auto with_size = [&](std::uint32_t width, std::uint32_t height) {
        Bytes f = good;
        for (int i = 0; i < 4; ++i) {
            f[16 + std::size_t(i)] = std::uint8_t(width >> (24 - 8 * i));
            f[20 + std::size_t(i)] = std::uint8_t(height >> (24 - 8 * i));
        }
        return f;
    };
    const std::size_t adler = chunk_end(good, idat) - 4 - 1;  // the last byte of the zlib stream
    const struct {
        const char* name;
        Bytes file;
        ReadStatus status;
    } cases[] = {
        {"whole", good, ReadStatus::ok},
        {"no IEND", without(iend, good.size()), ReadStatus::ok},
        {"bad CRC in an ancillary chunk", changed(chunk_end(good, text) - 1, 1), ReadStatus::ok},
        {"an ancillary chunk claiming 1.5 GB", [&] {
             Bytes f = good;
             f[text] = 0x5F;  // its length's high byte: the file ends long before the chunk would
             return f;
         }(), ReadStatus::truncated},
        {"cut inside the pixel data", without(idat + 20, good.size()), ReadStatus::truncated},
        {"cut inside the head", without(20, good.size()), ReadStatus::truncated},
        {"bad CRC in IHDR", changed(chunk_end(good, ihdr) - 1, 1), ReadStatus::data_corrupt},
        {"bad CRC in IDAT", changed(chunk_end(good, idat) - 1, 1), ReadStatus::data_corrupt},
        {"wrong Adler-32", [&] {
             Bytes f = changed(adler, 1);
             // The chunk's CRC made right again, so that only the zlib stream is wrong.
             const std::uint32_t crc = std::uint32_t(::crc32(0, &f[idat + 4], uInt(chunk_end(f, idat) - idat - 8)));
             for (int i = 0; i < 4; ++i)
                 f[chunk_end(f, idat) - 4 + std::size_t(i)] = std::uint8_t(crc >> (24 - 8 * i));
             return f;
         }(), ReadStatus::data_corrupt},
        {"indexed without PLTE", without(plte, chunk_end(good, plte)), ReadStatus::data_corrupt},
        {"width 0", with_size(0, 7), ReadStatus::size_out_of_range},
        {"width 32768", with_size(32768, 7), ReadStatus::size_out_of_range},
        {"height 40000", with_size(9, 40000), ReadStatus::size_out_of_range},
        {"width 32767 but no rows for it", with_size(32767, 7), ReadStatus::data_corrupt},
    };
    // A small file that claims the largest picture is refused without asking for its memory.
    const Loaded huge = load(with_size(32767, 32767));
    EXPECT_EQ(huge.status, ReadStatus::data_corrupt);
    EXPECT_EQ(huge.facts.bytesAsked, 0u);
    // Each read whole, and decoded as its rows are read (two rows a window): the same verdict.
    for (const auto& c : cases) {
        for (const std::size_t window : {std::size_t(0), std::size_t(2 * s.width)}) {
            SCOPED_TRACE(std::string(c.name) + (window ? ", rows decoded as they are read" : ""));
            const Loaded l = load(c.file, window);
            EXPECT_EQ(l.status, c.status);
            if (c.status == ReadStatus::ok) {
                fixture::Rows rows;
                for (const auto& row : s.samples)
                    rows.emplace_back(row.begin(), row.end());
                EXPECT_EQ(l.rows, rows);
            }
        }
    }
}

// Truecolour bitmaps in every layout: red, green and blue from the masks, widened as
// round(v * 255 / (2^n - 1)).
TEST(TruecolourBitmap, EveryLayout) {
    struct Case {
        const char* name;
        fixture::TruecolourLayout layout;
        std::uint32_t masks[3];
    };
    const Case cases[] = {
        {"24 bits", {.depth = 24}, {0xFF0000, 0xFF00, 0xFF}},
        {"24 bits, top-down", {.depth = 24, .topDown = true}, {0xFF0000, 0xFF00, 0xFF}},
        {"32 bits", {.depth = 32}, {0xFF0000, 0xFF00, 0xFF}},
        {"16 bits, 5-5-5", {.depth = 16}, {0x7C00, 0x03E0, 0x001F}},
        {"16 bits, 5-6-5 masks", {.depth = 16, .masks = {{0xF800, 0x07E0, 0x001F}}}, {0xF800, 0x07E0, 0x001F}},
        {"16 bits, 4-4-4 alpha masks", {.depth = 16, .masks = {{0x0F00, 0x00F0, 0x000F}}, .alphaMask = true},
         {0x0F00, 0x00F0, 0x000F}},
        {"32 bits, 10-10-10 masks, V5 head", {.infoSize = 124, .depth = 32, .masks = {{0x3FF00000, 0xFFC00, 0x3FF}}},
         {0x3FF00000, 0xFFC00, 0x3FF}},
        {"32 bits, blue in the top byte, V3 head", {.infoSize = 56, .depth = 32, .masks = {{0xFF, 0xFF00, 0xFF000000}}},
         {0xFF, 0xFF00, 0xFF000000}},
        {"32 bits, a 1-bit red and no blue", {.depth = 32, .masks = {{0x80000000, 0xFF, 0}}}, {0x80000000, 0xFF, 0}},
    };
    auto channel = [](std::uint32_t v, std::uint32_t mask) -> std::uint8_t {
        if (mask == 0)
            return 0;
        const unsigned shift = unsigned(std::countr_zero(mask));
        const std::uint64_t max = mask >> shift;
        return std::uint8_t(((v & mask) >> shift) * 255.0 / double(max) + 0.5);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = 7, height = 5;
        std::vector<std::vector<std::uint32_t>> pixels;
        std::vector<std::vector<Colour>> expected;
        for (int y = 0; y < height; ++y) {
            pixels.emplace_back();
            expected.emplace_back();
            for (int x = 0; x < width; ++x) {
                // 12 values, each a different colour under every layout; the bits outside the
                // masks (alpha, say) vary and must not count.
                const std::uint32_t k = std::uint32_t((x + 2 * y) % 12);
                std::uint32_t v = 0;
                for (int ch = 0; ch < 3; ++ch)
                    if (c.masks[ch] != 0)
                        v |= ((k * (3 + 2 * std::uint32_t(ch)) + 1) << std::countr_zero(c.masks[ch])) & c.masks[ch];
                if (c.layout.depth == 32 && c.masks[2] != 0xFF000000 && c.masks[0] != 0x80000000)
                    v |= std::uint32_t(x * 40) << 24 & ~(c.masks[0] | c.masks[1] | c.masks[2]);
                pixels.back().push_back(v);
                expected.back().push_back({channel(v, c.masks[0]), channel(v, c.masks[1]), channel(v, c.masks[2])});
            }
        }
        expect_truecolour(load(fixture::make_truecolour_bitmap(width, height, pixels, c.layout)), expected);
    }
}

TEST(TruecolourBitmap, TooManyColoursAreCounted) {
    std::vector<std::vector<std::uint32_t>> pixels(30, std::vector<std::uint32_t>(30));
    for (std::uint32_t i = 0; i < 900; ++i)
        pixels[i / 30][i % 30] = i * 97 % 300;  // 300 colours
    const Loaded l = load(fixture::make_truecolour_bitmap(30, 30, pixels, {}));
    EXPECT_EQ(l.status, ReadStatus::too_many_colours);
    EXPECT_EQ(l.facts.colours, 300u);
}

// 2-bit bitmaps and OS/2 2.x heads cut short read like any other described head.
TEST(DescribedHeads, TwoBitsAndShortOs2Heads) {
    const fixture::Rows rows = fixture::random_rows(11, 5, 8, 4);
    for (const std::uint32_t infoSize : {16u, 20u, 24u, 36u, 40u, 46u, 60u, 64u}) {
        SCOPED_TRACE(infoSize);
        const Loaded l = load(fixture::make_bitmap(11, 5, rows, fixture::distinct_palette(),
                                                   {.infoSize = infoSize, .depth = 2}));
        ASSERT_EQ(l.status, ReadStatus::ok);
        EXPECT_EQ(l.rows, rows);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(tilvarex::colour_word(l.picture.palette[i]), fixture::expected_word(fixture::distinct_palette()[i]));
        EXPECT_EQ(tilvarex::colour_word(l.picture.palette[4]), 0);
    }
}

// Colours that merge: k used colours of one word give k - 1 pairs, each later one (by its first
// pixel) with the first; unused entries and repeats of one colour give none.
TEST(ColourMerges, PairsByFirstUse) {
    tilvarex::Palette palette{};
    palette[0] = {8, 8, 8};    // word of (1, 1, 1)
    palette[1] = {9, 9, 9};    // the same word, another colour
    palette[2] = {15, 15, 15}; // again
    palette[3] = {8, 8, 8};    // the colour of entry 0: no pair
    palette[4] = {10, 10, 10}; // the same word but never used
    palette[5] = {200, 0, 0};  // a word of its own
    const auto candidates = tilvarex::merge_candidates(palette);
    EXPECT_TRUE(candidates[0] && candidates[1] && candidates[2] && candidates[3] && candidates[4]);
    EXPECT_FALSE(candidates[5]);
    EXPECT_FALSE(candidates[6]);  // the black rest: one colour, one word
    tilvarex::FirstUses firstUse;
    firstUse.fill(tilvarex::kNotUsed);
    firstUse[2] = 5;  // the first of the word to appear
    firstUse[0] = 9;
    firstUse[1] = 12;
    firstUse[3] = 20;
    firstUse[5] = 1;
    const std::vector<tilvarex::ColourMerge> merges = tilvarex::colour_merges(palette, firstUse);
    ASSERT_EQ(merges.size(), 2u);
    EXPECT_EQ(merges[0].first, 2);
    EXPECT_EQ(merges[0].later, 0);
    EXPECT_EQ(merges[1].first, 2);
    EXPECT_EQ(merges[1].later, 1);

    // The reader finds the first uses of the marked entries, in a picture read a window at a time.
    fixture::Rows rows(4, Bytes(5, 5));
    rows[1][3] = 2;
    rows[3][0] = 1;
    fixture::Palette file_palette{};
    for (std::size_t i = 0; i < 6; ++i)
        file_palette[i] = {palette[i].blue, palette[i].green, palette[i].red, 0};
    const Bytes file = fixture::make_bitmap(5, 4, rows, file_palette);
    File in(fixture::stream_of(file));
    tilvarex::Picture picture;
    ASSERT_EQ(tilvarex::load_picture(in.get(), picture, nullptr, {8}), ReadStatus::ok);
    tilvarex::RowReader reader(picture);
    reader.watch(tilvarex::merge_candidates(picture.palette));
    for (tilvarex::RowRun run; reader.next(run);) {
    }
    EXPECT_EQ(reader.first_uses()[2], 1u * 5 + 3);
    EXPECT_EQ(reader.first_uses()[1], 3u * 5 + 0);
    EXPECT_EQ(reader.first_uses()[0], tilvarex::kNotUsed);
    EXPECT_EQ(tilvarex::colour_merges(picture.palette, reader.first_uses()).size(), 1u);
}

} // namespace
