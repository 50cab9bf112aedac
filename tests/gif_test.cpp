// The GIF reader in-process: a table of GIF kinds written with giflib's encoder, each read whole and
// a window at a time, and a table of faults made from them.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "input/input.h"
#include "support/gif_writer.h"
#include "support/loaded.h"

namespace {

using fixture::Bytes;
using fixture::Colour;
using fixture::GifFrame;
using fixture::GifImage;
using fixture::Rows;
using tilvarex::ReadStatus;

// Random rows reduced modulo colours, so every index fits a table of that many entries; each
// call's seed makes each frame's pixels differ.
Rows pattern(int width, int height, int colours, unsigned seed) {
    Rows rows = fixture::random_rows(width, height, seed);
    for (Bytes& row : rows)
        for (std::uint8_t& p : row)
            p = std::uint8_t(p % colours);
    return rows;
}

// The picture a GIF's first frame gives: the screen (or more), the background index where the
// frame draws nothing.
Rows placed(const GifImage& image) {
    // Only the first frame counts; for "a first image past the screen" a 4x4 screen and a 5x3
    // frame at (2, 3) give a canvas max(4, 7) = 7 wide and max(4, 6) = 6 high, filled with
    // background index 9.
    const GifFrame& f = image.frames.front();
    const int width = std::max(image.screenWidth, f.left + f.width);
    const int height = std::max(image.screenHeight, f.top + f.height);
    Rows rows(std::size_t(height), Bytes(std::size_t(width), std::uint8_t(image.background)));
    for (int y = 0; y < f.height; ++y)
        for (int x = 0; x < f.width; ++x)
            rows[std::size_t(f.top + y)][std::size_t(f.left + x)] = f.rows[std::size_t(y)][std::size_t(x)];
    return rows;
}

struct Kind {
    const char* name;
    GifImage image;
    // Frames the reader should count; only the three-frame kind sets more than 1.
    std::uint64_t frames = 1;
};

GifFrame frame(int left, int top, int width, int height, Rows rows) {
    GifFrame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.rows = std::move(rows);
    return f;
}

std::vector<Kind> kinds() {
    const std::vector<Colour> global = fixture::gif_table(16, 1), local = fixture::gif_table(256, 2);
    const GifFrame whole = frame(0, 0, 9, 5, pattern(9, 5, 16, 3));
    GifFrame interlaced = frame(0, 0, 6, 19, pattern(6, 19, 16, 4));
    interlaced.interlaced = true;
    const GifFrame small = frame(2, 1, 3, 2, pattern(3, 2, 16, 5));
    const GifFrame past = frame(2, 3, 5, 3, pattern(5, 3, 16, 6));
    GifFrame with_local = frame(0, 0, 9, 5, pattern(9, 5, 256, 7));
    with_local.local = local;
    GifFrame transparent = whole;
    transparent.transparent = 3;
    const GifFrame second = frame(1, 1, 2, 2, pattern(2, 2, 16, 8));
    // Two colours, so codes of two bits: index 3 is past the table.
    const GifFrame beyond = frame(0, 0, 4, 2, {{0, 1, 2, 3}, {3, 3, 1, 0}});
    return {
        {"global table", {9, 5, global, 0, {whole}}},
        {"local table over the global one", {9, 5, global, 0, {with_local}}},
        {"local table alone", {9, 5, {}, 0, {with_local}}},
        {"interlaced", {6, 19, global, 0, {interlaced}}},
        {"a first image smaller than the screen", {8, 5, global, 4, {small}}},
        {"a first image past the screen", {4, 4, global, 9, {past}}},
        {"transparency kept as stored", {9, 5, global, 0, {transparent}}},
        {"three frames", {9, 5, global, 0, {whole, second, second}}, 3},
        {"indices past the table", {4, 2, fixture::gif_table(2, 9), 0, {beyond}}},
    };
}

// Each kind is loaded with windows of 0, 7 and 1 << 20, and rows and palette must match at every
// window.
TEST(Gif, EveryKindWholeAndWindowed) {
    for (const Kind& k : kinds()) {
        SCOPED_TRACE(k.name);
        const Bytes file = fixture::gif_file(k.image);
        const Rows expected = placed(k.image);
        // The expected palette is the first frame's local table if it has one, else the global
        // table; every entry past it must read black.
        const std::vector<Colour>& table =
            k.image.frames.front().local.empty() ? k.image.global : k.image.frames.front().local;
        for (const std::size_t window : {std::size_t(0), std::size_t(7), std::size_t(1) << 20}) {
            SCOPED_TRACE(window);
            const fixture::Loaded l = fixture::load(file, window);
            ASSERT_EQ(l.status, ReadStatus::ok);
            EXPECT_EQ(l.rows, expected);
            const Colour black{0, 0, 0};
            for (std::size_t i = 0; i < 256; ++i)
                EXPECT_EQ(fixture::colour_of(l.picture.palette[i]), i < table.size() ? table[i] : black) << "entry " << i;
            EXPECT_TRUE(l.facts.gif);
            EXPECT_EQ(l.facts.screenWidth, std::uint32_t(k.image.screenWidth));
            if (window == 0) {
                EXPECT_EQ(l.facts.frames, k.frames);
            }
        }
    }
}

// Where the parts of a file written by giflib's encoder stand.
struct Parts {
    std::size_t descriptor = 0;  // the first image descriptor (0x2C)
    std::size_t codeSize = 0;    // the minimum code size, after any local table
};

Parts parts_of(const Bytes& file) {
    // The signature and screen descriptor take 13 bytes; bit 7 of byte 10 flags a global table of
    // 3 << (n + 1) bytes, n its low three bits, so 16 entries (n = 3) take 48 and the search
    // starts at 61.
    std::size_t at = 13 + (file[10] & 0x80 ? 3u << ((file[10] & 7) + 1) : 0);
    while (file.at(at) == 0x21) {  // extensions
        at += 2;
        // An extension is 0x21 and a label, then sub-blocks each led by its length, up to a block
        // of length 0.
        while (file.at(at) != 0)
            at += file[at] + 1u;
        ++at;
    }
    // The packed flags follow the descriptor's 0x2C and four two-byte fields (left, top, width,
    // height); a local table is sized as the global one, and the code size byte comes after it.
    const std::size_t flags = at + 9;
    return {at, flags + 1 + (file[flags] & 0x80 ? 3u << ((file[flags] & 7) + 1) : 0)};
}

TEST(Gif, Faults) {
    // The three-frame kind, so the later frames can be cut while the first stays whole.
    const GifImage two_frames = kinds()[7].image;
    const Bytes good = fixture::gif_file(two_frames);
    const Parts p = parts_of(good);
    // Overwrites bytes in a copy of the good file; p.codeSize + 2 lands past the code size byte
    // and its sub-block length, on the LZW data itself.
    auto with = [&](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes file = good;
        std::copy(bytes.begin(), bytes.end(), file.begin() + std::ptrdiff_t(at));
        return file;
    };
    auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(size)); };
    // The head without its global table of 16 entries, and the flag that said it was there.
    Bytes no_table(good.begin(), good.begin() + 13);
    // Clearing bit 7 and dropping the 48 table bytes (16 entries of three) leaves frames with no
    // table to index.
    no_table[10] &= 0x7F;
    no_table.insert(no_table.end(), good.begin() + 13 + 48, good.end());
    Bytes trailing = good;
    // Anything after the trailer, even a byte that starts an image, must be ignored: the case
    // expects ok.
    trailing.insert(trailing.end(), {'j', 'u', 'n', 'k', 0, 0x2C});
    // Two pixels, but the LZW stream says clear then end of information right away.
    const Bytes early_end = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
                             0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 1, 0x2C, 0, 0x3B};
    // Offsets into a descriptor: left at +1, width at +5, height at +7, all little-endian, so
    // {0xFF, 0x7F} puts the left edge at 32767 and the frame past it; the screen width sits at
    // file offset 6, and {0x40, 0x9C} makes it 40000.
    const struct {
        const char* name;
        Bytes file;
        ReadStatus status;
    } cases[] = {
        {"whole", good, ReadStatus::ok},
        {"bytes after the trailer", trailing, ReadStatus::ok},
        {"the later frames cut short", cut(good.size() - 4), ReadStatus::ok},
        {"no colour table", no_table, ReadStatus::data_corrupt},
        {"image width 0", with(p.descriptor + 5, {0, 0}), ReadStatus::size_out_of_range},
        {"image height 0", with(p.descriptor + 7, {0, 0}), ReadStatus::size_out_of_range},
        {"screen 40000 wide", with(6, {0x40, 0x9C}), ReadStatus::size_out_of_range},
        {"image reaching past 32767", with(p.descriptor + 1, {0xFF, 0x7F}), ReadStatus::size_out_of_range},
        {"minimum code size 1", with(p.codeSize, {1}), ReadStatus::data_corrupt},
        {"minimum code size 9", with(p.codeSize, {9}), ReadStatus::data_corrupt},
        {"bad LZW codes", with(p.codeSize + 2, {0xFF, 0xFF, 0xFF, 0xFF}), ReadStatus::data_corrupt},
        {"LZW data that ends before the last pixel", early_end, ReadStatus::data_corrupt},
        {"cut in the screen descriptor", cut(9), ReadStatus::truncated},
        {"cut in the colour table", cut(30), ReadStatus::truncated},
        {"cut in the first image's data", cut(p.codeSize + 4), ReadStatus::truncated},
        {"no image at all", {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0x3B}, ReadStatus::data_corrupt},
    };
    // Every fault is loaded with window 0 and with window 9, and both must give the case's status.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const std::size_t window : {std::size_t(0), std::size_t(9)})
            EXPECT_EQ(fixture::load(c.file, window).status, c.status) << "window " << window;
    }
}

} // namespace
