// Bitmap input in-process: the fixed reading (the head's fields, the checks in their order, the row
// walk from the end of the block), then heads that describe themselves, run-length streams and the
// order of their checks.

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <thread>

#if defined(__unix__)
#include <unistd.h>
#endif

#include "bitmap/bitmap.h"
#include "input/input.h"
#include "bitmap/head.h"
#include "support/bitmap_fixture.h"
#include "support/hostile_heads.h"
#include "support/loaded.h"

namespace {

using fixture::Bytes;
using fixture::make_bitmap;
using fixture::put_u16le;
using fixture::put_u32le;
using tilvarex::ReadStatus;

using fixture::File;

// A stream that cannot be made fails the test and is reported as a read error, so the loader is
// never handed null.
ReadStatus load(const Bytes& file, tilvarex::Picture& bitmap) {
    File in(fixture::stream_of(file));
    if (!in) {
        ADD_FAILURE() << "no temporary stream";
        return ReadStatus::read_error;
    }
    return tilvarex::load_picture(in.get(), bitmap);
}

// Row r of a picture whose rows are in memory, as every whole read leaves them.
const std::uint8_t* row_of(const tilvarex::Picture& b, std::size_t r) {
    // std::get throws if the rows are not held in memory, which fails the test that asked for
    // them.
    return std::get<tilvarex::MemoryRows>(b.rows).row(r);
}

// A row with its filler, as the fixed reading stores it.
Bytes bytes_of_row(const tilvarex::Picture& b, std::size_t r) {
    // The stride's filler bytes past the pixels are included, so tests can see what the reader
    // kept there.
    const std::uint8_t* row = row_of(b, r);
    return Bytes(row, row + b.geometry.stride);
}

TEST(Geometry, LowHalfOfEachFieldAndStrideWithin16Bits) {
    const struct {
        std::uint32_t field;
        std::int16_t width;
        std::uint16_t stride;
    } cases[] = {
        {0, 0, 0},           {1, 1, 4},           {3, 3, 4},           {4, 4, 4},
        {16, 16, 16},        {17, 17, 20},        {32764, 32764, 32764}, {32765, 32765, 32768},
        {32767, 32767, 32768}, {0xFFFFFFFF, -1, 0}, {0xFFFFFFFD, -3, 0}, {0xFFFFFFFC, -4, 65532},
        {0x8000, -32768, 32768}, {0x00010003, 3, 4}, {0xABCD0011, 17, 20},
    };
    // Worked strides: width 17 gives (17 + 3) & ~3 = 20. Width -1 is 0xFFFF, and 0xFFFF + 3 rounds
    // to 0x10000, whose low 16 bits are 0. Width -4 is 0xFFFC, giving 65532. A field's high half
    // is dropped, so 0xABCD0011 reads as 17.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Bytes file = make_bitmap(0, 0, {});
        // The same value goes into both the width and the height field, so the expected height is
        // the width column.
        put_u32le(file, 18, c.field);
        put_u32le(file, 22, c.field);
        tilvarex::BitmapHeader header;
        // image_geometry is given the header bytes directly, without a load.
        std::copy(file.begin(), file.end(), header.bytes.begin());
        const auto g = tilvarex::image_geometry(header);
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.width);
        EXPECT_EQ(g.stride, c.stride);
    }
}

TEST(Geometry, BlockSizeIsTheSignedFileSizeFieldLessTheHead) {
    const struct {
        std::uint32_t field;
        std::int64_t size;
    } cases[] = {
        {0, -1078}, {1077, -1}, {1078, 0}, {1079, 1}, {0x7FFFFFFF, 0x7FFFFFFF - 1078},
        {0x80000000, -0x80000000LL - 1078}, {0x80000435, -0x80000000LL + 0x435 - 1078}, {0xFFFFFFFF, -1079},
    };
    // The file-size field at byte 2 is read as a signed 32-bit number, and 1078 (14 + 40 + 256 x
    // 4) is taken off. So 0 gives -1078, and 0xFFFFFFFF, which is -1, gives -1079.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        tilvarex::BitmapHeader header;
        // The field is written little-endian, one byte at a time.
        header.bytes[2] = std::uint8_t(c.field);
        header.bytes[3] = std::uint8_t(c.field >> 8);
        header.bytes[4] = std::uint8_t(c.field >> 16);
        header.bytes[5] = std::uint8_t(c.field >> 24);
        EXPECT_EQ(tilvarex::pixel_block_size(header), c.size);
    }
}

TEST(ColourWords, FiveBitsPerChannelBlueHighRedLow) {
    const struct {
        std::uint8_t blue, green, red;
        std::uint16_t word;
    } cases[] = {
        {255, 128, 8, 0x7E01}, {0, 0, 255, 0x001F}, {255, 0, 0, 0x7C00},
        {0, 255, 0, 0x03E0},   {255, 255, 255, 0x7FFF}, {7, 7, 7, 0x0000},
    };
    // Each channel keeps its top five bits. Blue 255 gives 31 << 10 = 0x7C00, green 128 gives 16
    // << 5 = 0x200, and red 8 gives 1, together 0x7E01. A value of 7 in every channel keeps no
    // bits and gives 0.
    for (const auto& c : cases) {
        tilvarex::BitmapHeader header;
        // Entry 200 starts 54 + 4 x 200 bytes in, after the 14-byte file head and the 40-byte
        // information head. Each entry is stored as blue, green, red, reserved.
        header.bytes[54 + 4 * 200] = c.blue;
        header.bytes[54 + 4 * 200 + 1] = c.green;
        header.bytes[54 + 4 * 200 + 2] = c.red;
        header.bytes[54 + 4 * 200 + 3] = 0xFF;  // reserved: ignored
        const tilvarex::Palette palette = tilvarex::fixed_palette(header);
        EXPECT_EQ(tilvarex::colour_word(palette[200]), c.word);
        // The neighbouring entry must stay 0, so each entry is read from its own four bytes only.
        EXPECT_EQ(tilvarex::colour_word(palette[199]), 0);
    }
}

TEST(RowWalk, TopRowIsStoredLastAndFillerStaysInTheStride) {
    tilvarex::Picture b;
    // In this 3 x 2 picture each 3-pixel row is stored in a 4-byte stride, so the block is 8 bytes
    // and each row keeps one filler byte.
    ASSERT_EQ(load(fixture::undescribed(make_bitmap(3, 2, {{0x00, 0x01, 0x02}, {0x03, 0x04, 0x05}})), b), ReadStatus::ok);
    EXPECT_EQ(b.block.size, 8u);
    EXPECT_EQ(b.geometry.stride, 4);
    // Row 0 is the top row, which a bottom-up bitmap stores last. Its filler byte comes back as
    // the file held it.
    EXPECT_EQ(bytes_of_row(b, 0), (Bytes{0x00, 0x01, 0x02, 0xEE}));
    EXPECT_EQ(bytes_of_row(b, 1), (Bytes{0x03, 0x04, 0x05, 0xEE}));
}

TEST(RowWalk, RowsAreFoundFromTheEndOfTheBlock) {
    // Rows 03 04 05 F0 (bottom) and 00 01 02 F0 (top), then two bytes the file-size field counts.
    Bytes file = fixture::undescribed(make_bitmap(3, 2, {{0x00, 0x01, 0x02}, {0x03, 0x04, 0x05}}));
    // Bytes 3 and 7 of the block are the two filler bytes. The two extra bytes lengthen the block
    // to 10, through the file-size field.
    file[1078 + 3] = file[1078 + 7] = 0xF0;
    file.push_back(0x77);
    file.push_back(0x88);
    put_u32le(file, 2, std::uint32_t(file.size()));
    tilvarex::Picture b;
    ASSERT_EQ(load(file, b), ReadStatus::ok);
    // Counting back from the block's end, the last 4 bytes, 02 F0 77 88, are row 0, and the 4
    // before them, 05 F0 00 01, are row 1. The first two bytes are never reached.
    EXPECT_EQ(bytes_of_row(b, 0), (Bytes{0x02, 0xF0, 0x77, 0x88}));
    EXPECT_EQ(bytes_of_row(b, 1), (Bytes{0x05, 0xF0, 0x00, 0x01}));
}

// A file-size field far larger than the picture, over a sparse file that holds it: only the rows
// are kept, whatever the block.
TEST(RowWalk, SurplusIsPassedOverNotKept) {
    const fixture::Rows rows = fixture::random_rows(13, 7, 5);
    const Bytes small = fixture::undescribed(make_bitmap(13, 7, rows));
    // This is just under 2 GiB. The file is sparse: it holds only the head and, at the very end of
    // the block, the pixels, so the gap is never written.
    constexpr std::uint32_t kFileSize = 0x7FFFFFF0;
    Bytes head(small.begin(), small.begin() + 1078);
    put_u32le(head, 2, kFileSize);
    File in(std::tmpfile());
    ASSERT_TRUE(in);
    std::fwrite(head.data(), 1, head.size(), in.get());
    // The pixels land at the end of the block the field describes, which is where rows are found
    // from.
    ASSERT_EQ(std::fseek(in.get(), long(kFileSize - (small.size() - 1078)), SEEK_SET), 0);
    std::fwrite(small.data() + 1078, 1, small.size() - 1078, in.get());
    std::rewind(in.get());
    tilvarex::Picture b;
    ASSERT_EQ(tilvarex::load_picture(in.get(), b), ReadStatus::ok);
    // Only 7 rows of stride 16 (13 rounded up) are kept, not the whole block the field describes.
    EXPECT_EQ(b.block.size, 16u * 7u);
    for (std::size_t r = 0; r < 7; ++r)
        EXPECT_EQ(Bytes(row_of(b, r), row_of(b, r) + 13), rows[r]);
}

TEST(RowWalk, SurplusAtTheStartOfTheBlockIsNeverVisited) {
    Bytes file = fixture::undescribed(make_bitmap(2, 1, {{0x10, 0x20}}));
    // Three bytes before the pixels make a 7-byte block. The single 4-byte row is its last four
    // bytes, 10 20 EE EE.
    file.insert(file.begin() + 1078, {0x99, 0x99, 0x99});
    put_u32le(file, 2, std::uint32_t(file.size()));
    tilvarex::Picture b;
    ASSERT_EQ(load(file, b), ReadStatus::ok);
    EXPECT_EQ(bytes_of_row(b, 0), (Bytes{0x10, 0x20, 0xEE, 0xEE}));
}

// A head of the fixed reading made hostile one field at a time, and what the reader makes of it.
TEST(Checks, HostileHeadsInTheirOrder) {
    // Each hostile head brings its own name and expected status from the fixture.
    for (const fixture::HostileHead& c : fixture::hostile_heads()) {
        SCOPED_TRACE(c.name);
        tilvarex::Picture b;
        EXPECT_EQ(load(c.file, b), c.status);
    }
}

TEST(Checks, EmptyBlockIsNoFailure) {
    tilvarex::Picture b;
    // Width 0 gives stride 0 and so an empty block, yet the height stays 5 and the load succeeds.
    ASSERT_EQ(load(fixture::undescribed(make_bitmap(0, 5, fixture::Rows(5))), b), ReadStatus::ok);
    EXPECT_EQ(b.block.size, 0u);
    EXPECT_EQ(b.geometry.height, 5);
}

TEST(Checks, WidestRowsAreWalkedWhole) {
    const fixture::Rows rows = fixture::random_rows(32767, 2, 7);
    tilvarex::Picture b;
    // 32767 is the widest positive 16-bit width, and its stride, 32768, is the largest. Both rows
    // must come back whole.
    ASSERT_EQ(load(fixture::undescribed(make_bitmap(32767, 2, rows)), b), ReadStatus::ok);
    EXPECT_EQ(b.geometry.stride, 32768);
    for (std::size_t r = 0; r < 2; ++r) {
        const std::uint8_t* row = row_of(b, r);
        EXPECT_EQ(Bytes(row, row + 32767), rows[r]);
    }
}

#if defined(__unix__)
// The picture tilvarex reads from a pipe that a second thread fills with the bytes and closes.
ReadStatus load_through_pipe(const Bytes& bytes, tilvarex::Picture& picture) {
    int ends[2];
    // ends[0] is the read end and ends[1] the write end.
    if (pipe(ends) != 0)
        return ReadStatus::read_error;
    // The writer runs on its own thread, so that a file larger than the pipe's buffer does not
    // block before anything reads. Closing the write end gives the reader its end of file.
    std::thread writer([&] {
        for (std::size_t done = 0; done < bytes.size();) {
            // write may take fewer bytes than asked, so the loop goes on from where it stopped; an
            // error or a zero return ends it early.
            const ssize_t n = write(ends[1], bytes.data() + done, bytes.size() - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        close(ends[1]);
    });
    // fdopen wraps the read end in a stream, which File then holds.
    File in(fdopen(ends[0], "rb"));
    const ReadStatus status = tilvarex::load_picture(in.get(), picture);
    // The join comes after the load, since the load is what drains the pipe.
    writer.join();
    return status;
}

// A pipe tells no size, so the block is read in growing steps; it must come out whole all the same,
// and a pipe that ends early is found truncated.
TEST(Checks, BlockFromAPipeIsReadInGrowingSteps) {
    // This is 1500 x 1500 bytes with a stride of exactly 1500, far more than a pipe holds at once.
    const fixture::Rows rows = fixture::random_rows(1500, 1500, 3);
    const Bytes good = fixture::undescribed(make_bitmap(1500, 1500, rows));
    // The whole file is sent, and then the file less its last byte, which must read as truncated.
    for (const std::size_t sent : {good.size(), good.size() - 1}) {
        SCOPED_TRACE(sent);
        tilvarex::Picture b;
        const ReadStatus status = load_through_pipe(Bytes(good.begin(), good.begin() + std::ptrdiff_t(sent)), b);
        if (sent == good.size()) {
            ASSERT_EQ(status, ReadStatus::ok);
            // Only the top and bottom rows are compared with the rows written.
            const std::uint8_t* top = row_of(b, 0);
            const std::uint8_t* bottom = row_of(b, 1499);
            EXPECT_EQ(Bytes(top, top + 1500), rows[0]);
            EXPECT_EQ(Bytes(bottom, bottom + 1500), rows[1499]);
        } else {
            EXPECT_EQ(status, ReadStatus::truncated);
        }
    }
}
#endif

#if defined(__unix__)
// A bottom-up truecolour bitmap is read top row first where the file can be sought, and bottom
// row first from a pipe, its colours numbered again afterwards: the same picture either way, in
// windows of rows too (a picture taller than a window).
TEST(TruecolourBitmap, PipeAndFileGiveTheSamePicture) {
    const int width = 300, height = 1200;  // 900-byte rows: a window of 1165 rows and a second one
    std::vector<std::vector<std::uint32_t>> pixels(height, std::vector<std::uint32_t>(width));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[std::size_t(y)][std::size_t(x)] = std::uint32_t((x / 7 + y * 13) % 200) * 0x010203u;
    const Bytes file = fixture::make_truecolour_bitmap(width, height, pixels, {});
    const fixture::Loaded sought = fixture::load(file);
    // `sought` is the picture loaded from a stream that can be sought.
    ASSERT_EQ(sought.status, ReadStatus::ok);
    tilvarex::Picture piped;
    const ReadStatus status = load_through_pipe(file, piped);
    ASSERT_EQ(status, ReadStatus::ok);
    // Each load numbers its colours on its own, so the palettes must agree entry by entry as
    // colour words.
    for (std::size_t i = 0; i < 256; ++i)
        ASSERT_EQ(tilvarex::colour_word(piped.palette[i]), tilvarex::colour_word(sought.picture.palette[i])) << i;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = row_of(piped, std::size_t(y));
        ASSERT_EQ(Bytes(row, row + width), sought.rows[std::size_t(y)]) << y;
    }
    // Numbered top row first: the top-left pixel's colour is entry 0.
    EXPECT_EQ(sought.rows[0][0], 0);
}
#endif

// --- Heads that describe themselves ---

using fixture::Encoding;
using fixture::Layout;
using fixture::Rows;

// What a described file decodes to: its palette words and its rows, top row first.
struct Decoded {
    ReadStatus status = ReadStatus::ok;
    int width = 0, height = 0;
    std::vector<std::uint16_t> palette;
    Rows rows;
};

Decoded decode(const Bytes& file) {
    tilvarex::Picture p;
    // Copies out the geometry, each palette entry as its colour word, and every row without its
    // filler (pixels_per_row bytes), whatever the status of the load.
    Decoded d;
    d.status = load(file, p);
    d.width = p.geometry.width;
    d.height = p.geometry.height;
    for (const tilvarex::PaletteEntry& e : p.palette)
        d.palette.push_back(tilvarex::colour_word(e));
    for (std::size_t r = 0; r < tilvarex::row_count(p.geometry); ++r)
        d.rows.emplace_back(row_of(p, r), row_of(p, r) + tilvarex::pixels_per_row(p.geometry));
    return d;
}

// The palette words a file with `entries` entries of the distinct palette must give.
std::vector<std::uint16_t> words(std::size_t entries) {
    const fixture::Palette palette = fixture::distinct_palette();
    // Entries past `entries` are expected to read as word 0.
    std::vector<std::uint16_t> w(256, 0);
    for (std::size_t i = 0; i < entries; ++i)
        w[i] = fixture::expected_word(palette[i]);
    return w;
}

// Each head size, depth, palette count, pixel offset, row order and trailer, on a picture whose
// width leaves filler in every stored row.
TEST(DescribedHeads, ConvertToExactlyTheirPicture) {
    // Each case's `entries` is how many palette entries the head makes count, and so how many
    // words come back non-zero.
    const struct {
        const char* name;
        Layout layout;
        std::size_t entries;  // palette entries that count
    } cases[] = {
        {"40, 8 bits", {}, 256},
        {"12 (OS/2), 8 bits", {.infoSize = 12}, 256},
        {"52", {.infoSize = 52}, 256},
        {"56", {.infoSize = 56}, 256},
        {"64", {.infoSize = 64}, 256},
        {"108", {.infoSize = 108}, 256},
        {"124", {.infoSize = 124}, 256},
        {"124, 4 bits", {.infoSize = 124, .depth = 4}, 16},
        {"40, 4 bits", {.depth = 4}, 16},
        {"40, 1 bit", {.depth = 1}, 2},
        {"12, 4 bits", {.infoSize = 12, .depth = 4}, 16},
        {"12, 1 bit", {.infoSize = 12, .depth = 1}, 2},
        {"20 colours used", {.entries = 20}, 20},
        {"1 colour used", {.entries = 1}, 1},
        {"colours used 0 means all", {.entries = 256, .coloursUsed = 0}, 256},
        {"colours used past the depth means all", {.depth = 4, .coloursUsed = 300}, 16},
        {"pixel offset inside the palette", {.entries = 10, .coloursUsed = 0}, 10},
        {"pixel offset between two entries", {.entries = 10, .coloursUsed = 0, .gap = 2}, 10},
        {"pixel offset 0", {.pixelOffset = 0}, 256},
        {"pixel offset before the palette", {.entries = 30, .pixelOffset = 53}, 30},
        {"gap before the pixels", {.gap = 7}, 256},
        {"top-down", {.topDown = true}, 256},
        {"top-down, 4 bits", {.depth = 4, .topDown = true}, 16},
        {"trailer the file size counts", {.trailer = 2}, 256},
        {"RLE8", {.encoding = Encoding::rle8}, 256},
        {"RLE8, 124, 12 colours", {.infoSize = 124, .encoding = Encoding::rle8, .entries = 12}, 12},
        {"RLE4", {.depth = 4, .encoding = Encoding::rle4}, 16},
    };
    for (const auto& c : cases) {
        // At 8 bits, widths 1, 13 and 34 store rows of 4, 16 and 36 bytes, so every stored row has
        // filler.
        for (const int width : {1, 13, 34}) {
            SCOPED_TRACE(testing::Message() << c.name << ", width " << width);
            // Indices stay below both the counted entries and 2^depth: for example 16 for a 4-bit
            // head with 256 entries, or 20 when 20 colours are used.
            const unsigned colours = unsigned(std::min<std::size_t>(c.entries, std::size_t(1) << c.layout.depth));
            // Runs and single pixels alike, for the run-length encoders.
            Rows rows = fixture::random_rows(width, 5, unsigned(width), colours);
            for (std::size_t x = 0; x < rows[1].size(); ++x)
                rows[1][x] = std::uint8_t(x / 4 % colours);
            // The rows are written in the case's layout over the distinct palette, and decode must
            // give back exactly those rows and dimensions.
            const Decoded d = decode(make_bitmap(width, 5, rows, fixture::distinct_palette(), c.layout));
            ASSERT_EQ(d.status, ReadStatus::ok);
            EXPECT_EQ(d.width, width);
            EXPECT_EQ(d.height, 5);
            // All 256 words are compared, so entries the head does not count must read as 0.
            EXPECT_EQ(d.palette, words(c.entries));
            EXPECT_EQ(d.rows, rows);
        }
    }
}

// A picture given as a run-length stream written by hand.
Bytes rle_file(Encoding encoding, int width, int height, const Bytes& stream) {
    // The zero pixels are only a placeholder. The depth is 4 for RLE4 and 8 for RLE8, so the
    // head's depth matches the encoding.
    Bytes file = make_bitmap(width, height, Rows(std::size_t(height), Bytes(std::size_t(width))),
                             fixture::distinct_palette(),
                             {.depth = encoding == Encoding::rle4 ? 4u : 8u, .encoding = encoding});
    // The placeholder pixels are cut off at the pixel offset (the field at byte 10) and the stream
    // is put there. The file-size field (byte 2) and the image-size field (byte 34) are then set
    // to match.
    file.resize(tilvarex::read_u32le(&file[10]));
    file.insert(file.end(), stream.begin(), stream.end());
    put_u32le(file, 2, std::uint32_t(file.size()));
    put_u32le(file, 34, std::uint32_t(stream.size()));
    return file;
}

// Every escape of both encodings, and every corrupt and truncated form.
TEST(RunLength, StreamsWrittenByHand) {
    const auto rle8 = Encoding::rle8, rle4 = Encoding::rle4;
    const auto ok = ReadStatus::ok, corrupt = ReadStatus::data_corrupt, truncated = ReadStatus::truncated;
    const struct {
        const char* name;
        Encoding encoding;
        int width;  // 3 rows
        Bytes stream;
        ReadStatus status;
        // Expected rows are given top row first, while a run-length stream starts at the bottom
        // row.
        Rows rows = {};  // top row first
    } cases[] = {
        {"runs", rle8, 4, {4, 1, 0, 0, 4, 2, 0, 0, 4, 3, 0, 1}, ok, {{3, 3, 3, 3}, {2, 2, 2, 2}, {1, 1, 1, 1}}},
        {"absolute run, padded", rle8, 4, {0, 3, 5, 6, 7, 0, 1, 8, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1}, ok,
         {{0, 0, 0, 0}, {1, 2, 3, 4}, {5, 6, 7, 8}}},
        {"early end of line", rle8, 4, {2, 5, 0, 0, 1, 6, 0, 0, 4, 7, 0, 1}, ok, {{7, 7, 7, 7}, {6, 0, 0, 0}, {5, 5, 0, 0}}},
        {"delta", rle8, 4, {0, 2, 1, 1, 2, 9, 0, 1}, ok, {{0, 0, 0, 0}, {0, 9, 9, 0}, {0, 0, 0, 0}}},
        {"delta along the row", rle8, 4, {1, 4, 0, 2, 2, 0, 1, 5, 0, 1}, ok, {{0, 0, 0, 0}, {0, 0, 0, 0}, {4, 0, 0, 5}}},
        {"delta to the very end", rle8, 4, {4, 1, 0, 0, 0, 2, 0, 2, 0, 1}, ok, {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}}},
        {"delta just past the end", rle8, 4, {0, 2, 1, 3, 0, 1}, corrupt},
        {"early end of bitmap", rle8, 4, {4, 1, 0, 1, 4, 2}, ok, {{0, 0, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 1}}},
        {"no end of bitmap after the last row", rle8, 2, {2, 1, 0, 0, 2, 2, 0, 0, 2, 3, 0, 0}, ok, {{3, 3}, {2, 2}, {1, 1}}},
        {"ends as the last row is full", rle8, 2, {2, 1, 0, 0, 2, 2, 0, 0, 2, 3}, ok, {{3, 3}, {2, 2}, {1, 1}}},
        {"run into the row filler", rle8, 3, {4, 1, 0, 0, 0, 4, 1, 2, 3, 4, 0, 1}, ok, {{0, 0, 0}, {1, 2, 3}, {1, 1, 1}}},
        {"run past the stored row", rle8, 3, {5, 1, 0, 1}, corrupt},
        {"runs adding up past it", rle8, 4, {3, 1, 2, 1, 0, 1}, corrupt},
        {"absolute run past it", rle8, 4, {0, 5, 1, 2, 3, 4, 5, 0, 0, 1}, corrupt},
        {"delta past it", rle8, 4, {0, 2, 5, 0, 0, 1}, corrupt},
        {"delta past the last row", rle8, 4, {0, 2, 0, 4, 0, 1}, corrupt},
        {"run after the last row", rle8, 1, {1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1}, corrupt},
        {"empty stream", rle8, 4, {}, truncated},
        {"ends while rows remain", rle8, 4, {4, 1, 0, 0}, truncated},
        {"ends inside a code", rle8, 4, {4}, truncated},
        {"ends inside an absolute run", rle8, 4, {0, 4, 1, 2}, truncated},
        {"ends inside its padding", rle8, 4, {0, 3, 1, 2, 3}, truncated},
        {"ends inside a delta", rle8, 4, {0, 2, 1}, truncated},
        {"RLE4 run", rle4, 5, {5, 0x12, 0, 1}, ok, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 2, 1, 2, 1}}},
        {"RLE4 absolute run", rle4, 5, {0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 0, 3, 0xAB, 0xC0, 0, 1}, ok,
         {{0, 0, 0, 0, 0}, {10, 11, 12, 0, 0}, {1, 2, 3, 4, 5}}},
        {"RLE4 run counting the pad nibbles", rle4, 5, {8, 0x12, 0, 1}, ok, {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {1, 2, 1, 2, 1}}},
        {"RLE4 runs from odd positions", rle4, 5, {1, 0x30, 3, 0x12, 1, 0x40, 0, 1}, ok,
         {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {3, 1, 2, 1, 4}}},
        {"RLE4 delta", rle4, 5, {0, 2, 2, 2, 1, 0xF0, 0, 1}, ok, {{0, 0, 15, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}},
        {"RLE4 run past the stored row", rle4, 5, {9, 0x12, 0, 1}, corrupt},
        {"RLE4 ends inside an absolute run", rle4, 5, {0, 5, 0x12, 0x34}, truncated},
    };
    // In the "runs" case, 4,1 paints four 1s on the bottom row and 0,0 ends the line. 4,2 and 4,3
    // fill the rows above, and 0,1 ends the bitmap, so the rows read 3333 / 2222 / 1111 top first.
    // In "delta", 0,2,1,1 moves one right and one row up before 2,9 writes two 9s. Pixels never
    // written stay 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(rle_file(c.encoding, c.width, 3, c.stream));
        EXPECT_EQ(d.status, c.status);
        // Rows are compared only when the load succeeds; a corrupt or truncated stream is checked
        // by its status alone.
        if (c.status == ok) {
            EXPECT_EQ(d.rows, c.rows);
        }
    }
}

// A tiny file may decode to the largest picture: an end of bitmap at once leaves it all index 0.
TEST(RunLength, TinyStreamLargestPicture) {
    // The 2-byte stream 0,1 is an immediate end of bitmap, yet it yields 3 rows of 32767 pixels,
    // all index 0.
    const Decoded d = decode(rle_file(Encoding::rle8, 32767, 3, {0, 1}));
    ASSERT_EQ(d.status, ReadStatus::ok);
    EXPECT_EQ(d.rows, Rows(3, Bytes(32767, 0)));
}

// Refusals of a described head, and which one wins where a file has several faults.
TEST(DescribedHeads, RefusalsInTheirOrder) {
    const Rows rows = fixture::random_rows(6, 4, 2);
    // For a described head the width is taken as its whole 32-bit value. So, unlike the fixed
    // reading, 0x00010006 is out of range rather than 6, and -1 is refused.
    const Bytes good = make_bitmap(6, 4, rows);
    const Bytes rle = make_bitmap(6, 4, rows, fixture::distinct_palette(), {.encoding = Encoding::rle8});
    const Bytes v5 = make_bitmap(6, 4, rows, fixture::distinct_palette(), {.infoSize = 124});
    // An info size of 20 gives a short OS/2 2.x head. On it, compression values 3 and 4 are the
    // OS/2 encodings, both of which are refused.
    const Bytes os2_short = make_bitmap(6, 4, rows, fixture::distinct_palette(), {.infoSize = 20});
    // Bits per pixel at byte 28 is a 16-bit field and is written with put_u16le; every other field
    // set here is 32 bits.
    auto with = [](Bytes file, std::initializer_list<std::pair<std::size_t, std::uint32_t>> fields) {
        for (const auto& [at, value] : fields)
            if (at == 28)
                put_u16le(file, at, std::uint16_t(value));
            else
                put_u32le(file, at, value);
        return file;
    };
    // Keeps the first `size` bytes of the file.
    auto cut = [](const Bytes& file, std::size_t size) { return Bytes(file.begin(), file.begin() + std::ptrdiff_t(size)); };

    const struct {
        const char* name;
        Bytes file;
        ReadStatus status;
    } cases[] = {
        {"7 bits", with(good, {{28, 7}}), ReadStatus::not_256_colour},
        {"48 bits", with(good, {{28, 48}}), ReadStatus::not_256_colour},
        {"0 bits", with(good, {{28, 0}}), ReadStatus::not_256_colour},
        {"OS/2 head, 12 bits", [&] { Bytes f = make_bitmap(6, 4, rows, fixture::distinct_palette(), {.infoSize = 12}); put_u16le(f, 24, 12); return f; }(),
         ReadStatus::not_256_colour},
        {"bit fields at 8 bits", with(good, {{30, 3}}), ReadStatus::compression_not_supported},
        {"bit fields at 24 bits", with(good, {{28, 24}, {30, 3}}), ReadStatus::compression_not_supported},
        {"OS/2 Huffman", with(os2_short, {{30, 3}}), ReadStatus::compression_not_supported},
        {"OS/2 24-bit run length", with(os2_short, {{30, 4}}), ReadStatus::compression_not_supported},
        {"JPEG", with(good, {{30, 4}}), ReadStatus::compression_not_supported},
        {"RLE8 at 4 bits", with(rle, {{28, 4}}), ReadStatus::compression_not_supported},
        {"RLE4 at 8 bits", with(good, {{30, 2}}), ReadStatus::compression_not_supported},
        {"RLE8 top-down", with(rle, {{22, 0xFFFFFFFC}}), ReadStatus::compression_not_supported},
        {"width -1", with(good, {{18, 0xFFFFFFFF}}), ReadStatus::size_out_of_range},
        {"width 32768", with(good, {{18, 32768}}), ReadStatus::size_out_of_range},
        {"width 0x00010006", with(good, {{18, 0x00010006}}), ReadStatus::size_out_of_range},
        {"height 32768", with(good, {{22, 32768}}), ReadStatus::size_out_of_range},
        {"height -32768", with(good, {{22, 0xFFFF8000}}), ReadStatus::size_out_of_range},
        {"head cut inside the palette", cut(good, 100), ReadStatus::truncated},
        {"V5 palette cut past byte 1078", cut(v5, 1100), ReadStatus::truncated},
        {"pixels cut short", cut(good, good.size() - 1), ReadStatus::truncated},
        {"pixel offset past the end", with(good, {{10, std::uint32_t(good.size())}}), ReadStatus::truncated},
        {"pixel offset far past the end", with(good, {{10, 0xFFFFFFFF}}), ReadStatus::truncated},
        {"run-length stream cut short", cut(rle, rle.size() - 6), ReadStatus::truncated},
        {"depth before compression", with(good, {{28, 7}, {30, 3}}), ReadStatus::not_256_colour},
        {"compression before size", with(good, {{30, 3}, {18, 0xFFFFFFFF}}), ReadStatus::compression_not_supported},
        {"size before a short file", cut(with(good, {{18, 40000}}), 200), ReadStatus::size_out_of_range},
        {"file size field and image size unread", with(good, {{2, 0}, {34, 0xFFFFFFFF}}), ReadStatus::ok},
        {"width 0", with(good, {{18, 0}}), ReadStatus::ok},
        {"height 0", with(good, {{22, 0}}), ReadStatus::ok},
    };
    // The cases with two faults pin the order: depth is refused before compression, compression
    // before the dimensions, and a bad width before a short file is found truncated. A described
    // head never reads the file-size field (byte 2) or the image-size field (byte 34), so zeroing
    // or maxing them still loads.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tilvarex::Picture p;
        EXPECT_EQ(load(c.file, p), c.status);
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
    // The expected channel is the masked bits shifted down and widened to 0-255 with rounding. For
    // example, a 5-bit value of 16 gives 16 x 255 / 31 + 0.5 = 132.1, so 132; a zero mask gives 0.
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
        std::vector<std::vector<fixture::Colour>> expected;
        for (int y = 0; y < height; ++y) {
            pixels.emplace_back();
            expected.emplace_back();
            for (int x = 0; x < width; ++x) {
                // 12 values, each a different colour under every layout; the bits outside the
                // masks (alpha, say) vary and must not count.
                const std::uint32_t k = std::uint32_t((x + 2 * y) % 12);
                std::uint32_t v = 0;
                // Each channel gets k x (3 + 2 x ch) + 1, placed at its mask's lowest bit and cut
                // to the mask, so the three channels change at different rates.
                for (int ch = 0; ch < 3; ++ch)
                    if (c.masks[ch] != 0)
                        v |= ((k * (3 + 2 * std::uint32_t(ch)) + 1) << std::countr_zero(c.masks[ch])) & c.masks[ch];
                // In 32-bit layouts whose masks leave the top byte free, x x 40 is put there,
                // outside every mask, so the reader must ignore it.
                if (c.layout.depth == 32 && c.masks[2] != 0xFF000000 && c.masks[0] != 0x80000000)
                    v |= std::uint32_t(x * 40) << 24 & ~(c.masks[0] | c.masks[1] | c.masks[2]);
                pixels.back().push_back(v);
                expected.back().push_back({channel(v, c.masks[0]), channel(v, c.masks[1]), channel(v, c.masks[2])});
            }
        }
        fixture::expect_truecolour(fixture::load(fixture::make_truecolour_bitmap(width, height, pixels, c.layout)), expected);
    }
}

TEST(TruecolourBitmap, TooManyColoursAreCounted) {
    std::vector<std::vector<std::uint32_t>> pixels(30, std::vector<std::uint32_t>(30));
    for (std::uint32_t i = 0; i < 900; ++i)
        pixels[i / 30][i % 30] = (i * 97 % 300) * 8 % 256 | (i * 97 % 300 / 32 * 8) << 8;  // 300 colour words
    const fixture::Loaded l = fixture::load(fixture::make_truecolour_bitmap(30, 30, pixels, {}));
    EXPECT_EQ(l.status, ReadStatus::too_many_colours);
    // The load reports the counts it found, 300 colours and 300 words, not only that there were
    // too many.
    EXPECT_EQ(l.facts.colours, 300u);
    EXPECT_EQ(l.facts.words, 300u);
}

// 2-bit bitmaps and OS/2 2.x heads cut short read like any other described head.
TEST(DescribedHeads, TwoBitsAndShortOs2Heads) {
    const fixture::Rows rows = fixture::random_rows(11, 5, 8, 4);
    // These are short OS/2 2.x head sizes among the usual ones, all at 2 bits per pixel, so four
    // entries count and entry 4 must read as 0.
    for (const std::uint32_t infoSize : {16u, 20u, 24u, 36u, 40u, 46u, 60u, 64u}) {
        SCOPED_TRACE(infoSize);
        const fixture::Loaded l = fixture::load(fixture::make_bitmap(11, 5, rows, fixture::distinct_palette(),
                                                   {.infoSize = infoSize, .depth = 2}));
        ASSERT_EQ(l.status, ReadStatus::ok);
        EXPECT_EQ(l.rows, rows);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_EQ(tilvarex::colour_word(l.picture.palette[i]), fixture::expected_word(fixture::distinct_palette()[i]));
        EXPECT_EQ(tilvarex::colour_word(l.picture.palette[4]), 0);
    }
}

} // namespace
