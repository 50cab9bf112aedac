// Writes the fuzzer's seed corpus into a directory: pictures in every layout the reader takes
// (each head size, 1, 4 and 8 bits, run-length streams with every escape, short palettes, odd
// offsets, top-down rows, trailers), and heads of the fixed reading made hostile one field at a time.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/bitmap_writer.h"
#include "support/gif_writer.h"
#include "support/png_writer.h"

namespace {

using fixture::Bytes;
using fixture::Encoding;
using fixture::Layout;

// Takes the file by value, so each hostile seed changes its own copy and the base file stays as it
// was; the value goes in little-endian at byte `at`.
Bytes with(Bytes b, std::size_t at, std::uint32_t v) {
    fixture::put_u32le(b, at, v);
    return b;
}

Bytes picture(int width, int height, const Layout& layout = {}) {
    // The number of colours the rows may use is the layout's palette length where one is given,
    // else every index the depth allows, for example 16 for 4 bits.
    const unsigned colours = layout.entries ? unsigned(*layout.entries) : 1u << layout.depth;
    // The seed comes from the size, so every run writes the same bytes.
    fixture::Rows rows = fixture::random_rows(width, height, unsigned(width * 31 + height), colours);
    // Pixel x of the first row gets x / 5 % colours, so with 8 colours x 0 to 4 give 0 and x 5 to
    // 9 give 1.
    if (height > 1)  // a row of runs, for the run-length encoders
        for (std::size_t x = 0; x < rows[0].size(); ++x)
            rows[0][x] = std::uint8_t(x / 5 % colours);
    return fixture::make_bitmap(width, height, rows, fixture::distinct_palette(), layout);
}

// A run-length picture whose stream is given: every escape, by hand.
Bytes stream(Encoding encoding, int width, int height, const Bytes& codes) {
    // Builds a picture with the right depth for the encoding, then keeps only its head and palette
    // and puts the given codes after them.
    Bytes b = picture(width, height, {.depth = encoding == Encoding::rle4 ? 4u : 8u, .encoding = encoding});
    // Cuts the file at the pixel offset, read from its low two bytes.
    b.resize(b[10] | b[11] << 8);
    b.insert(b.end(), codes.begin(), codes.end());
    // The file size at byte 2 is rewritten to count the new stream.
    fixture::put_u32le(b, 2, std::uint32_t(b.size()));
    return b;
}

} // namespace

// Takes exactly one argument, the directory, which is created along with any parents it lacks;
// anything else prints the usage and returns 2.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIRECTORY\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    // Two bytes past the rows, with the size field at byte 2 made to count them, so the head
    // declares more than the rows need.
    Bytes surplus = fixture::undescribed(picture(3, 2));
    surplus.push_back(0x77);
    surplus.push_back(0x88);
    fixture::put_u32le(surplus, 2, std::uint32_t(surplus.size()));
    // A 5 by 3 file of the fixed reading, the base of every hostile head below.
    const Bytes small = fixture::undescribed(picture(5, 3));
    // The hostile heads change one field of the fixed reading each: 0xFFFFFFFD at byte 22 is a
    // height of -3; at byte 18, -1 still passes the width check while -4 fails it; writing
    // 0x00180001 at byte 26 sets the 16-bit field at 28 to 24, which the fixed reading refuses as
    // not 256 colours; a size of 0 or 0x80000000 leaves a negative block; a size of the file less
    // one leaves the block one byte short of the rows.
    const std::vector<std::pair<std::string, Bytes>> seeds = {
        // The fixed reading.
        {"1x1", fixture::undescribed(picture(1, 1))},
        {"16x4", fixture::undescribed(picture(16, 4))},
        {"17x5", fixture::undescribed(picture(17, 5))},
        {"0x3", fixture::undescribed(picture(0, 3))},
        {"32767x1", fixture::undescribed(picture(32767, 1))},
        {"surplus", surplus},
        {"top-down", with(small, 22, 0xFFFFFFFD)},
        {"width-minus-1", with(small, 18, 0xFFFFFFFF)},
        {"width-minus-4", with(small, 18, 0xFFFFFFFC)},
        {"bits-24", with(small, 26, 0x00180001)},
        {"size-0", with(small, 2, 0)},
        {"size-max", with(small, 2, 0x7FFFFFFF)},
        {"size-negative", with(small, 2, 0x80000000)},
        {"short-rows", with(small, 2, std::uint32_t(small.size() - 1))},
        {"truncated", Bytes(small.begin(), small.end() - 1)},
        {"29-bytes", Bytes(small.begin(), small.begin() + 29)},
        // Heads that describe themselves.
        {"v3-8", picture(17, 5)},
        {"os2-8", picture(17, 5, {.infoSize = 12})},
        {"os2-4", picture(9, 3, {.infoSize = 12, .depth = 4})},
        {"os2-1", picture(19, 3, {.infoSize = 12, .depth = 1})},
        {"v2-52", picture(6, 2, {.infoSize = 52})},
        {"v3-56", picture(6, 2, {.infoSize = 56})},
        {"os2v2-64", picture(6, 2, {.infoSize = 64})},
        {"v4-108", picture(6, 2, {.infoSize = 108, .entries = 40})},
        {"v5-124", picture(6, 2, {.infoSize = 124})},
        {"4-bit", picture(13, 4, {.depth = 4})},
        {"1-bit", picture(21, 4, {.depth = 1})},
        {"top-down-8", picture(7, 3, {.topDown = true})},
        {"top-down-1", picture(9, 3, {.depth = 1, .topDown = true})},
        {"short-palette", picture(7, 3, {.entries = 5})},
        {"offset-in-palette", picture(7, 3, {.entries = 9, .coloursUsed = 0})},
        {"offset-0", picture(7, 3, {.pixelOffset = 0})},
        {"gap", picture(7, 3, {.gap = 9})},
        {"trailer", picture(7, 3, {.trailer = 2})},
        {"rle8", picture(40, 6, {.encoding = Encoding::rle8})},
        {"rle8-v5", picture(40, 6, {.infoSize = 124, .encoding = Encoding::rle8, .entries = 12})},
        {"rle4", picture(41, 6, {.depth = 4, .encoding = Encoding::rle4})},
        {"rle8-escapes", stream(Encoding::rle8, 6, 4, {3, 1, 0, 0, 0, 3, 1, 2, 3, 0, 0, 2, 1, 1, 2, 9, 0, 0, 8, 4, 0, 1})},
        {"rle4-escapes", stream(Encoding::rle4, 7, 4, {3, 0x12, 0, 0, 0, 5, 0x12, 0x34, 0x50, 0, 0, 2, 1, 1, 8, 0x56, 0, 1})},
        {"rle8-no-end", stream(Encoding::rle8, 2, 2, {2, 1, 0, 0, 2, 2})},
        {"rle8-corrupt", stream(Encoding::rle8, 4, 2, {5, 1, 0, 1})},
        {"rle8-cut", stream(Encoding::rle8, 4, 2, {0, 4, 1})},
        {"bitfields", with(picture(4, 2), 30, 3)},
        {"too-wide", with(picture(4, 2), 18, 40000)},
    };
    // Each seed goes to its name with a .bmp suffix, written in binary by a stream that closes at
    // the end of the statement.
    for (const auto& [name, bytes] : seeds)
        std::ofstream(dir / (name + ".bmp"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));

    // PNGs of every colour type and depth, plain and Adam7, and truecolour bitmaps.
    const struct {
        // Each pair is a PNG colour type and bit depth, and each is written plain and with Adam7.
        int type, depth;
    } kinds[] = {{3, 1}, {3, 2}, {3, 4}, {3, 8}, {0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16},
                 {4, 8}, {4, 16}, {2, 8}, {2, 16}, {6, 8}, {6, 16}};
    for (const auto& k : kinds)
        for (const bool interlaced : {false, true}) {
            fixture::PngImage image{11, 6, k.type, k.depth, interlaced, {}, {}};
            const int channels = fixture::channels_of(k.type);
            // A linear congruential sequence seeded by type and depth, so every run gives the same
            // samples.
            unsigned v = unsigned(k.type * 31 + k.depth);
            for (int y = 0; y < image.height; ++y) {
                image.samples.emplace_back();
                for (int i = 0; i < image.width * channels; ++i) {
                    v = v * 1103515245u + 12345u;
                    // Few colours, so that truecolour pictures convert.
                    const unsigned value = (v >> 12) % 5 * 40;
                    // Depths under 8 take the value modulo 2^depth; at 16 bits it is multiplied by
                    // 257, so 40 becomes 10280, its byte repeated.
                    image.samples.back().push_back(std::uint16_t(k.depth < 8 ? value % (1u << k.depth)
                                                                : k.depth == 16 ? value * 257 : value));
                }
            }
            // An indexed PNG gets 2^depth - 1 entries, one fewer than its depth allows; entry i is
            // (i * 9, 255 - i, i * 5 + 3) cut to 8 bits, so entry 2 is (18, 253, 13).
            if (k.type == 3)
                for (int i = 0; i < (1 << k.depth) - 1; ++i)
                    image.plte.push_back({std::uint8_t(i * 9), std::uint8_t(255 - i), std::uint8_t(i * 5 + 3)});
            const Bytes png = fixture::png_file(image);
            // Names such as png-3-4-adam7.png.
            const std::string name = "png-" + std::to_string(k.type) + "-" + std::to_string(k.depth) +
                                     (interlaced ? "-adam7" : "") + ".png";
            std::ofstream(dir / name, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
        }
    // Two rows of three pixels with five distinct colours, since the first row repeats 0x123456;
    // every truecolour layout below draws them.
    const std::vector<std::vector<std::uint32_t>> pixels = {{0x123456, 0xFF00FF, 0x123456}, {0, 0x7C00, 0x03E0}};
    const std::vector<std::pair<std::string, fixture::TruecolourLayout>> truecolour = {
        {"24", {.depth = 24}},
        {"32", {.depth = 32}},
        {"16", {.depth = 16}},
        {"16-565", {.depth = 16, .masks = {{0xF800, 0x07E0, 0x001F}}}},
        {"32-masks-v5", {.infoSize = 124, .depth = 32, .masks = {{0x3FF00000, 0xFFC00, 0x3FF}}}},
        {"32-alpha-masks", {.depth = 32, .masks = {{0xFF0000, 0xFF00, 0xFF}}, .alphaMask = true}},
        {"24-top-down", {.depth = 24, .topDown = true}},
    };
    for (const auto& [name, layout] : truecolour) {
        const Bytes bmp = fixture::make_truecolour_bitmap(3, 2, pixels, layout);
        std::ofstream(dir / ("truecolour-" + name + ".bmp"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
    }

    // GIFs of every kind: global and local tables, interlace, several frames, a first image
    // smaller than the screen or past it, transparency.
    const std::vector<fixture::Colour> global = fixture::gif_table(8, 3), local = fixture::gif_table(32, 4);
    // A frame at the given place and size, its rows random indices below `colours` from the given
    // seed.
    auto frame = [](int left, int top, int width, int height, int colours, unsigned seed) {
        fixture::GifFrame f;
        f.left = left;
        f.top = top;
        f.width = width;
        f.height = height;
        f.rows = fixture::random_rows(width, height, seed, unsigned(colours));
        return f;
    };
    // One frame each for interlacing, a 32-entry local table, and index 2 marked transparent.
    fixture::GifFrame interlaced = frame(0, 0, 5, 11, 8, 1), with_local = frame(0, 0, 6, 4, 32, 2),
                      transparent = frame(0, 0, 6, 4, 8, 3);
    interlaced.interlaced = true;
    with_local.local = local;
    transparent.transparent = 2;
    // In "past", a 4 by 3 screen holds a 5 by 4 image at (2, 1), which reaches column 7 and row 5,
    // so the fuzzer expects a 7 by 5 picture; in "smaller" the image lies inside the screen.
    const std::vector<std::pair<std::string, fixture::GifImage>> gifs = {
        {"global", {6, 4, global, 0, {frame(0, 0, 6, 4, 8, 5)}}},
        {"local", {6, 4, {}, 0, {with_local}}},
        {"interlaced", {5, 11, global, 0, {interlaced}}},
        {"frames", {6, 4, global, 0, {frame(0, 0, 6, 4, 8, 6), frame(1, 1, 2, 2, 8, 7), frame(0, 0, 3, 3, 8, 8)}}},
        {"smaller", {9, 7, global, 5, {frame(2, 3, 4, 2, 8, 9)}}},
        {"past", {4, 3, global, 1, {frame(2, 1, 5, 4, 8, 10)}}},
        {"transparent", {6, 4, global, 0, {transparent}}},
    };
    // Each GIF is written with a .gif suffix.
    for (const auto& [name, image] : gifs) {
        const Bytes gif = fixture::gif_file(image);
        std::ofstream(dir / ("gif-" + name + ".gif"), std::ios::binary)
            .write(reinterpret_cast<const char*>(gif.data()), std::streamsize(gif.size()));
    }
    return 0;
}
