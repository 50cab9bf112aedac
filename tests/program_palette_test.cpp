// The program with a palette file: one palette for a set of pictures, colours the palette lacks,
// palette files that cannot be used, and the command line around --palette.

#include "support/program_fixture.h"

namespace {

using namespace program_test;

// The words of a binary image's palette.
std::vector<int> words_of(const Bytes& image) {
    std::vector<int> words;
    for (std::size_t i = 4; i + 1 < 516 && i + 1 < image.size(); i += 2)
        words.push_back(image[i] << 8 | image[i + 1]);
    return words;
}

Bytes pixels_of(const Bytes& image) { return Bytes(image.begin() + std::min<std::ptrdiff_t>(516, std::ssize(image)), image.end()); }

const char kGimp[] = "GIMP Palette\nName: Sprites\n#\n  0   0   0\tblack\n255 255 255\twhite\n255   0   0\tred\n";

// Two sprites drawn with the same three colours, one indexed and one truecolour, each with its
// colours in another order, convert to one palette and the same indices, in both forms.
TEST_F(Program, OnePaletteForASetOfSprites) {
    put("sprites.gpl", Bytes(std::begin(kGimp), std::end(kGimp) - 1));
    fixture::Palette palette{};
    palette[0] = {0, 0, 255, 0};      // red
    palette[1] = {255, 255, 255, 0};  // white
    palette[2] = {0, 0, 0, 0};        // black
    put("a.bmp", fixture::make_bitmap(4, 1, {{2, 1, 0, 0}}, palette));
    fixture::PngImage png{4, 1, PNG_COLOR_TYPE_RGB, 8, false, {{0, 0, 0, 255, 255, 255, 255, 0, 0, 255, 0, 0}}, {}};
    put("b.png", fixture::png_file(png));
    const Result r = run({"--palette", "sprites.gpl", "--each", "a.bmp", "b.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, console("completed: a.0\ncompleted: b.0\n"));
    EXPECT_EQ(r.err, "");
    std::vector<int> expected(256, 0);
    expected[1] = 0x7FFF;
    expected[2] = 0x001F;
    for (const char* name : {"a.0", "b.0"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(words_of(get(name)), expected);
        EXPECT_EQ(pixels_of(get(name)), (Bytes{0, 1, 2, 2}));
    }
    // The listing gives the same words; the option's other spelling, after another option.
    const Result t = run({"-t", "--palette=sprites.gpl", "b.png"});
    EXPECT_EQ(t.status, 0) << t.err;
    const std::string listing = slurp(work_ / "b.BAS");
    EXPECT_NE(listing.find("DATA 00007FFF001F0000"), std::string::npos) << listing.substr(0, 200);
}

// A picture with colours the palette lacks converts to nothing: the message names the input,
// standard error the colours, their words and first pixels; an old output stays.
TEST_F(Program, ColoursNotInThePalette) {
    put("sprites.gpl", Bytes(std::begin(kGimp), std::end(kGimp) - 1));
    for (const bool indexed : {true, false}) {
        SCOPED_TRACE(indexed);
        Bytes picture;
        if (indexed) {
            fixture::Palette palette{};
            palette[1] = {0, 200, 0, 0};    // #00c800
            palette[2] = {255, 255, 255, 0};
            palette[3] = {10, 20, 30, 0};   // #1e140a, not in the palette either
            picture = fixture::make_bitmap(3, 2, {{2, 2, 2}, {0, 1, 3}}, palette);
        } else {
            picture = fixture::make_truecolour_bitmap(3, 2, {{0xFFFFFF, 0xFFFFFF, 0xFFFFFF}, {0, 0x00C800, 0x1E140A}}, {});
        }
        put("pic.bmp", picture);
        put("pic.0", old_output());
        const Result r = run({"--palette", "sprites.gpl", "pic.bmp"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, console("Colours not in the palette: pic.bmp\n"));
        EXPECT_EQ(r.err, console("tilvarex: pic.bmp: 2 colours are not in sprites.gpl: #00c800 (word 0320) at (1, 1); "
                                 "#1e140a (word 0443) at (2, 1)\n"));
        EXPECT_EQ(get("pic.0"), old_output());
    }
}

// A palette file that cannot be opened or used ends the run before any picture.
TEST_F(Program, PaletteFilesThatCannotBeUsed) {
    put("pic.bmp", fixture::make_bitmap(1, 1, {{0}}));
    put("photo.png", fixture::png_file({1, 1, PNG_COLOR_TYPE_RGB, 8, false, {{1, 2, 3}}, {}}));
    put("bad.pal", Bytes{'J', 'A', 'S', 'C', '-', 'P', 'A', 'L', '\n', '0', '1', '0', '0', '\n', '9', '\n'});
    fs::create_directory(work_ / "folder");
    const struct {
        const char* file;
        std::string out, err;
    } cases[] = {
        {"missing.pal", "Can't open file: missing.pal\n", "tilvarex: missing.pal: No such file or directory\n"},
        {"folder", "Can't open file: folder\n", "tilvarex: folder: Is a directory\n"},
        {"photo.png", "Palette file not usable: photo.png\n", "tilvarex: photo.png: a PNG without a palette\n"},
        {"bad.pal", "Palette file not usable: bad.pal\n", "tilvarex: bad.pal: line 4: expected 9 colours, found 0\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const Result r = run({"--palette", c.file, "--each", "pic.bmp", "pic.bmp"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, console(c.out));
        // The system's own words for a file that cannot be opened are its own on Windows.
        if (windows_target() && c.out.starts_with("Can't"))
            EXPECT_TRUE(r.err.starts_with("tilvarex: " + std::string(c.file) + ": ")) << r.err;
        else
            EXPECT_EQ(r.err, console(c.err));
        EXPECT_FALSE(fs::exists(work_ / "pic.0"));
    }
}

// --palette once, with a file, before the input: anything else is misuse.
TEST_F(Program, PaletteOptionMisuse) {
    put("pic.bmp", fixture::make_bitmap(1, 1, {{0}}));
    const struct {
        std::vector<std::string> args;
        const char* why;
    } cases[] = {
        {{"--palette", "a.pal", "--palette", "b.pal", "pic.bmp"}, "--palette is given twice"},
        {{"--palette=", "pic.bmp"}, "--palette needs a file name"},
        {{"--palette"}, "--palette needs a file name"},
        {{"--palette", "a.pal"}, "--palette needs the input name after it"},
        {{"--each", "pic.bmp", "--palette", "a.pal"}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size());
        const Result r = run(c.args);
        EXPECT_EQ(r.status, 2);
        if (c.why != nullptr) {
            EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
        }
    }
}

} // namespace

namespace {

using namespace program_test;

// One picture of each source of transparency, and what it gives.
struct TransparencyCase {
    const char* name;
    Bytes file;
    const char* option;        // --transparent's value
    Bytes pixels;              // the indices under it
    std::vector<int> words;    // the first palette words under it
    Bytes withPalette;         // the indices with --palette transparency.pal as well
};

std::vector<TransparencyCase> transparency_cases() {
    using fixture::PngImage;
    std::vector<TransparencyCase> cases;
    // RGBA: red, clear black, green at alpha 100 (below 128), red at alpha 200.
    PngImage rgba{4, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {{255, 0, 0, 255, 0, 0, 0, 0, 0, 255, 0, 100, 255, 0, 0, 200}}, {}};
    cases.push_back({"rgba.png", fixture::png_file(rgba), "alpha", {1, 0, 0, 1}, {0x0000, 0x001F, 0}, {1, 0, 0, 1}});
    // Grey and alpha, 16 bits: the high byte of the alpha counts.
    PngImage greyAlpha{3, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, {{0xFFFF, 0xFFFF, 0x1000, 0x7FFF, 0, 0x8000}}, {}};
    cases.push_back({"ga.png", fixture::png_file(greyAlpha), "alpha", {1, 0, 2}, {0x0000, 0x7FFF, 0x0000},
                     {4, 0, 2}});
    // tRNS of an indexed picture: entry 0 transparent and used; then entry 5, swapped with 0.
    PngImage indexed{4, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {{1, 0, 3, 1}}, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 0}}};
    indexed.trnsAlpha = {0, 255, 255, 255};
    cases.push_back({"trns0.png", fixture::png_file(indexed), "alpha", {1, 0, 3, 1}, {0x0000, 0x001F, 0x03E0, 0x0000},
                     {1, 0, 2, 1}});
    indexed.samples = {{5, 1, 3, 5}};
    indexed.plte = {{0, 255, 0}, {255, 0, 0}, {9, 9, 9}, {0, 0, 0}, {9, 9, 9}, {0, 0, 255}};
    indexed.trnsAlpha = {255, 255, 255, 255, 255, 0};
    cases.push_back({"trns5.png", fixture::png_file(indexed), "alpha", {0, 1, 3, 0}, {0x7C00, 0x001F, 0x0421, 0x0000,
                     0x0421, 0x03E0}, {0, 1, 2, 0}});
    // tRNS colour of a truecolour picture, at its stored 16 bits: only the exact colour.
    PngImage keyed{3, 1, PNG_COLOR_TYPE_RGB, 16, false, {{0x0102, 0x0304, 0x0506, 0x0102, 0x0304, 0x0507, 0, 0, 0}}, {}};
    keyed.trnsColour = {0x0102, 0x0304, 0x0506};
    cases.push_back({"trnscolour.png", fixture::png_file(keyed), "alpha", {0, 1, 2}, {0x0000, 0x0000, 0x0000}, {0, 2, 2}});
    // A bitmap's alpha mask (BI_ALPHABITFIELDS), and a V5 head's under BI_BITFIELDS.
    const std::vector<std::vector<std::uint32_t>> argb = {{0xFF00FF00, 0x7F0000FF, 0x80FF0000}};
    fixture::TruecolourLayout alphaFields{40, 32, false, std::array<std::uint32_t, 3>{0xFF0000, 0xFF00, 0xFF}, true, 0xFF000000};
    cases.push_back({"alphafields.bmp", fixture::make_truecolour_bitmap(3, 1, argb, alphaFields), "alpha", {1, 0, 2},
                     {0x0000, 0x03E0, 0x001F}, {3, 0, 1}});
    fixture::TruecolourLayout v5{124, 32, false, std::array<std::uint32_t, 3>{0xFF0000, 0xFF00, 0xFF}, false, 0xFF000000};
    cases.push_back({"v5.bmp", fixture::make_truecolour_bitmap(3, 1, argb, v5), "alpha", {1, 0, 2},
                     {0x0000, 0x03E0, 0x001F}, {3, 0, 1}});
    // Masks in red, green, blue, alpha byte order (a V4 head): the stored bytes are mapped as they lie.
    fixture::TruecolourLayout rgbaOrder{108, 32, false, std::array<std::uint32_t, 3>{0xFF, 0xFF00, 0xFF0000}, false,
                                        0xFF000000};
    cases.push_back({"rgbaorder.bmp", fixture::make_truecolour_bitmap(3, 1, {{0xFF00FF00, 0x7FFF0000, 0x800000FF}}, rgbaOrder),
                     "alpha", {1, 0, 2}, {0x0000, 0x03E0, 0x001F}, {3, 0, 1}});
    // A key colour, whatever the alpha: every pixel of its word.
    cases.push_back({"key.bmp", fixture::make_truecolour_bitmap(3, 1, {{0xFF00FF, 0xFF0000, 0xF807FC}}, {}), "#ff00ff",
                     {0, 1, 0}, {0x7C1F, 0x001F}, {0, 1, 0}});
    return cases;
}

// Every source of transparency gives index 0 to transparent pixels and to no opaque one, in both
// forms, with and without a palette file; without the option the same pictures convert as ever.
TEST_F(Program, TransparentPixelsTakeIndexZero) {
    // Entry 0 black, as the transparent pixels' entry; then red, green, white, grey.
    const std::string pal = "JASC-PAL\n0100\n6\n0 0 0\n255 0 0\n0 0 0\n0 255 0\n255 255 255\n8 8 8\n";
    std::ofstream(work_ / "transparency.pal", std::ios::binary) << pal;
    for (const TransparencyCase& c : transparency_cases()) {
        SCOPED_TRACE(c.name);
        put(c.name, c.file);
        const std::string option = std::string("--transparent=") + c.option;
        const Result r = run({option, c.name, "out"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes out = get("out.0");
        EXPECT_EQ(pixels_of(out), c.pixels);
        const std::vector<int> words = words_of(out);
        EXPECT_EQ(std::vector<int>(words.begin(), words.begin() + std::ssize(c.words)), c.words);
        // The listing agrees.
        ASSERT_EQ(run({"-t", "--transparent", c.option, c.name, "out"}).status, 0);
        Bytes listed;
        for (const Bytes& line : fixture::parse_listing(slurp(work_ / "out.BAS")).pixel_lines)
            listed.insert(listed.end(), line.begin(), line.end());
        EXPECT_EQ(listed, c.pixels);
        const Result p = run({"--palette", "transparency.pal", option, c.name, "mapped"});
        ASSERT_EQ(p.status, 0) << p.err;
        EXPECT_EQ(pixels_of(get("mapped.0")), c.withPalette);
        EXPECT_EQ(words_of(get("mapped.0"))[3], 0x03E0);
    }
}

} // namespace

namespace {

using namespace program_test;

// What standard error says about transparency: pixels that keep their colour without the option,
// pixels partly transparent, no transparent pixel, a colour only at the kept entry 0; an indexed
// picture that uses every entry and has none transparent is refused; the option's misuse.
TEST_F(Program, TransparencyNotes) {
    fixture::PngImage rgba{3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, false, {{9, 9, 9, 0, 200, 0, 0, 100, 255, 0, 0, 254}}, {}};
    put("rgba.png", fixture::png_file(rgba));
    std::ofstream(work_ / "red.pal", std::ios::binary) << "ff0000\n00ff00\n";
    fixture::Rows all(1, Bytes(256));
    for (std::size_t i = 0; i < 256; ++i)
        all[0][i] = std::uint8_t(i);
    put("full.bmp", fixture::make_bitmap(256, 1, all));
    // Entry 7's colour as the key: its pixel takes 0, and entry 0's takes 7.
    const auto entry7 = fixture::distinct_palette()[7];
    char key[8];
    std::snprintf(key, sizeof key, "#%02x%02x%02x", entry7[2], entry7[1], entry7[0]);
    const struct {
        std::vector<std::string> args;
        int status;
        const char* err;
    } cases[] = {
        {{"rgba.png"}, 0, "tilvarex: rgba.png: 2 pixels are transparent and keep their colour; --transparent alpha gives "
                          "them index 0\n"},
        {{"--transparent", "alpha", "rgba.png"}, 0,
         "tilvarex: rgba.png: 2 pixels are partly transparent (alpha 1-254); those below 128 count as transparent\n"},
        {{"--transparent", "#010203", "rgba.png"}, 0, "tilvarex: rgba.png: no pixel is transparent; index 0 is unused\n"},
        {{"--transparent", "alpha", "--palette", "red.pal", "rgba.png"}, 1,
         "tilvarex: rgba.png: 1 colours are not in red.pal: #ff0000 (word 001F) at (2, 0), only at entry 0, which is "
         "kept for transparent pixels\n"},
        {{"--transparent", key, "full.bmp"}, 0, ""},
        {{"--transparent", "#fefefe", "full.bmp"}, 1,
         "tilvarex: full.bmp: all 256 palette entries are used and none is transparent, so index 0 cannot be kept for "
         "transparent pixels\n"},
        {{"--transparent", "red", "rgba.png"}, 2, "tilvarex: --transparent takes alpha or #rrggbb, not red\n"},
        {{"--transparent=#12345", "rgba.png"}, 2, "tilvarex: --transparent takes alpha or #rrggbb, not #12345\n"},
        {{"--transparent=alpha", "--transparent=alpha", "rgba.png"}, 2, "tilvarex: --transparent is given twice\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const Result r = run(c.args);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, console(c.err));
    }
    const Bytes swapped = pixels_of(get("full.0"));
    ASSERT_EQ(swapped.size(), 256u);
    EXPECT_EQ(swapped[0], 7);
    EXPECT_EQ(swapped[7], 0);
    EXPECT_EQ(swapped[8], 8);
}

} // namespace
