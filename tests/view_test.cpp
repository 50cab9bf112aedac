// tilvarex-view in-process: both round trips over a table of pictures, the PNG's colours, and the
// inputs it refuses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include <stb_image.h>

#include "bitmap/bitmap.h"
#include "input/input.h"
#include "front/front.h"
#include "output/text_form.h"
#include "support/bitmap_fixture.h"
#include "support/forms.h"
#include "view/view.h"

namespace {

using fixture::Bytes;
using fixture::Rows;
using tilvarex::IndexedPicture;

struct Memory {
    char* data = nullptr;
    std::size_t size = 0;
    ~Memory() { std::free(data); }
    std::string text() const { return std::string(data, size); }
};

// What tilvarex writes for a bitmap, in-process, with its command-line options.
std::string tilvarex_output(const Bytes& bitmap, std::vector<std::string> options) {
    std::vector<const char*> argv = {"tilvarex"};
    for (const std::string& o : options)
        argv.push_back(o.c_str());
    argv.push_back("pic");
    auto settings = tilvarex::read_command_line(int(argv.size()), argv.data());
    const fixture::File in(fixture::stream_of(bitmap));
    tilvarex::Picture picture;
    EXPECT_EQ(tilvarex::load_picture(in.get(), picture), tilvarex::ReadStatus::ok);
    const fixture::File out(std::tmpfile());
    EXPECT_TRUE(fixture::write_output(out.get(), picture, *settings));
    const Bytes bytes = fixture::contents_of(out.get());
    return std::string(bytes.begin(), bytes.end());
}

std::string bmp_of(const IndexedPicture& picture, int scale = 1) {
    const fixture::File out(std::tmpfile());
    EXPECT_TRUE(tilvarex::view::write_bmp(out.get(), picture, scale));
    const Bytes bytes = fixture::contents_of(out.get());
    return std::string(bytes.begin(), bytes.end());
}

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

// A binary image with the given palette words and pixels, as tilvarex would write it.
std::string binary_image(int width, int height, const std::vector<std::uint16_t>& words, const Rows& rows) {
    std::string out = {char(width >> 8), char(width), char(height >> 8), char(height)};
    for (const std::uint16_t w : words)
        out += {char(w >> 8), char(w)};
    for (const Bytes& row : rows)
        out.append(row.begin(), row.end());
    return out;
}

struct Case {
    int width, height;
};
// Odd widths, width 0, one row, widths that need continuation lines in a listing, the widest.
const Case kPictures[] = {{1, 1}, {3, 2}, {5, 7}, {17, 3}, {33, 2}, {0, 3}, {100, 1}, {16, 16}, {32767, 2}};

// tilvarex on tilvarex-view --bmp X gives X again, for every palette word across the table.
TEST(View, BinaryRoundTripThroughTheBitmap) {
    unsigned first_word = 0;
    for (int batch = 0; batch < 128; ++batch) {
        Case c = kPictures[std::size_t(batch) % std::size(kPictures)];
        if (c.width > 1000 && batch > 20)
            c = {7, 3};  // the widest picture twice is enough
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << ", words from " << first_word);
        std::vector<std::uint16_t> words(256);
        for (auto& w : words)
            w = std::uint16_t(first_word++ & 0x7FFF);
        const std::string x = binary_image(c.width, c.height, words, fixture::random_rows(c.width, c.height, unsigned(batch)));
        IndexedPicture picture;
        const auto problem = tilvarex::read_binary_image(x, picture);
        ASSERT_FALSE(problem) << problem.what;
        EXPECT_EQ(tilvarex_output(bytes_of(bmp_of(picture)), {}), x);
    }
    EXPECT_GE(first_word, 32768u);
}

// tilvarex on tilvarex-view's PNG gives the binary image again, byte for byte: the PNG is a palette
// picture of the widened colours, whose top five bits are the words.
TEST(View, BinaryRoundTripThroughThePng) {
    unsigned first_word = 5;
    for (const Case& c : kPictures) {
        if (c.width == 0)
            continue;  // a PNG holds no picture without pixels
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        std::vector<std::uint16_t> words(256);
        for (auto& w : words)
            w = std::uint16_t((first_word += 97) & 0x7FFF);
        const std::string x = binary_image(c.width, c.height, words, fixture::random_rows(c.width, c.height, 11));
        IndexedPicture picture;
        ASSERT_FALSE(tilvarex::read_binary_image(x, picture));
        const fixture::File png(std::tmpfile());
        ASSERT_TRUE(tilvarex::view::write_png(png.get(), picture, 1));
        EXPECT_EQ(tilvarex_output(fixture::contents_of(png.get()), {}), x);
    }
}

// The listing of a picture, numbered or not, wrapping or not, LF or CRLF, gives the same picture
// as its binary form.
TEST(View, ListingsReadAsTheBinaryForm) {
    for (const Case& c : kPictures) {
        const Bytes bitmap = fixture::make_bitmap(c.width, c.height, fixture::random_rows(c.width, c.height, 7));
        IndexedPicture expected;
        ASSERT_FALSE(tilvarex::read_binary_image(tilvarex_output(bitmap, {}), expected));
        for (const char* option : {"-t", "-t100", "-t32700"}) {
            for (const bool crlf : {false, true}) {
                SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " " << option << (crlf ? " CRLF" : ""));
                std::string listing = tilvarex_output(bitmap, {option});
                if (crlf) {
                    std::string converted;
                    for (const char ch : listing)
                        converted += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
                    listing = converted;
                }
                IndexedPicture read;
                tilvarex::Problem problem;
                ASSERT_EQ(tilvarex::read_form(listing, read, problem), tilvarex::FormKind::listing) << problem.what;
                EXPECT_EQ(read.width, expected.width);
                EXPECT_EQ(read.height, expected.height);
                EXPECT_EQ(read.palette, expected.palette);
                EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(read.pixels()), read.pixel_bytes()),
                          std::string_view(reinterpret_cast<const char*>(expected.pixels()), expected.pixel_bytes()));
            }
        }
    }
}

// A bitmap whose palette 15 bits express exactly comes back from tilvarex and tilvarex-view --bmp
// with its palette and pixels.
TEST(View, ExactPalettesComeBack) {
    fixture::Palette palette{};
    for (unsigned i = 0; i < 256; ++i) {
        auto widen = [](unsigned v) { return std::uint8_t(v << 3 | v >> 2); };
        palette[i] = {widen(i % 32), widen(i * 7 % 32), widen(i * 13 % 32), 0};
    }
    for (const Case& c : {Case{5, 3}, Case{17, 4}, Case{64, 1}}) {
        SCOPED_TRACE(c.width);
        const Rows rows = fixture::random_rows(c.width, c.height, 9);
        const Bytes original = fixture::make_bitmap(c.width, c.height, rows, palette);
        IndexedPicture picture;
        ASSERT_FALSE(tilvarex::read_binary_image(tilvarex_output(original, {}), picture));
        const std::string back = bmp_of(picture);
        // The palette entries are those of the original file, and the pixels convert the same.
        EXPECT_EQ(back.substr(54, 1024), std::string(original.begin() + 54, original.begin() + 1078));
        EXPECT_EQ(tilvarex_output(bytes_of(back), {}), tilvarex_output(original, {}));
    }
}

// The PNG decodes to the widened colour of each pixel, each scale x scale.
TEST(View, PngShowsTheTargetsColours) {
    const Rows rows = fixture::letter_f(7, 5);
    std::vector<std::uint16_t> words(256);
    for (unsigned i = 0; i < 256; ++i)
        words[i] = std::uint16_t((i * 2654435761u) & 0x7FFF);
    IndexedPicture picture;
    ASSERT_FALSE(tilvarex::read_binary_image(binary_image(7, 5, words, rows), picture));
    for (const int scale : {1, 3, 16}) {
        SCOPED_TRACE(scale);
        Memory png;
        std::FILE* out = open_memstream(&png.data, &png.size);
        ASSERT_TRUE(tilvarex::view::write_png(out, picture, scale));
        std::fclose(out);
        int w = 0, h = 0, channels = 0;
        stbi_uc* decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data), int(png.size), &w, &h, &channels, 3);
        ASSERT_NE(decoded, nullptr);
        EXPECT_EQ(w, 7 * scale);
        EXPECT_EQ(h, 5 * scale);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint16_t word = words[rows[std::size_t(y / scale)][std::size_t(x / scale)]];
                const stbi_uc* px = decoded + (y * w + x) * 3;
                ASSERT_EQ(px[0], ((word & 31) << 3) | ((word & 31) >> 2)) << x << "," << y;
                ASSERT_EQ(px[1], ((word >> 5 & 31) << 3) | ((word >> 5 & 31) >> 2));
                ASSERT_EQ(px[2], ((word >> 10 & 31) << 3) | ((word >> 10 & 31) >> 2));
            }
        stbi_image_free(decoded);
    }
}

// Inputs refused, each with a sentence that says why.
TEST(View, BadInputs) {
    const std::vector<std::uint16_t> words(256, 0x1234);
    const std::string good = binary_image(3, 2, words, {{1, 2, 3}, {4, 5, 6}});
    const std::string listing = tilvarex_output(fixture::make_bitmap(3, 2, {{1, 2, 3}, {4, 5, 6}}), {"-t10"});
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    const struct {
        const char* name;
        std::string input;
        const char* says;  // "" when it is read
    } cases[] = {
        {"binary, good", good, ""},
        {"binary, one byte short", good.substr(0, good.size() - 1), "is 522 bytes long; this is 521"},
        {"binary, one byte more", good + "x", "this is 523"},
        {"binary, head only", good.substr(0, 100), "at least 516 bytes"},
        {"binary, negative width holds no pixels", binary_image(-1, 2, words, {}), ""},
        {"listing, good", listing, ""},
        {"listing, malformed line", replace(listing, "  390 DATA 010203", "  390 DATUM 010203"), "line 40: expected"},
        {"listing, odd hex", replace(listing, "DATA 010203", "DATA 01020"), "line 40: expected two hex digits"},
        {"listing, not hex", replace(listing, "DATA 010203", "DATA 0102GG"), "line 40: expected hexadecimal"},
        {"listing, short palette", replace(listing, "\n  130 DATA", "\n  130 ' DATA"), "holds 248 colour words, not 256"},
        {"listing, rows short", replace(listing, "\n  400 DATA 040506", ""), "hold 3 pixels; the title's 3 x 2 needs 6"},
        {"listing, rows long", replace(listing, "DATA 040506", "DATA 04050607"), "more pixels than the 3 x 2"},
        {"listing, no texture title", replace(listing, "TEXTURE DATA (3*2 BYTES)", "TEXTURE"), "line 40: expected four hex digits"},
        {"listing, no titles", replace(replace(listing, "TEXTURE DATA (3*2 BYTES)", "T"), "PALETTE DATA", "P"), "line 5: DATA before"},
        {"listing, a line of something else", listing + "PRINT 1\n", "line 42: expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedPicture picture;
        tilvarex::Problem problem;
        const tilvarex::FormKind kind = tilvarex::read_form(c.input, picture, problem);
        if (std::string(c.says).empty())
            EXPECT_NE(kind, tilvarex::FormKind::neither) << problem.what;
        else
            EXPECT_NE(problem.what.find(c.says), std::string::npos) << problem.what;
    }
}

// The view reads before it decides: text that reads as a whole listing is a listing, whatever its
// length; otherwise the length rule makes a binary image, even of bytes that are all printable.
TEST(View, ReadBeforeDeciding) {
    using tilvarex::FormKind;
    IndexedPicture picture;
    tilvarex::Problem problem;
    // Width 0x0A27 ("\n'") and height 0x0909 (two tabs), palette words of two blanks, pixels "A":
    // text, but no listing.
    std::string printable = "\n'\t\t" + std::string(512, ' ') + std::string(std::size_t(0x0A27) * 0x0909, 'A');
    EXPECT_EQ(tilvarex::read_form(printable, picture, problem), FormKind::binary_image);
    EXPECT_EQ(tilvarex::read_form(printable + "A", picture, problem), FormKind::neither);
    EXPECT_TRUE(problem.what.starts_with("as a listing: ")) << problem.what;
    EXPECT_NE(problem.what.find("; as a binary image: "), std::string::npos) << problem.what;
    EXPECT_EQ(tilvarex::read_form(std::string("\0\1\2", 3), picture, problem), FormKind::neither);

    // An unnumbered listing of 2395 x 1187 starts "\n'\n'" and is exactly 516 + 2599 x 2599
    // bytes long, the length of a binary image of its first four bytes: it is still a listing.
    const Bytes bitmap = fixture::make_bitmap(2395, 1187, fixture::random_rows(2395, 1187, 5));
    const std::string listing = tilvarex_output(bitmap, {"-t"});
    ASSERT_EQ(listing.size(), 516u + 2599u * 2599u);
    ASSERT_EQ(tilvarex::binary_image_length(listing), listing.size());
    ASSERT_EQ(tilvarex::read_form(listing, picture, problem), FormKind::listing) << problem.what;
    EXPECT_EQ(picture.width, 2395);
    EXPECT_EQ(picture.height, 1187);
    IndexedPicture expected;
    ASSERT_FALSE(tilvarex::read_binary_image(tilvarex_output(bitmap, {}), expected));
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(picture.pixels()), picture.pixel_bytes()),
              std::string_view(reinterpret_cast<const char*>(expected.pixels()), expected.pixel_bytes()));

    // A comment that starts like a texture title but does not read as one changes nothing.
    ASSERT_EQ(tilvarex::read_form(tilvarex_output(fixture::make_bitmap(3, 2, {{1, 2, 3}, {4, 5, 6}}), {"-t10"}) +
                                      "' TEXTURE DATA (25* BYTES)\n",
                                  picture, problem),
              FormKind::listing)
        << problem.what;
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.pixel_bytes(), 6u);

    // As Windows editors save listings: a byte-order mark, CR line ends.
    const std::string small = tilvarex_output(fixture::make_bitmap(3, 2, {{1, 2, 3}, {4, 5, 6}}), {"-t10"});
    std::string cr = small;
    std::replace(cr.begin(), cr.end(), '\n', '\r');
    for (const std::string& saved : {"\xEF\xBB\xBF" + small, cr, "\xEF\xBB\xBF" + cr}) {
        ASSERT_EQ(tilvarex::read_form(saved, picture, problem), FormKind::listing) << problem.what;
        EXPECT_EQ(picture.width, 3);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(picture.pixels()), 6), "\1\2\3\4\5\6");
    }
}

// A listing edited by hand, in ways a BASIC interpreter takes: trailing blanks, a line of blanks,
// REM and "'" lines among the data, keywords in lower case, a tab after DATA, items between
// commas, no line numbers. It reads as the same picture.
TEST(View, HandEditedListings) {
    const Rows rows = {{1, 2, 3}, {4, 5, 6}};
    IndexedPicture expected;
    ASSERT_FALSE(tilvarex::read_binary_image(tilvarex_output(fixture::make_bitmap(3, 2, rows), {}), expected));
    const std::string listing = tilvarex_output(fixture::make_bitmap(3, 2, rows), {"-t10"});
    std::string edited;
    std::size_t number = 0;
    for (std::size_t start = 0; start < listing.size();) {
        const std::size_t end = listing.find('\n', start);
        std::string line = listing.substr(start, end - start);
        start = end + 1;
        ++number;
        const std::size_t data = line.find("DATA ");
        if (data != std::string::npos && line.find('\'') == std::string::npos) {
            std::string items = line.substr(data + 5);
            if (number % 3 == 0 && items.size() >= 8)
                items = items.substr(0, 4) + " , " + items.substr(4);  // two items
            line = (number % 2 ? line.substr(0, data) : std::string()) + (number % 4 ? "data\t" : "Data ") + items;
        }
        edited += line + "   \n";
        if (number == 5)
            edited += " \t \n10 REM a note\nrem\n' another\n";
    }
    SCOPED_TRACE(edited.substr(0, 600));
    IndexedPicture read;
    tilvarex::Problem problem;
    ASSERT_EQ(tilvarex::read_form(edited, read, problem), tilvarex::FormKind::listing) << problem.what;
    EXPECT_EQ(read.width, 3);
    EXPECT_EQ(read.height, 2);
    EXPECT_EQ(read.palette, expected.palette);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(read.pixels()), read.pixel_bytes()),
              std::string_view(reinterpret_cast<const char*>(expected.pixels()), expected.pixel_bytes()));
}

// A listing read in pieces, cut anywhere (inside a byte-order mark, between CR and LF, inside an
// item), reads as it does whole: the same picture, or the same problem on the same line.
TEST(View, ListingsReadInPieces) {
    const std::string lf = tilvarex_output(fixture::make_bitmap(19, 3, fixture::random_rows(19, 3, 5)), {"-t100"});
    auto with_ends = [&](const std::string& end) {
        std::string text;
        for (const char ch : lf)
            text += ch == '\n' ? end : std::string(1, ch);
        return text;
    };
    std::string bad_item = lf;
    bad_item.replace(bad_item.rfind("DATA ") + 5, 2, "0G");
    const std::string texts[] = {lf,
                                 with_ends("\r\n"),
                                 "\xEF\xBB\xBF" + with_ends("\r"),
                                 with_ends("\n\r"),
                                 lf.substr(0, lf.size() - 7),
                                 bad_item,
                                 lf + "\r\n' TEXTURE DATA (19*3 BYTES)",
                                 "\xEF\xBB",
                                 ""};
    for (const std::string& text : texts) {
        IndexedPicture whole;
        const tilvarex::Problem expected = tilvarex::read_listing(text, whole);
        for (const std::size_t size : {std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7), std::size_t(500)}) {
            SCOPED_TRACE(testing::Message() << text.substr(0, 40) << " in pieces of " << size);
            tilvarex::ListingReader reader;
            std::string pixels;
            for (std::size_t at = 0; at < text.size(); at += size) {
                reader.feed(std::string_view(text).substr(at, size));
                pixels += reader.pixels();  // taken away between pieces, as a window is
                reader.pixels().clear();
            }
            const tilvarex::Problem problem = reader.finish();
            pixels += reader.pixels();
            EXPECT_EQ(problem.what, expected.what);
            if (!expected) {
                EXPECT_EQ(reader.width(), whole.width);
                EXPECT_EQ(reader.height(), whole.height);
                EXPECT_EQ(reader.palette(), whole.palette);
                EXPECT_EQ(pixels, whole.bytes);
            }
        }
    }
}

// A bitmap that its 32-bit size fields cannot describe is refused before a byte is written.
TEST(View, BitmapsPastFourGibibytesAreRefused) {
    IndexedPicture picture;
    picture.width = 32767;
    picture.height = 600;
    EXPECT_GT(tilvarex::view::bmp_file_size(picture, 16), tilvarex::view::kLargestBmp);
    EXPECT_LE(tilvarex::view::bmp_file_size(picture, 1), tilvarex::view::kLargestBmp);
    Memory written;
    std::FILE* out = open_memstream(&written.data, &written.size);
    EXPECT_FALSE(tilvarex::view::write_bmp(out, picture, 16));
    std::fclose(out);
    EXPECT_EQ(written.size, 0u);
}

// The terminal view, byte for byte: two pixel rows to a line of half blocks, the upper pixel the
// foreground and the lower the background, an odd last row over the default background.
TEST(View, TerminalHalfBlocks) {
    std::vector<std::uint16_t> words(256, 0);
    words[1] = 0x7FFF;  // white
    words[2] = 0x001F;  // red
    words[3] = 0x03E0;  // green
    words[4] = 0x7C00;  // blue
    const std::string black = "\x1b[38;2;0;0;0m", white = "\x1b[38;2;255;255;255m";
    const std::string on_red = "\x1b[48;2;255;0;0m", on_green = "\x1b[48;2;0;255;0m", on_blue = "\x1b[48;2;0;0;255m",
                      on_black = "\x1b[48;2;0;0;0m", on_default = "\x1b[49m";
    const std::string block = "\xE2\x96\x80", end = "\x1b[0m\n";
    const struct {
        int width, height;
        Rows rows;
        std::string shown;
    } cases[] = {
        {2, 3, {{0, 1}, {2, 3}, {1, 0}},
         black + on_red + block + white + on_green + block + end + white + on_default + block + black + on_default + block + end},
        {3, 3, {{1, 1, 0}, {4, 0, 2}, {3, 3, 3}},
         white + on_blue + block + white + on_black + block + black + on_red + block + end +
             "\x1b[38;2;0;255;0m" + on_default + block + "\x1b[38;2;0;255;0m" + on_default + block + "\x1b[38;2;0;255;0m" +
             on_default + block + end},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        IndexedPicture picture;
        ASSERT_FALSE(tilvarex::read_binary_image(binary_image(c.width, c.height, words, c.rows), picture));
        Memory shown;
        std::FILE* out = open_memstream(&shown.data, &shown.size);
        ASSERT_TRUE(tilvarex::view::write_term(out, picture, 1, 1));
        std::fclose(out);
        EXPECT_EQ(shown.text(), c.shown);
    }
    // Every k-th pixel, k the smallest that fits; each shown pixel scale times.
    EXPECT_EQ(tilvarex::view::term_step(8, 1, 4), 2);
    EXPECT_EQ(tilvarex::view::term_step(8, 1, 8), 1);
    EXPECT_EQ(tilvarex::view::term_step(9, 1, 4), 3);
    EXPECT_EQ(tilvarex::view::term_step(8, 2, 4), 4);
    EXPECT_EQ(tilvarex::view::term_step(32767, 1, 80), 410);
}

} // namespace
