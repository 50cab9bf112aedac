// The binary image form written in-process and read back.

#include <gtest/gtest.h>

#include <memory>

#include "bitmap/bitmap.h"
#include "input/input.h"
#include "support/forms.h"
#include "support/bitmap_fixture.h"

namespace {

using fixture::Bytes;

using fixture::File;

// Loads the bitmap and writes its binary form, as the program does.
Bytes convert(const Bytes& bitmap_file) {
    // The bitmap goes in through a stream made from its bytes and the binary form comes back from
    // a temporary file, so the tests compare whole output files byte for byte. A load that does
    // not succeed is marked as a failure, but the write still runs.
    File in(fixture::stream_of(bitmap_file));
    tilvarex::Picture b;
    EXPECT_EQ(tilvarex::load_picture(in.get(), b), tilvarex::ReadStatus::ok);
    File out(std::tmpfile());
    EXPECT_TRUE(fixture::write_binary(out.get(), b));
    return fixture::contents_of(out.get());
}

TEST(BinaryForm, ThreeByTwoByteForByte) {
    fixture::Palette palette{};
    palette[0] = {255, 128, 8, 0};
    palette[255] = {0, 0, 255, 0};
    const Bytes out = convert(fixture::make_bitmap(3, 2, {{0x0A, 0x0B, 0x0C}, {0x1D, 0x1E, 0x1F}}, palette));
    // 522 bytes is a 4-byte head (width, then height, each two bytes high byte first), 256 colour
    // words of two bytes each (512), then the 3 x 2 = 6 pixel bytes with no row filler.
    ASSERT_EQ(out.size(), 522u);
    // After the dimensions 00 03 and 00 02 comes entry 0's word, 0x7E01, for blue 255, green 128
    // and red 8: five bits each, blue high and red low.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{0x00, 0x03, 0x00, 0x02, 0x7E, 0x01}));
    // Bytes 514-515 hold entry 255's word, 0x001F for red 255 alone. The pixels follow top row
    // first, with the bitmap's filler dropped.
    EXPECT_EQ(Bytes(out.begin() + 514, out.end()), (Bytes{0x00, 0x1F, 0x0A, 0x0B, 0x0C, 0x1D, 0x1E, 0x1F}));
}

TEST(BinaryForm, RoundTripOverEveryRowFiller) {
    // Widths 1 to 5 and beyond cover every amount of filler (0 to 3 bytes) that rounding a row up
    // to 4 bytes adds. The random rows are seeded from the dimensions, so each case repeats.
    const struct {
        int width, height;
        bool letter;
    } cases[] = {
        {1, 1, false}, {1, 5, true}, {2, 3, true},  {3, 2, false}, {4, 4, true},
        {5, 7, true},  {16, 3, false}, {17, 9, true}, {63, 2, false}, {300, 200, false},
    };
    const fixture::Palette palette = fixture::distinct_palette();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const fixture::Rows rows = c.letter ? fixture::letter_f(c.width, c.height)
                                            : fixture::random_rows(c.width, c.height, unsigned(c.width * 1000 + c.height));
        const auto image = fixture::read_binary_image(convert(fixture::make_bitmap(c.width, c.height, rows, palette)));
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        for (std::size_t i = 0; i < 256; ++i)
            ASSERT_EQ(image.palette[i], fixture::expected_word(palette[i])) << "entry " << i;
        EXPECT_EQ(image.pixels, fixture::flatten(rows));
    }
}

// Dimensions only the fixed reading takes: the head carries their low halves, and no pixels follow.
TEST(BinaryForm, NoRowsOrNoColumnsWriteTheHeadOnly) {
    const struct {
        std::uint32_t width, height;
        std::uint8_t head[4];
    } cases[] = {
        {3, 0xFFFFFFFE, {0x00, 0x03, 0xFF, 0xFE}},  // top-down bitmap: negative height
        {0, 4, {0x00, 0x00, 0x00, 0x04}},
        {0xFFFFFFFD, 4, {0xFF, 0xFD, 0x00, 0x04}},  // stride 0
        {0xFFFFFFFC, 0x8000, {0xFF, 0xFC, 0x80, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Bytes file = fixture::undescribed(fixture::make_bitmap(0, 0, {}));
        fixture::put_u32le(file, 18, c.width);
        fixture::put_u32le(file, 22, c.height);
        const Bytes out = convert(file);
        // 516 bytes is the head and palette alone: a negative height, a zero width or a stride
        // that rounds to 0 leaves no pixel bytes.
        ASSERT_EQ(out.size(), 516u);
        // The head holds each field's low 16 bits, high byte first, so 0xFFFFFFFE becomes FF FE.
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 4), Bytes(c.head, c.head + 4));
    }
}

} // namespace
