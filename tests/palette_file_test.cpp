// Palettes the user gives: every kind of palette file, what a bad one says, and pictures mapped
// to a given palette (indexed pictures through their entries, truecolour ones through their
// colours' words), and the colour words beyond 256 colours.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "format/format.h"
#include "input/input.h"
#include "palette/palette.h"
#include "palette_file/palette_file.h"
#include "support/bitmap_fixture.h"
#include "support/forms.h"
#include "support/loaded.h"
#include "support/png_writer.h"

namespace {

using fixture::Bytes;
using fixture::File;
using tilvarex::GivenPalette;
using tilvarex::PaletteRead;

std::string text_of(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

PaletteRead read(const std::string& bytes) {
    const File file(fixture::stream_of(Bytes(bytes.begin(), bytes.end())));
    return tilvarex::read_palette(bytes, file.get());
}

// Five colours: two of them (entries 2 and 4) differ at 8 bits but share a colour word.
struct Rgb {
    std::uint8_t r, g, b;
};
constexpr Rgb kColours[] = {{0, 0, 0}, {255, 0, 0}, {8, 16, 24}, {255, 255, 255}, {15, 23, 31}};

std::array<tilvarex::ColourWord, 256> expected_words() {
    std::array<tilvarex::ColourWord, 256> words{};
    for (std::size_t i = 0; i < std::size(kColours); ++i)
        words[i] = tilvarex::colour_word(kColours[i].r, kColours[i].g, kColours[i].b);
    return words;
}

fixture::Palette bitmap_palette() {
    fixture::Palette palette{};
    for (std::size_t i = 0; i < std::size(kColours); ++i)
        palette[i] = {kColours[i].b, kColours[i].g, kColours[i].r, 0};
    return palette;
}

std::string rgb_lines(const char* format) {
    std::string text;
    for (const Rgb& c : kColours) {
        char line[40];
        std::snprintf(line, sizeof line, format, c.r, c.g, c.b);
        text += line;
    }
    return text;
}

// The listing the converter writes for a picture of the palette.
std::string listing() {
    tilvarex::Picture picture;
    const Bytes bitmap = fixture::make_bitmap(1, 1, {{0}}, bitmap_palette());
    const File bitmapIn(fixture::stream_of(bitmap));
    EXPECT_EQ(tilvarex::load_picture(bitmapIn.get(), picture), tilvarex::ReadStatus::ok);
    const File out(std::tmpfile());
    std::int16_t lineNo = 100;
    EXPECT_TRUE(fixture::write_listing(out.get(), picture, lineNo));
    return text_of(fixture::contents_of(out.get()));
}

std::string riff(std::uint16_t version, std::size_t count, std::size_t written) {
    std::string data;
    auto u16 = [&](std::uint16_t v) { data += char(v & 0xFF), data += char(v >> 8); };
    u16(version);
    u16(std::uint16_t(count));
    for (std::size_t i = 0; i < written; ++i) {
        const Rgb& c = kColours[i % std::size(kColours)];
        data += {char(c.r), char(c.g), char(c.b), 0};
    }
    auto u32 = [](std::size_t v) {
        return std::string{char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24 & 0xFF)};
    };
    // An unknown chunk first, of odd size with its pad byte, as readers must pass over.
    const std::string other = "note" + u32(3) + "abc" + '\0';
    return "RIFF" + u32(4 + other.size() + 8 + data.size()) + "PAL " + other + "data" + u32(data.size()) + data;
}

std::string act(bool counted) {
    std::string bytes(768, '\0');
    for (std::size_t i = 0; i < std::size(kColours); ++i)
        bytes[3 * i] = char(kColours[i].r), bytes[3 * i + 1] = char(kColours[i].g), bytes[3 * i + 2] = char(kColours[i].b);
    if (counted)
        bytes += std::string{0, char(std::size(kColours)), char(0xFF), char(0xFF)};
    return bytes;
}

// One palette in every kind of file gives the same words: the output a picture gets with any of
// them is the same, byte for byte. The picture and form files give all their entries.
TEST(PaletteFiles, EveryKindGivesTheSameWords) {
    fixture::PngImage png{1, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {{4}}, {}};
    for (const Rgb& c : kColours)
        png.plte.push_back({c.r, c.g, c.b});
    const Bytes binaryImage = fixture::binary_image(1, 1, {{0}}, bitmap_palette());
    const struct {
        const char* kind;
        std::string bytes;
        std::size_t count;
    } cases[] = {
        {"indexed PNG", text_of(fixture::png_file(png)), 5},
        {"8-bit bitmap", text_of(fixture::make_bitmap(1, 1, {{0}}, bitmap_palette())), 256},
        {"4-bit bitmap, 5 entries", text_of(fixture::make_bitmap(1, 1, {{0}}, bitmap_palette(), {.depth = 4, .entries = 5})), 5},
        {"fixed-layout bitmap", text_of(fixture::undescribed(fixture::make_bitmap(2, 2, {{0, 0}, {0, 0}}, bitmap_palette()))), 256},
        {"binary image", text_of(binaryImage), 256},
        {"listing", listing(), 256},
        {"JASC-PAL, CR LF", "JASC-PAL\r\n0100\r\n5\r\n" + rgb_lines("%u %u %u\r\n"), 5},
        {"JASC-PAL, LF, no last line end", "JASC-PAL\n0100\n5\n" + rgb_lines("%u  %u\t%u\n") + "", 5},
        {"GIMP", "GIMP Palette\nName: Five\nColumns: 4\n#\n" + rgb_lines("%3u %3u %3u\tUntitled\n"), 5},
        {"RIFF", riff(0x0300, 5, 5), 5},
        {"ACT", act(false), 256},
        {"ACT with a count", act(true), 5},
        {"hex lines", "; five colours\n" + rgb_lines("%02X%02x%02X\n"), 5},
        {"hex lines with #", rgb_lines("#%02x%02x%02x\r\n"), 5},
        {"hex lines with alpha", rgb_lines("  80%02X%02X%02X\n\n"), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const PaletteRead r = read(c.bytes);
        EXPECT_EQ(r.problem, "");
        EXPECT_EQ(r.palette.words, expected_words());
        EXPECT_EQ(r.palette.count, c.count);
    }
}

// A bitmap given as a palette file is read for its table only. An RLE4 bitmap whose head claims
// 32767 x 32767 over a few bytes of runs (which may decode to any picture) gives its entries, and
// no block for its pixels is allocated.
TEST(PaletteFiles, PicturesAreReadForTheirTableOnly) {
    Bytes rle = fixture::make_bitmap(4, 2, {{1, 2, 3, 4}, {4, 3, 2, 1}}, bitmap_palette(),
                                     {.depth = 4, .encoding = fixture::Encoding::rle4, .entries = 5});
    for (const std::size_t field : {std::size_t(18), std::size_t(22)}) {
        rle[field] = 0xFF;
        rle[field + 1] = 0x7F;
    }
    const PaletteRead r = read(text_of(rle));
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.palette.words, expected_words());
    EXPECT_EQ(r.palette.count, 5u);
    tilvarex::LoadOptions options;
    options.tableOnly = true;
    const File file(fixture::stream_of(rle));
    tilvarex::Picture picture;
    tilvarex::ReadFacts facts;
    ASSERT_EQ(tilvarex::load_picture(file.get(), picture, &facts, options), tilvarex::ReadStatus::ok);
    EXPECT_EQ(facts.paletteEntries, 5u);
    EXPECT_FALSE(picture.block.data);
}

// A file of no kind read, or a bad one of a kind, is refused with the reason: the line and what
// it should hold, or the count past 256 (never cut short).
TEST(PaletteFiles, BadFilesSayWhy) {
    fixture::PngImage grey{1, 1, PNG_COLOR_TYPE_GRAY, 8, false, {{4}}, {}};
    std::string gimp257 = "GIMP Palette\n";
    std::string hex257;
    for (int i = 0; i < 257; ++i)
        gimp257 += "1 2 3\n", hex257 += "010203\n";
    const std::string notAPalette =
        "not a palette tilvarex reads (an indexed PNG or bitmap, .0, .BAS, JASC-PAL, GIMP, RIFF, ACT or hex lines)";
    const struct {
        std::string bytes, problem;
    } cases[] = {
        {"", notAPalette},
        {"hello\n", notAPalette},
        {std::string(767, '\0'), notAPalette},
        {text_of(fixture::png_file(grey)), "a PNG without a palette"},
        {text_of(fixture::make_truecolour_bitmap(1, 1, {{0}}, {})), "a truecolour bitmap, which has no palette"},
        {"JASC-PAL\n0200\n1\n0 0 0\n", "line 2: expected the version 0100"},
        {"JASC-PAL\n0100\n0\n", "line 3: expected the number of colours, 1 to 256"},
        {"JASC-PAL\n0100\n257\n", "257 colours; a palette holds 256"},
        {"JASC-PAL\n0100\n2\n0 0 0\n256 0 0\n", "line 5: expected \"r g b\", each 0 to 255"},
        {"JASC-PAL\n0100\n2\n0 0 0\n", "line 5: expected 2 colours, found 1"},
        {"JASC-PAL\n0100\n1\n0 0 0\n1 1 1\n", "line 5: expected the end of the file after 1 colours"},
        {"GIMP Palette\n1 2\n", "line 2: expected \"r g b\" (each 0 to 255) and a name, or a \"#\" comment"},
        {gimp257, "257 colours; a palette holds 256"},
        {"GIMP Palette\n", "no colours"},
        {hex257, "257 colours; a palette holds 256"},
        {"ff0000\n00ff00\nblue\n", "line 3: expected \"RRGGBB\", \"#RRGGBB\" or \"AARRGGBB\", or a \";\" comment"},
        {riff(0x0100, 1, 1), "the RIFF palette's version is not 0x0300"},
        {riff(0x0300, 3, 2), "the RIFF \"data\" chunk holds fewer than its 3 colours"},
        {riff(0x0300, 257, 257), "257 colours; a palette holds 256"},
        {act(false) + std::string{1, 1, 0, 0}, "the ACT palette's count is 257; 1 to 256 are read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 40));
        EXPECT_EQ(read(c.bytes).problem, c.problem);
    }
}

// An indexed picture's entries to a given palette: an entry keeps its index where the palette has
// its word there (duplicates included), else takes the lowest entry of its word; an entry whose
// word is nowhere is missing.
TEST(GivenPalettes, IndexedEntriesKeepTheirPlaceOrTakeTheLowest) {
    GivenPalette given;
    given.count = 4;
    given.words = {0x0000, 0x001F, 0x001F, 0x7C00};
    tilvarex::Palette own{};
    own[0] = {0, 0, 0};       // word 0000 at 0: kept
    own[1] = {0, 0, 255};     // 001F, kept at 1
    own[2] = {0, 0, 250};     // 001F, kept at 2: a duplicate of the palette
    own[3] = {0, 0, 255};     // 001F, not at 3: the lowest, 1
    own[4] = {255, 0, 0};     // 7C00 past the count: 3
    own[5] = {0, 255, 0};     // 03E0: nowhere
    for (std::size_t i = 6; i < 256; ++i)
        own[i] = {0, 8, 0};  // 0020: nowhere
    const tilvarex::GivenMapping m = tilvarex::map_to_given(own, given);
    EXPECT_EQ((std::array<int, 5>{m.table[0], m.table[1], m.table[2], m.table[3], m.table[4]}),
              (std::array<int, 5>{0, 1, 2, 1, 3}));
    EXPECT_FALSE(m.missing[4]);
    EXPECT_TRUE(m.missing[5]);
    EXPECT_TRUE(m.missing[255]);

    // Only the missing entries the pixels use count, one colour once, in the order they appear.
    tilvarex::FirstUses firstUse;
    firstUse.fill(tilvarex::kNotUsed);
    firstUse[5] = 7;
    firstUse[9] = 3;
    firstUse[10] = 1;  // the colour of entry 9
    const tilvarex::MissingColours missing = tilvarex::missing_colours(own, m.missing, firstUse);
    EXPECT_EQ(missing.count, 2u);
    ASSERT_EQ(missing.first.size(), 2u);
    EXPECT_EQ(missing.first[0].at, 1u);
    EXPECT_EQ(missing.first[1].green, 255);
}

// Truecolour pictures mapped to a given palette as they are read: any number of colours whose
// words are there convert (bottom-up rows and Adam7 alike); missing colours are counted, the
// first eight by their first pixel, top row first.
TEST(GivenPalettes, TruecolourPicturesMapThroughWords) {
    // The eight words of channels 0 to 15, entry k holding red (k & 1), green (k & 2), blue (k & 4),
    // black once more at the end.
    GivenPalette given;
    given.count = 9;
    given.words = {0x0000, 0x0001, 0x0020, 0x0021, 0x0400, 0x0401, 0x0420, 0x0421, 0x0000};
    const int width = 64, height = 64;
    for (const bool missingColours : {false, true})
        for (const bool adam7 : {false, true}) {
            SCOPED_TRACE(std::to_string(missingColours) + std::to_string(adam7));
            // 4096 colours (more than the builder keeps in its table) in the eight words, and,
            // where asked, 12 colours of other words, each first at row 10 + k, column k.
            fixture::PngImage png{width, height, PNG_COLOR_TYPE_RGB, 8, adam7, {}, {}};
            std::vector<std::vector<std::uint32_t>> bitmap(height, std::vector<std::uint32_t>(width));
            for (int y = 0; y < height; ++y) {
                png.samples.emplace_back();
                for (int x = 0; x < width; ++x) {
                    const int i = y * width + x;
                    std::uint8_t r = std::uint8_t(i % 16), g = std::uint8_t(i / 16 % 16), b = std::uint8_t(i / 256);
                    if (missingColours && y >= 10 && y < 22 && x >= y - 10)
                        r = 0, g = std::uint8_t(32 + 8 * (y - 10)), b = 0;
                    png.samples.back().insert(png.samples.back().end(), {r, g, b});
                    bitmap[std::size_t(y)][std::size_t(x)] = std::uint32_t(b | g << 8 | r << 16);
                }
            }
            for (const Bytes& file : {fixture::png_file(png), fixture::make_truecolour_bitmap(width, height, bitmap, {})}) {
                const File in(fixture::stream_of(file));
                tilvarex::Picture picture;
                tilvarex::ReadFacts facts;
                tilvarex::LoadOptions options;
                options.given = &given;
                ASSERT_EQ(tilvarex::load_picture(in.get(), picture, &facts, options), tilvarex::ReadStatus::ok);
                if (missingColours) {
                    EXPECT_EQ(facts.missing.count, 12u);
                    ASSERT_EQ(facts.missing.first.size(), 8u);
                    for (std::size_t k = 0; k < 8; ++k)
                        EXPECT_EQ(facts.missing.first[k].at, (10 + k) * width + k);
                    continue;
                }
                EXPECT_EQ(facts.missing.count, 0u);
                EXPECT_EQ(facts.colours, 4096u);
                tilvarex::RowReader rows(picture);
                tilvarex::RowRun run;
                ASSERT_TRUE(rows.next(run));
                for (int y = 0; y < height; ++y)
                    for (int x = 0; x < width; ++x) {
                        const int i = y * width + x;
                        ASSERT_EQ(run.row(std::size_t(y))[x], (i % 16 >= 8) | (i / 16 % 16 >= 8) << 1 | (i / 256 >= 8) << 2);
                    }
                // Colours of one word merge: every colour after the first of its word, in the order
                // the later ones first appear.
                ASSERT_EQ(facts.merges.size(), 4096u - 8);
                EXPECT_EQ(facts.merges.front().later.at, 1u);
                EXPECT_EQ(facts.merges.back().later.at, 4095u);
            }
        }
}

// Without a palette file: more than 256 colours in at most 256 words convert, the palette their
// words in order of first appearance; a 257th word is refused with both counts.
TEST(GivenPalettes, ManyColoursInFewWords) {
    for (const int words : {256, 257}) {
        SCOPED_TRACE(words);
        // Each word twice, in two colours: 2 x words colours.
        std::vector<std::vector<std::uint32_t>> pixels(2, std::vector<std::uint32_t>(std::size_t(words)));
        for (int k = 0; k < words; ++k) {
            const std::uint32_t colour = std::uint32_t((k % 32) * 8) << 16 | std::uint32_t((k / 32) * 8) << 8;
            pixels[0][std::size_t(k)] = colour;
            pixels[1][std::size_t(k)] = colour | 0x070707;
        }
        const fixture::Loaded l = fixture::load(fixture::make_truecolour_bitmap(words, 2, pixels, {}));
        EXPECT_EQ(l.facts.colours, std::uint64_t(2 * words));
        EXPECT_EQ(l.facts.words, std::uint64_t(words));
        if (words == 257) {
            EXPECT_EQ(l.status, tilvarex::ReadStatus::too_many_colours);
            continue;
        }
        ASSERT_EQ(l.status, tilvarex::ReadStatus::ok);
        for (std::size_t k = 0; k < 256; ++k) {
            EXPECT_EQ(l.rows[0][k], k);
            EXPECT_EQ(l.rows[1][k], k);
            EXPECT_EQ(tilvarex::colour_word(l.picture.palette[k]), tilvarex::colour_word(
                std::uint8_t(k % 32 * 8), std::uint8_t(k / 32 * 8), 0));
        }
        ASSERT_EQ(l.facts.merges.size(), 256u);
        EXPECT_EQ(l.facts.merges[0].first.at, 0u);
        EXPECT_EQ(l.facts.merges[0].later.at, 256u);
    }
}

// 8 bits become 5 by dropping the low three, for every channel value; the view widens 5 to 8, and
// every word survives the way back.
TEST(GivenPalettes, ChannelsTruncateAndWordsRoundTrip) {
    for (unsigned v = 0; v < 256; ++v) {
        EXPECT_EQ(tilvarex::colour_word(std::uint8_t(v), 0, 0), v >> 3);
        EXPECT_EQ(tilvarex::colour_word(0, std::uint8_t(v), 0), (v >> 3) << 5);
        EXPECT_EQ(tilvarex::colour_word(0, 0, std::uint8_t(v)), (v >> 3) << 10);
    }
    for (unsigned word = 0; word < 32768; ++word) {
        const auto rgb = tilvarex::widened_colour(tilvarex::ColourWord(word));
        ASSERT_EQ(tilvarex::colour_word(rgb[0], rgb[1], rgb[2]), word);
    }
}

} // namespace
