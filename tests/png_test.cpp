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
#include "support/loaded.h"
#include "support/png_writer.h"

namespace {

using fixture::Bytes;
using fixture::File;
using tilvarex::ReadStatus;

using fixture::Colour;
using fixture::PngImage;
using fixture::channels_of;
using fixture::png_file;
using fixture::Loaded;
using fixture::load;
using fixture::colour_of;
using fixture::expect_truecolour;

// Samples from a fixed seed, below 2^depth.
std::vector<std::vector<std::uint16_t>> samples(int width, int height, int channels, int depth, unsigned seed) {
    // The samples come from a linear congruential generator seeded by the caller, so each run
    // gives the same rows.
    std::vector<std::vector<std::uint16_t>> rows;
    rows.resize(std::size_t(height));
    unsigned v = seed;
    for (auto& row : rows)
        for (int i = 0; i < width * channels; ++i) {
            v = v * 1103515245u + 12345u;
            // Bits from 9 upward are masked to the depth; at depth 4 the mask is 15, at depth 16
            // it is 65535.
            row.push_back(std::uint16_t((v >> 9) & ((1u << depth) - 1)));
        }
    return rows;
}

// Each indexed and grey PNG kind, plain and Adam7, at three sizes: the rows must hold each pixel's
// first sample (its high byte at 16 bits) and the palette must match the PLTE or a grey ramp.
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
                // The seed mixes width and depth: 13 x 9 at 4 bits gives seed 95.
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
                        // Only the first of each pixel's channels is compared, so a grey-alpha
                        // pixel is checked by its grey sample and its alpha is passed over.
                        const unsigned stored = s.samples[std::size_t(y)][std::size_t(x * channels)];
                        EXPECT_EQ(l.rows[std::size_t(y)][std::size_t(x)], k.depth == 16 ? stored >> 8 : stored);
                    }
                for (unsigned v = 0; v < 256; ++v) {
                    Colour expected{0, 0, 0};
                    if (k.colourType == PNG_COLOR_TYPE_PALETTE) {
                        // An entry past the PLTE keeps the black it started with.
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

// Every truecolour kind, 8 and 16 bits, plain and Adam7, must give a palette and rows that match
// the expected colour of each pixel, as checked by expect_truecolour.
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
                        // Forty colours in all, since (x * 7 + y * 3) is taken mod 40.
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

// 256 colours convert; a 257th colour word is refused, and colours and words are counted exactly.
TEST(Png, TwoHundredFiftySixColoursAndOneMore) {
    for (const int colours : {256, 257, 3000}) {
        SCOPED_TRACE(colours);
        PngImage s{64, 64, PNG_COLOR_TYPE_RGB, 8, false, {}, {}};
        std::vector<std::vector<Colour>> expected(64);
        for (int y = 0; y < 64; ++y) {
            s.samples.emplace_back();
            for (int x = 0; x < 64; ++x) {
                const int c = (y * 64 + x) % colours;
                // Red and green are multiples of 8, and blue's +1 is lost when 8 bits drop to 5.
                // Each c therefore has its own word (red c % 32, green c / 32 % 32, blue c /
                // 1024), so the count of words equals the count of colours.
                const Colour colour{std::uint8_t(c % 32 * 8), std::uint8_t(c / 32 % 32 * 8), std::uint8_t(c / 1024 * 8 + 1)};
                expected[std::size_t(y)].push_back(colour);
                s.samples.back().insert(s.samples.back().end(), {colour.red, colour.green, colour.blue});
            }
        }
        // A 64 x 64 picture has 4096 pixels, enough for all of the 3000 colours to appear.
        const Loaded l = load(png_file(s));
        if (colours == 256) {
            expect_truecolour(l, expected);
        } else {
            EXPECT_EQ(l.status, ReadStatus::too_many_colours);
            EXPECT_EQ(l.facts.colours, std::uint64_t(colours));
            EXPECT_EQ(l.facts.words, std::uint64_t(colours));
        }
    }
}

// The chunk starting at `at` (its length field), and where the next starts.
std::size_t chunk_end(const Bytes& f, std::size_t at) {
    // The length field is big-endian.
    const std::size_t length = std::size_t(f[at]) << 24 | std::size_t(f[at + 1]) << 16 | std::size_t(f[at + 2]) << 8 | f[at + 3];
    // 12 covers the length, type and CRC fields around the data.
    return at + 12 + length;
}
std::size_t find_chunk(const Bytes& f, const char* type) {
    // The walk starts after the 8-byte signature and stops once fewer than 8 bytes remain.
    for (std::size_t at = 8; at + 8 <= f.size(); at = chunk_end(f, at))
        if (std::memcmp(&f[at + 4], type, 4) == 0)
            return at;
    // 0 means not found, since no chunk can start inside the signature.
    return 0;
}

TEST(Png, FaultsAndWhatIsForgiven) {
    PngImage s{9, 7, PNG_COLOR_TYPE_PALETTE, 8, false, {}, {}};
    s.samples = samples(9, 7, 1, 8, 5);
    // All 256 entries are given, so every 8-bit sample has a colour.
    for (int i = 0; i < 256; ++i)
        s.plte.push_back({std::uint8_t(i), std::uint8_t(i / 2), std::uint8_t(255 - i)});
    const Bytes good = png_file(s);
    const std::size_t ihdr = find_chunk(good, "IHDR"), plte = find_chunk(good, "PLTE"), idat = find_chunk(good, "IDAT"),
                      text = find_chunk(good, "tEXt"), iend = find_chunk(good, "IEND");
    // A zero offset would mean the writer left out a chunk that the cases below cut or change.
    ASSERT_TRUE(ihdr && plte && idat && text && iend);
    auto changed = [&](std::size_t at, std::uint8_t flip) {
        Bytes f = good;
        // XOR with flip toggles the chosen bits of one byte in a copy, leaving good as it was.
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
            // IHDR's data starts at 16 (8 signature + 4 length + 4 type): width at 16 to 19,
            // height at 20 to 23, each written big-endian.
            f[16 + std::size_t(i)] = std::uint8_t(width >> (24 - 8 * i));
            f[20 + std::size_t(i)] = std::uint8_t(height >> (24 - 8 * i));
        }
        return f;
    };
    // chunk_end less 4 is where IDAT's CRC starts, so one byte before it is the last byte of the
    // zlib stream.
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
             // A high length byte of 0x5F makes the length at least 0x5F000000, about 1.6e9 bytes.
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
    // The claimed 32767 x 32767 picture must be refused as corrupt rather than as out of range.
    EXPECT_EQ(huge.status, ReadStatus::data_corrupt);
    // No bytes asked for shows that the refusal comes before any allocation for the pixels.
    EXPECT_EQ(huge.facts.bytesAsked, 0u);
    // Each read whole, and decoded as its rows are read (two rows a window): the same verdict.
    for (const auto& c : cases) {
        // A window of 0 reads the picture whole; 2 * 9 = 18 bytes is two rows of one-byte pixels.
        for (const std::size_t window : {std::size_t(0), std::size_t(2 * s.width)}) {
            SCOPED_TRACE(std::string(c.name) + (window ? ", rows decoded as they are read" : ""));
            const Loaded l = load(c.file, window);
            // Both ways of reading must give the same status for each case.
            EXPECT_EQ(l.status, c.status);
            if (c.status == ReadStatus::ok) {
                fixture::Rows rows;
                for (const auto& row : s.samples)
                    rows.emplace_back(row.begin(), row.end());
                // The good cases must give rows equal to the 8-bit samples, narrowed to bytes.
                EXPECT_EQ(l.rows, rows);
            }
        }
    }
}

} // namespace
