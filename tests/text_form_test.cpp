// The text listing written in-process: the documented example byte for byte, the numbering, the
// line layout at the widths that matter, and a round trip against the binary form.

#include <gtest/gtest.h>

#include <memory>

#include "bitmap/bitmap.h"
#include "input/input.h"
#include "support/bitmap_fixture.h"
#include "support/forms.h"
#include "support/listing_parser.h"

namespace {

using fixture::Bytes;
using fixture::Rows;

using fixture::File;

// A failed load records a test failure but still returns the picture, so later checks run on
// whatever was read.
tilvarex::Picture load(const Bytes& file) {
    File in(fixture::stream_of(file));
    tilvarex::Picture b;
    EXPECT_EQ(tilvarex::load_picture(in.get(), b), tilvarex::ReadStatus::ok);
    return b;
}

// lineNo is this function's own copy, so write_listing can advance it without touching the
// caller's counter. The listing goes to a temporary file and is read back as bytes.
std::string listing_of(tilvarex::Picture& b, std::int16_t lineNo) {
    File out(std::tmpfile());
    EXPECT_TRUE(fixture::write_listing(out.get(), b, lineNo));
    const Bytes bytes = fixture::contents_of(out.get());
    return std::string(bytes.begin(), bytes.end());
}

std::string listing_of(const Bytes& file, std::int16_t lineNo) {
    tilvarex::Picture b = load(file);
    return listing_of(b, lineNo);
}

// Eight black words fill one palette line, so the 256 entries take 32 such lines.
const char* const kBlackPaletteLine = "DATA 00000000000000000000000000000000";

TEST(Listing, DocumentedExampleByteForByte) {
    const Bytes file = fixture::make_bitmap(3, 2, {{0x0A, 0x0B, 0x0C}, {0x1D, 0x1E, 0x1F}}, fixture::Palette{});
    std::string expected = "\n  100 '\n  110 ' PALETTE DATA (256*2 BYTES)\n  120 '";
    for (int n = 130; n <= 440; n += 10)
        expected += "\n  " + std::to_string(n) + " " + kBlackPaletteLine;
    expected += "\n  450 '\n  460 ' TEXTURE DATA (3*2 BYTES)\n  470 '\n  480 DATA 0A0B0C\n  490 DATA 1D1E1F\n";
    EXPECT_EQ(listing_of(file, 100), expected);

    // With a start of 0 no line carries a number.
    std::string plain = "\n'\n' PALETTE DATA (256*2 BYTES)\n'";
    for (int n = 0; n < 32; ++n)
        plain += std::string("\n") + kBlackPaletteLine;
    plain += "\n'\n' TEXTURE DATA (3*2 BYTES)\n'\nDATA 0A0B0C\nDATA 1D1E1F\n";
    EXPECT_EQ(listing_of(file, 0), plain);
}

TEST(Listing, PaletteWordsHighByteFirst) {
    fixture::Palette palette{};
    palette[0] = {255, 128, 8, 0};   // 7E01
    palette[7] = {0, 0, 255, 0};     // 001F
    // The fourth field does not reach the word (9 still gives 7FFF). Entry 8 opens the second line
    // because each line holds eight words, and entries 1 to 6 give the 24 zeros between.
    palette[8] = {255, 255, 255, 9}; // 7FFF, starts the second line
    const std::string text = listing_of(fixture::make_bitmap(1, 1, {{0}}, palette), 0);
    const std::string lines = "\nDATA 7E01" + std::string(6 * 4, '0') + "001F\nDATA 7FFF0000";
    EXPECT_NE(text.find(lines), std::string::npos) << text;
}

TEST(Listing, Numbering) {
    // At 17 pixels each row needs two pixel lines (16 + 1), so lines is 3 + 32 + 3 + 4 = 42.
    const Bytes file = fixture::make_bitmap(17, 2, fixture::random_rows(17, 2, 1));
    const std::size_t lines = 3 + 32 + 3 + 2 * 2;
    const struct {
        const char* name;
        std::int16_t start;
        int first_unnumbered;  // index of the first line without a number
        std::int16_t after;    // the counter after the listing
    } cases[] = {
        {"none", 0, 0, 0},
        {"negative", -20, 0, -20},
        {"from 1", 1, int(lines), std::int16_t(1 + 10 * lines)},
        {"from 100", 100, int(lines), std::int16_t(100 + 10 * lines)},
        // 32500 + 10 * 26 = 32760 is the last number that fits; 32770 wraps below zero.
        {"across 32767", 32500, 27, std::int16_t(32770 - 65536)},
        {"at 32767", 32767, 1, std::int16_t(32777 - 65536)},
    };
    // A start of 0 or below numbers nothing and leaves the counter alone. Otherwise lines are
    // numbered until the next value would pass 32767, and the counter stops at that first wrapped
    // value: 32760 + 10 gives 32770 - 65536.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::int16_t lineNo = c.start;
        const fixture::Listing listing = fixture::parse_listing(listing_of(file, lineNo));
        ASSERT_EQ(listing.numbers.size(), lines);
        for (std::size_t i = 0; i < lines; ++i) {
            if (int(i) < c.first_unnumbered)
                EXPECT_EQ(listing.numbers[i], c.start + 10 * int(i)) << "line " << i;
            else
                EXPECT_EQ(listing.numbers[i], std::nullopt) << "line " << i;
        }
    }
    // The counter goes on from where the listing left it.
    for (const auto& c : cases) {
        // Each case writes from a freshly loaded picture, so only the counter differs between
        // cases.
        tilvarex::Picture b = load(file);
        std::int16_t lineNo = c.start;
        File out(std::tmpfile());
        EXPECT_TRUE(fixture::write_listing(out.get(), b, lineNo));
        EXPECT_EQ(lineNo, c.after) << c.name;
    }
}

// Numbers carried from one digit to the next, from nine to ten digits wide, and numbering that
// ends, all within the DATA lines of the pixels.
TEST(Listing, NumberingThroughThePixelLines) {
    // Sixty rows of two lines give 120 pixel lines, so the numbering limits fall within the pixel
    // DATA.
    const Bytes file = fixture::make_bitmap(17, 60, fixture::random_rows(17, 60, 2));
    const std::size_t lines = 3 + 32 + 3 + 60 * 2;
    const struct {
        std::int16_t start, step;
    } cases[] = {{1, 10}, {5, 10}, {95, 10}, {9615, 10}, {31195, 10}, {31600, 10}, {32757, 10},
                 {1, 1}, {95, 3}, {100, 250}, {32000, 7}, {1, 32767}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "," << c.step);
        tilvarex::Picture b = load(file);
        std::int16_t lineNo = c.start;
        File out(std::tmpfile());
        ASSERT_TRUE(fixture::write_listing(out.get(), b, lineNo, c.step));
        const Bytes text = fixture::contents_of(out.get());
        const fixture::Listing listing = fixture::parse_listing(std::string(text.begin(), text.end()));
        ASSERT_EQ(listing.numbers.size(), lines);
        for (std::size_t i = 0; i < lines; ++i) {
            const long number = c.start + long(c.step) * long(i);
            EXPECT_EQ(listing.numbers[i], number <= 32767 ? std::optional<int>(int(number)) : std::nullopt)
                << "line " << i;
        }
    }
}

TEST(Listing, PixelLinesPerRow) {
    const struct {
        std::uint32_t width, height;
        const char* title;
        std::vector<std::size_t> line_lengths;  // values on each pixel line
    } cases[] = {
        {16, 2, "16*2", {16, 16}},
        {17, 2, "17*2", {16, 1, 16, 1}},
        {33, 1, "33*1", {16, 16, 1}},
        {3, 1, "3*1", {3}},
        {0, 3, "0*3", {}},
        {5, 0xFFFFFFFE, "5*-2", {}},
        {0xFFFFFFFF, 2, "-1*2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Widths and heights are read as signed 16-bit values, so 0xFFFFFFFE is -2. A bitmap is
        // built with a non-positive side clamped to 0, and then the header's width (offset 18) and
        // height (offset 22) are overwritten with the raw values.
        const int w = std::int16_t(c.width) > 0 ? int(c.width) : 0, h = std::int16_t(c.height) > 0 ? int(c.height) : 0;
        Bytes file = fixture::undescribed(fixture::make_bitmap(w, h, fixture::random_rows(w, h, 2)));
        fixture::put_u32le(file, 18, c.width);
        fixture::put_u32le(file, 22, c.height);
        const fixture::Listing listing = fixture::parse_listing(listing_of(file, 0));
        // Six comments: three head the palette, three the pixels, and index 4 holds the texture
        // title.
        ASSERT_EQ(listing.comments.size(), 6u);
        EXPECT_EQ(listing.comments[4], std::string(" TEXTURE DATA (") + c.title + " BYTES)");
        EXPECT_EQ(listing.palette_lines, 32u);
        std::vector<std::size_t> lengths;
        for (const Bytes& line : listing.pixel_lines)
            lengths.push_back(line.size());
        EXPECT_EQ(lengths, c.line_lengths);
    }
}

// Seeded random pictures: the listing holds exactly what the binary form holds.
TEST(Listing, RoundTripAgainstTheBinaryForm) {
    const struct {
        int width, height;
    } sizes[] = {{1, 1}, {2, 7}, {3, 3}, {4, 1}, {15, 4}, {16, 16}, {17, 5}, {31, 2}, {64, 3}, {250, 90}, {1001, 13}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.width << " x " << s.height);
        // The seed depends on the size, so each size gets different pixels.
        const Rows rows = fixture::random_rows(s.width, s.height, unsigned(s.width * 7919 + s.height));
        tilvarex::Picture b = load(fixture::make_bitmap(s.width, s.height, rows));

        File out(std::tmpfile());
        EXPECT_TRUE(fixture::write_binary(out.get(), b));
        const fixture::BinaryImage image = fixture::read_binary_image(fixture::contents_of(out.get()));

        const fixture::Listing listing = fixture::parse_listing(listing_of(b, 10));
        EXPECT_EQ(listing.palette, std::vector<std::uint16_t>(image.palette.begin(), image.palette.end()));
        // Pixel lines hold at most 16 values, so a row takes ceil(stride / 16) lines: a stride of
        // 17 gives 2.
        const std::size_t lines_per_row = (std::size_t(b.geometry.stride) + 15) / 16;
        EXPECT_EQ(listing.pixel_lines.size(), lines_per_row * std::size_t(s.height));
        // The first check compares the flattened pixels with the binary form. The second confirms
        // that each row carries exactly the source row's values, with no padding.
        EXPECT_EQ(fixture::flatten(fixture::rows_of(listing, lines_per_row)), image.pixels);
        EXPECT_EQ(fixture::rows_of(listing, lines_per_row), rows);
    }
}

TEST(Listing, WidestRows) {
    // A width of 32767, the largest positive 16-bit value, needs 2047 full lines of 16 plus one
    // line of 15, so 2048 lines per row.
    const Rows rows = fixture::random_rows(32767, 2, 4);
    const fixture::Listing listing = fixture::parse_listing(listing_of(fixture::make_bitmap(32767, 2, rows), 0));
    EXPECT_EQ(listing.pixel_lines.size(), 2u * 2048u);
    EXPECT_EQ(fixture::rows_of(listing, 2048), rows);
}

} // namespace
