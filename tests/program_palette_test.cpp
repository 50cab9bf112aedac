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
