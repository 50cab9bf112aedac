// Bitmap input in-process: the head's fields, the checks in their order, and the row walk.

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#if defined(__unix__)
#include <unistd.h>
#endif

#include "bitmap/bitmap.h"
#include "output/colour_word.h"
#include "support/bitmap_fixture.h"

namespace {

using fixture::Bytes;
using fixture::make_bitmap;
using fixture::put_u16le;
using fixture::put_u32le;
using tilvarex::BitmapStatus;

using fixture::File;

BitmapStatus load(const Bytes& file, tilvarex::Bitmap& bitmap) {
    File in(fixture::stream_of(file));
    if (!in) {
        ADD_FAILURE() << "no temporary stream";
        return BitmapStatus::read_error;
    }
    return tilvarex::load_bitmap(in.get(), bitmap);
}

Bytes bytes_of_row(const tilvarex::Bitmap& b, std::size_t r) {
    const std::uint8_t* row = tilvarex::picture_row(b.block, b.geometry, r);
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        Bytes file = make_bitmap(0, 0, {});
        put_u32le(file, 18, c.field);
        put_u32le(file, 22, c.field);
        tilvarex::BitmapHeader header;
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        tilvarex::BitmapHeader header;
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
    for (const auto& c : cases) {
        tilvarex::BitmapHeader header;
        header.bytes[54 + 4 * 200] = c.blue;
        header.bytes[54 + 4 * 200 + 1] = c.green;
        header.bytes[54 + 4 * 200 + 2] = c.red;
        header.bytes[54 + 4 * 200 + 3] = 0xFF;  // reserved: ignored
        EXPECT_EQ(tilvarex::colour_word(header, 200), c.word);
        EXPECT_EQ(tilvarex::colour_word(header, 199), 0);
    }
}

TEST(RowWalk, TopRowIsStoredLastAndFillerStaysInTheStride) {
    tilvarex::Bitmap b;
    ASSERT_EQ(load(make_bitmap(3, 2, {{0x00, 0x01, 0x02}, {0x03, 0x04, 0x05}}), b), BitmapStatus::ok);
    EXPECT_EQ(b.block.size, 8u);
    EXPECT_EQ(b.geometry.stride, 4);
    EXPECT_EQ(bytes_of_row(b, 0), (Bytes{0x00, 0x01, 0x02, 0xEE}));
    EXPECT_EQ(bytes_of_row(b, 1), (Bytes{0x03, 0x04, 0x05, 0xEE}));
}

TEST(RowWalk, RowsAreFoundFromTheEndOfTheBlock) {
    // Rows 03 04 05 F0 (bottom) and 00 01 02 F0 (top), then two bytes the file-size field counts.
    Bytes file = make_bitmap(3, 2, {{0x00, 0x01, 0x02}, {0x03, 0x04, 0x05}});
    file[1078 + 3] = file[1078 + 7] = 0xF0;
    file.push_back(0x77);
    file.push_back(0x88);
    put_u32le(file, 2, std::uint32_t(file.size()));
    tilvarex::Bitmap b;
    ASSERT_EQ(load(file, b), BitmapStatus::ok);
    EXPECT_EQ(bytes_of_row(b, 0), (Bytes{0x02, 0xF0, 0x77, 0x88}));
    EXPECT_EQ(bytes_of_row(b, 1), (Bytes{0x05, 0xF0, 0x00, 0x01}));
}

TEST(RowWalk, SurplusAtTheStartOfTheBlockIsNeverVisited) {
    Bytes file = make_bitmap(2, 1, {{0x10, 0x20}});
    file.insert(file.begin() + 1078, {0x99, 0x99, 0x99});
    put_u32le(file, 2, std::uint32_t(file.size()));
    tilvarex::Bitmap b;
    ASSERT_EQ(load(file, b), BitmapStatus::ok);
    EXPECT_EQ(bytes_of_row(b, 0), (Bytes{0x10, 0x20, 0xEE, 0xEE}));
}

// A head made hostile one field at a time, and what load_bitmap makes of it.
TEST(Checks, HostileHeadsInTheirOrder) {
    const Bytes good = make_bitmap(5, 3, fixture::random_rows(5, 3, 1));
    auto with = [&](auto change) {
        Bytes file = good;
        change(file);
        return file;
    };
    auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(size)); };
    auto field32 = [&](std::size_t at, std::uint32_t v) { return with([=](Bytes& f) { put_u32le(f, at, v); }); };
    auto field16 = [&](std::size_t at, std::uint16_t v) { return with([=](Bytes& f) { put_u16le(f, at, v); }); };
    auto grown = [&](std::size_t extra) { return with([=](Bytes& f) { f.insert(f.end(), extra, 0); }); };

    const struct {
        const char* name;
        Bytes file;
        BitmapStatus status;
    } cases[] = {
        {"well formed", good, BitmapStatus::ok},
        {"empty file", {}, BitmapStatus::not_256_colour},
        {"28 bytes", cut(28), BitmapStatus::not_256_colour},
        {"29 bytes", cut(29), BitmapStatus::truncated},
        {"1077 bytes", cut(1077), BitmapStatus::truncated},
        {"head only", cut(1078), BitmapStatus::truncated},
        {"one byte short of the block", cut(good.size() - 1), BitmapStatus::truncated},
        {"more than the block", grown(7), BitmapStatus::ok},
        {"0 bits per pixel", field16(28, 0), BitmapStatus::not_256_colour},
        {"4 bits per pixel", field16(28, 4), BitmapStatus::not_256_colour},
        {"24 bits per pixel", field16(28, 24), BitmapStatus::not_256_colour},
        {"bits 0x0108", field16(28, 0x0108), BitmapStatus::not_256_colour},
        {"file size 0", field32(2, 0), BitmapStatus::negative_block_size},
        {"file size 1077", field32(2, 1077), BitmapStatus::negative_block_size},
        {"file size 0x80000000", field32(2, 0x80000000), BitmapStatus::negative_block_size},
        {"file size 0xFFFFFFFF", field32(2, 0xFFFFFFFF), BitmapStatus::negative_block_size},
        {"file size 0x7FFFFFFF", field32(2, 0x7FFFFFFF), BitmapStatus::truncated},
        {"block one byte short of the rows", field32(2, std::uint32_t(good.size() - 1)), BitmapStatus::data_too_short},
        {"file size 1078, rows", field32(2, 1078), BitmapStatus::data_too_short},
        {"width -4", field32(18, 0xFFFFFFFC), BitmapStatus::width_out_of_range},
        {"width -32768", field32(18, 0x8000), BitmapStatus::width_out_of_range},
        {"width -4, height 0", with([](Bytes& f) { put_u32le(f, 18, 0xFFFFFFFC); put_u32le(f, 22, 0); }), BitmapStatus::ok},
        {"width -1", field32(18, 0xFFFFFFFF), BitmapStatus::ok},
        {"width 32767", field32(18, 32767), BitmapStatus::data_too_short},
        {"width 0", field32(18, 0), BitmapStatus::ok},
        {"height -3", field32(22, 0xFFFFFFFD), BitmapStatus::ok},
        {"height 0x00010003", field32(22, 0x00010003), BitmapStatus::ok},
        {"height 4", field32(22, 4), BitmapStatus::data_too_short},
        {"depth is checked before size", with([](Bytes& f) { put_u16le(f, 28, 24); put_u32le(f, 2, 0); }), BitmapStatus::not_256_colour},
        {"size is checked before width", with([](Bytes& f) { put_u32le(f, 18, 0xFFFFFFFC); put_u32le(f, 2, 0); }), BitmapStatus::negative_block_size},
        {"unread fields", with([](Bytes& f) {
             f[0] = 'X';
             put_u32le(f, 10, 0xFFFFFFFF);  // pixel offset
             put_u32le(f, 14, 124);         // header size
             put_u32le(f, 30, 1);           // compression
             put_u32le(f, 46, 3);           // colours used
         }), BitmapStatus::ok},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tilvarex::Bitmap b;
        EXPECT_EQ(load(c.file, b), c.status);
    }
}

TEST(Checks, EmptyBlockIsNoFailure) {
    tilvarex::Bitmap b;
    ASSERT_EQ(load(make_bitmap(0, 5, fixture::Rows(5)), b), BitmapStatus::ok);
    EXPECT_EQ(b.block.size, 0u);
    EXPECT_EQ(b.geometry.height, 5);
}

TEST(Checks, WidestRowsAreWalkedWhole) {
    const fixture::Rows rows = fixture::random_rows(32767, 2, 7);
    tilvarex::Bitmap b;
    ASSERT_EQ(load(make_bitmap(32767, 2, rows), b), BitmapStatus::ok);
    EXPECT_EQ(b.geometry.stride, 32768);
    for (std::size_t r = 0; r < 2; ++r) {
        const std::uint8_t* row = tilvarex::picture_row(b.block, b.geometry, r);
        EXPECT_EQ(Bytes(row, row + 32767), rows[r]);
    }
}

#if defined(__unix__)
// A pipe tells no size, so the block is read in growing steps; it must come out whole all the same,
// and a pipe that ends early is found truncated.
TEST(Checks, BlockFromAPipeIsReadInGrowingSteps) {
    const fixture::Rows rows = fixture::random_rows(1500, 1500, 3);
    const Bytes good = make_bitmap(1500, 1500, rows);
    for (const std::size_t sent : {good.size(), good.size() - 1}) {
        SCOPED_TRACE(sent);
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::thread writer([&] {
            std::size_t done = 0;
            while (done < sent) {
                const ssize_t n = write(ends[1], good.data() + done, sent - done);
                if (n <= 0)
                    break;
                done += std::size_t(n);
            }
            close(ends[1]);
        });
        File in(fdopen(ends[0], "rb"));
        tilvarex::Bitmap b;
        const BitmapStatus status = tilvarex::load_bitmap(in.get(), b);
        writer.join();
        if (sent == good.size()) {
            ASSERT_EQ(status, BitmapStatus::ok);
            const std::uint8_t* top = tilvarex::picture_row(b.block, b.geometry, 0);
            const std::uint8_t* bottom = tilvarex::picture_row(b.block, b.geometry, 1499);
            EXPECT_EQ(Bytes(top, top + 1500), rows[0]);
            EXPECT_EQ(Bytes(bottom, bottom + 1500), rows[1499]);
        } else {
            EXPECT_EQ(status, BitmapStatus::truncated);
        }
    }
}
#endif

} // namespace
