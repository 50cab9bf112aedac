// The program's names and arguments: what a command line reads and writes, --each, the input
// lookup and its cases, long and non-ASCII names, inputs that are not regular files.

#include "support/program_fixture.h"

namespace {

using namespace program_test;

TEST_F(Program, ArgumentsDecideWhatIsReadAndWritten) {
    // Standard error: nothing, a note (or the reason of misuse), one line each.
    enum Said { quiet, noted };
    const struct {
        std::vector<std::string> args;
        Outcome outcome;
        std::map<std::string, std::string> writes;  // output name -> input it is made from
        Said said = quiet;
        std::optional<int> first_number = std::nullopt;  // of a listing
    } cases[] = {
        {{}, Outcome::usage, {}, noted},
        {{"-t"}, Outcome::usage, {}, noted},
        {{"-x", "pic"}, Outcome::usage, {}, noted},
        {{"-T", "pic"}, Outcome::usage, {}, noted},
        {{"-", "pic"}, Outcome::usage, {}, noted},
        {{"--each"}, Outcome::usage, {}, noted},
        {{"pic"}, Outcome::completed, {{"pic.0", "pic.bmp"}}},
        {{"pic.bmp"}, Outcome::completed, {{"pic.0", "pic.bmp"}}},
        {{"-t", "pic"}, Outcome::completed, {{"pic.BAS", "pic.bmp"}}},
        {{"-t100", "pic", "out"}, Outcome::completed, {{"out.BAS", "pic.bmp"}}, quiet, 100},
        {{"pic", "out.txt"}, Outcome::completed, {{"out.0", "pic.bmp"}}, noted},
        {{"pic", "out.0"}, Outcome::completed, {{"out.0", "pic.bmp"}}},
        {{"pic", "out", "more", "args"}, Outcome::completed, {{"out.0", "pic.bmp"}}, noted},
        {{"PIC.BMP"}, Outcome::completed, {{"PIC.0", "PIC.bmp"}}, noted},
        {{"a.b.c"}, Outcome::completed, {{"a.0", "a.bmp"}}, noted},
        {{"..\\pic"}, Outcome::completed, {{".0", ".bmp"}}, noted},  // Linux only: "\\" is no separator there
        {{"./pic"}, Outcome::completed, {{"pic.0", "pic.bmp"}}},
        {{"-t", "./pic", "./a.b"}, Outcome::completed, {{"a.BAS", "pic.bmp"}}, noted},
        {{"pic", "-t"}, Outcome::completed, {{"-t.0", "pic.bmp"}}, noted},
        {{"-t5", "-t", "pic"}, Outcome::completed, {{"pic.BAS", "pic.bmp"}}, quiet, 5},
        {{"-t", "100", "pic"}, Outcome::completed, {{"pic.BAS", "100.bmp"}}, noted},
        {{"-tabc", "pic"}, Outcome::completed, {{"pic.BAS", "pic.bmp"}}, noted},
        {{"-t0x10", "pic"}, Outcome::completed, {{"pic.BAS", "pic.bmp"}}, noted},
        // An output name that ends with a separator is a directory: the input's stem goes in it.
        {{"pic", "dir/"}, Outcome::completed, {{"dir/pic.0", "pic.bmp"}}},
        {{"-t", "./a.b", "dir/"}, Outcome::completed, {{"dir/a.BAS", "a.bmp"}}, noted},
        {{"pic", "dir"}, Outcome::completed, {{"dir.0", "pic.bmp"}}, noted},  // dir is a directory
        // Many pictures, each to its default output.
        {{"--each", "pic", "a", "100.bmp"}, Outcome::completed, {{"pic.0", "pic.bmp"}, {"a.0", "a.bmp"}, {"100.0", "100.bmp"}}},
        {{"-t", "--each", "pic", "a"}, Outcome::completed, {{"pic.BAS", "pic.bmp"}, {"a.BAS", "a.bmp"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // On Windows "\\" separates, and PIC.BMP is the name of PIC.bmp (and of pic.bmp, which a
        // file system that keeps case apart holds beside it under Wine).
        if (windows_target() && (c.args == std::vector<std::string>{"..\\pic"} ||
                                 c.args == std::vector<std::string>{"PIC.BMP"}))
            continue;
        fs::remove_all(work_);
        fs::create_directory(work_);
        fs::create_directory(work_ / "dir");
        for (const auto& [name, picture] : pictures())
            put(name, fixture::make_bitmap(picture.width, picture.height, picture.rows));
        const std::set<std::string> before = files();

        const Result r = run(c.args);
        // One line a picture: under --each, each success names its output.
        std::string expected_out = message(c.outcome);
        const auto each = std::find(c.args.begin(), c.args.end(), "--each");
        if (each != c.args.end() && c.outcome == Outcome::completed) {
            expected_out.clear();
            for (auto name = each + 1; name != c.args.end(); ++name)
                expected_out += console("completed: " + tilvarex::make_file_name(*name, c.args.front() == "-t" ? "BAS" : "0") + "\n");
        }
        EXPECT_EQ(r.out, expected_out);
        EXPECT_EQ(r.status, c.outcome == Outcome::completed ? 0 : 2);
        if (c.said == quiet) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_TRUE(r.err.starts_with("tilvarex: ")) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }

        std::set<std::string> expected = before;
        for (const auto& [output, input] : c.writes) {
            if (output.find('/') == std::string::npos)
                expected.insert(output);
            const NamedPicture& p = pictures().at(input);
            if (output.ends_with(".0")) {
                EXPECT_EQ(get(output), fixture::binary_image(p.width, p.height, p.rows)) << output;
            } else {
                const Bytes text = get(output);
                const fixture::Listing listing = fixture::parse_listing(std::string(text.begin(), text.end()));
                // Every picture here is narrower than 16 pixels: one DATA line per row.
                EXPECT_EQ(fixture::rows_of(listing, 1), p.rows) << output;
                EXPECT_EQ(listing.numbers.at(0), c.first_number) << output;
            }
        }
        EXPECT_EQ(files(), expected);
    }
}

// --each goes on past a picture that fails: each gets its own message, and the status says that
// one failed.
TEST_F(Program, EachGoesOnPastAFailure) {
    const Rows rows = fixture::random_rows(3, 2, 61);
    put("a.bmp", fixture::make_bitmap(3, 2, rows));
    put("c.bmp", fixture::make_bitmap(3, 2, rows));
    const Result r = run({"--each", "a.bmp", "b.bmp", "c.bmp"});
    EXPECT_EQ(r.out, console("completed: a.0\n") + message(Outcome::cant_open_input, "b.bmp") + console("completed: c.0\n"));
    EXPECT_EQ(r.status, 1);
    expect_one_line(r.err, "b.bmp");
    EXPECT_EQ(get("a.0"), fixture::binary_image(3, 2, rows));
    EXPECT_EQ(get("c.0"), fixture::binary_image(3, 2, rows));
}

// NAME.bmp, NAME.BMP, NAME.png, NAME.PNG: the first that exists is read, the PNG names first when
// the user typed ".png"; the content decides how it is read (these PNG names hold bitmaps).
TEST_F(Program, UpperCaseExtensions) {
    const Rows lower = fixture::random_rows(3, 3, 51), upper = fixture::random_rows(3, 3, 52),
               png = fixture::random_rows(3, 3, 53);
    const struct {
        const char* name;
        std::vector<std::string> present;
        std::string argument;
        const Rows* expected;  // nullptr: not found
    } cases[] = {
        {"only upper", {"CAT.BMP"}, "CAT", &upper},
        {"only lower", {"cat.bmp"}, "cat", &lower},
        {"both", {"cat.bmp", "cat.BMP"}, "cat", &lower},
        {"typed with an extension", {"cat.BMP"}, "cat.bmp", &upper},
        {"other case of the name", {"Cat.BMP"}, "cat", nullptr},
        {"only a PNG name", {"cat.png"}, "cat", &png},
        {"only an upper-case PNG name", {"cat.PNG"}, "cat", &png},
        {"bitmap names before PNG names", {"cat.png", "cat.bmp"}, "cat", &lower},
        {"typed .png: PNG names first", {"cat.bmp", "cat.png"}, "cat.png", &png},
        {"typed .PNG: PNG names first", {"cat.BMP", "cat.PNG"}, "cat.PNG", &png},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (windows_target() && (std::string(c.name) == "both" || c.expected == nullptr))
            continue;  // Windows names ignore case
        for (const auto& entry : fs::directory_iterator(work_))
            fs::remove(entry.path());
        for (const std::string& name : c.present)
            put(name, fixture::make_bitmap(3, 3, name.ends_with(".BMP")   ? upper
                                                 : name.ends_with(".bmp") ? lower
                                                                          : png));
        const std::string stem = c.argument.substr(0, c.argument.find('.'));
        const Result r = run({c.argument});
        if (c.expected == nullptr) {
            EXPECT_EQ(r.out, message(Outcome::cant_open_input, (stem + ".bmp").c_str()));
            EXPECT_EQ(r.status, 1);
            continue;
        }
        EXPECT_EQ(r.out, console("completed.\n"));
        EXPECT_EQ(get(stem + ".0"), fixture::binary_image(3, 3, *c.expected));
    }
    // A refusal names the file that was read.
    for (const auto& entry : fs::directory_iterator(work_))
        fs::remove(entry.path());
    const Bytes whole = fixture::make_bitmap(3, 3, upper);
    put("CUT.BMP", Bytes(whole.begin(), whole.end() - 1));
    EXPECT_EQ(run({"CUT"}).out, message(Outcome::truncated, windows_target() ? "CUT.bmp" : "CUT.BMP"));
}

TEST_F(Program, MissingInputCreatesNothing) {
    expect_refusal({"pic"}, Outcome::cant_open_input);
    // A name cut at its first ".": the line says so, with the name as typed.
    expect_refusal({"v1.2.final.bmp"}, Outcome::cant_open_input, "v1.bmp", "v1.0");
    EXPECT_NE(run({"v1.2.final.bmp"}).err.find("v1.2.final.bmp"), std::string::npos);
}

TEST_F(Program, InputsThatAreNotFiles) {
    fs::create_symlink("/dev/zero", work_ / "zero.bmp");
    expect_refusal({"zero"}, Outcome::not_256_colour, "zero.bmp");
    fs::create_directory(work_ / "dir.bmp");
    expect_refusal({"dir"}, Outcome::cant_open_input, "dir.bmp");
    EXPECT_EQ(run({"dir"}).err, console("tilvarex: dir.bmp: Is a directory\n"));
    // A directory under one of the names is passed over, as a missing file is.
    const Rows rows = fixture::random_rows(2, 2, 72);
    fixture::PngImage image;
    image.width = 2;
    image.height = 2;
    image.plte.assign(256, {1, 2, 3});
    for (const Bytes& row : rows)
        image.samples.emplace_back(row.begin(), row.end());
    put("dir.png", fixture::png_file(image));
    const Result r = run({"dir"});
    EXPECT_EQ(r.out, message(Outcome::completed));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fixture::read_binary_image(get("dir.0")).pixels, (Bytes{rows[0][0], rows[0][1], rows[1][0], rows[1][1]}));
}

// Names longer than any fixed buffer: the file system refuses names of more than 255 bytes, and
// the message then carries the whole name.
TEST_F(Program, LongNames) {
    const Rows rows = fixture::random_rows(2, 2, 14);
    std::vector<std::size_t> lengths = {251, 252, 253, 254, 5000};
    if (!windows_target())
        lengths.push_back(131071);  // the longest single argument Linux passes
    for (const std::size_t length : lengths) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        if (length == 251)
            put(name + ".bmp", fixture::make_bitmap(2, 2, rows));
        const Result r = run({name});
        if (length == 251) {
            EXPECT_EQ(r.out, console("completed.\n"));
            EXPECT_EQ(get(name + ".0"), fixture::binary_image(2, 2, rows));
        } else {
            EXPECT_EQ(r.out, message(Outcome::cant_open_input, (name + ".bmp").c_str()));
            EXPECT_EQ(r.status, 1);
        }
    }
}

TEST_F(Program, InputFromAFifo) {
    const Rows rows = fixture::random_rows(1200, 1100, 10);
    put("source", fixture::make_bitmap(1200, 1100, rows));
    const Result r = run({"pipe"}, "mkfifo pipe.bmp && { cat source > pipe.bmp & } &&");
    EXPECT_EQ(r.out, console("completed.\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("pipe.0"), fixture::binary_image(1200, 1100, rows));
}

// Names outside ASCII, each beside a decoy that a best-fit mapping to an ANSI code page would
// pick: each run converts the file named and writes the name given, nothing else.
TEST_F(Program, NamesWithNonAsciiCharacters) {
    const struct {
        const char* input;   // without ".bmp"
        const char* decoy;   // what a best-fit mapping makes of it
        const char* output;  // without ".0"
        const char* decoy_output;
    } cases[] = {
        {"caf\xC3\xA9", "cafe", "r\xC3\xA9sum\xC3\xA9", "resume"},
        {"\xE7\x94\xBB\xE5\x83\x8F", "??", "\xE5\x87\xBA\xE5\x8A\x9B", "???"},
        {"\xF0\x9F\x98\x80pic", "pic", "\xF0\x9F\x8E\xA8out", "out"},
    };
    unsigned seed = 40;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        const Rows rows = fixture::random_rows(6, 2, ++seed), decoy = fixture::random_rows(6, 2, ++seed);
        put(std::string(c.input) + ".bmp", fixture::make_bitmap(6, 2, rows));
        if (std::string(c.decoy).find('?') == std::string::npos)
            put(std::string(c.decoy) + ".bmp", fixture::make_bitmap(6, 2, decoy));
        const std::set<std::string> before = files();
        const Result r = run({c.input, std::string(c.output) + ".txt"});
        EXPECT_EQ(r.out, console("completed.\n"));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(get(std::string(c.output) + ".0"), fixture::binary_image(6, 2, rows));
        std::set<std::string> expected = before;
        expected.insert(std::string(c.output) + ".0");
        EXPECT_EQ(files(), expected);
    }
}

// The name typed is read when it is a picture tilvarex reads, whatever its extension, and the
// default output replaces its last extension; anything else goes to the lookup as before.
TEST_F(Program, TypedPicturesAreReadAsTyped) {
    const Rows base = fixture::random_rows(3, 2, 80), back = fixture::random_rows(3, 2, 81),
               front = fixture::random_rows(3, 2, 82), plain = fixture::random_rows(3, 2, 83);
    auto png = [](const Rows& rows) {
        fixture::PngImage image;
        image.width = 3;
        image.height = 2;
        image.plte.assign(256, {9, 8, 7});
        for (const Bytes& row : rows)
            image.samples.emplace_back(row.begin(), row.end());
        return fixture::png_file(image);
    };
    put("level1.png", png(base));
    put("level1.bg.png", png(back));
    put("level1.fg.png", png(front));
    put("sprite", fixture::make_bitmap(3, 2, plain));  // no extension at all
    const Result r = run({"--each", "level1.png", "level1.bg.png", "level1.fg.png", "sprite"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, console("completed: level1.0\ncompleted: level1.bg.0\ncompleted: level1.fg.0\ncompleted: sprite.0\n"));
    EXPECT_EQ(r.err, "");
    const struct {
        const char* output;
        const Rows& rows;
    } outputs[] = {{"level1.0", base}, {"level1.bg.0", back}, {"level1.fg.0", front}, {"sprite.0", plain}};
    for (const auto& o : outputs)
        EXPECT_EQ(fixture::read_binary_image(get(o.output)).pixels,
                  fixture::read_binary_image(fixture::binary_image(3, 2, o.rows)).pixels)
            << o.output;

    // Into a directory, the default output's own name; an OutputFile keeps the old rule.
    fs::create_directory(work_ / "out");
    ASSERT_EQ(run({"level1.bg.png", "out/"}).status, 0);
    EXPECT_TRUE(fs::exists(work_ / "out" / "level1.bg.0"));
    ASSERT_EQ(run({"--each", "level1.bg.png", "level1.fg.png", "out/"}).status, 0);
    EXPECT_TRUE(fs::exists(work_ / "out" / "level1.fg.0"));
    const Result named = run({"level1.bg.png", "layer.bg"});
    EXPECT_EQ(named.status, 0);
    EXPECT_TRUE(fs::exists(work_ / "layer.0"));
    EXPECT_EQ(named.err, console("tilvarex: writing layer.0, not layer.bg (the output always gets .0)\n"));

    // A file of another kind under the typed name goes to the lookup; where it finds nothing,
    // standard error names what the file is.
    put("photo.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'});
    const Result jpeg = run({"photo.jpg"});
    EXPECT_EQ(jpeg.out, message(Outcome::cant_open_input, "photo.bmp"));
    EXPECT_EQ(jpeg.status, 1);
    EXPECT_EQ(jpeg.err, console("tilvarex: photo.jpg: is a JPEG picture, which tilvarex does not read; save it as PNG\n"));
    put("photo.png", png(base));
    EXPECT_EQ(run({"photo.jpg"}).status, 0);  // the lookup finds photo.png
}

// A picture that the lookup finds but no reader reads keeps its old message, and standard error
// says what it is, by its signature.
TEST_F(Program, ForeignPicturesAreNamed) {
    const struct {
        const char* kind;
        Bytes head;
    } cases[] = {
        {"JPEG", {0xFF, 0xD8, 0xFF, 0xE1}},
        {"WebP", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8'}},
        {"TIFF", {'I', 'I', '*', 0, 8, 0, 0, 0}},
        {"QOI", {'q', 'o', 'i', 'f', 0, 0, 0, 1}},
        {"PSD", {'8', 'B', 'P', 'S', 0, 1}},
        {"ICO", {0, 0, 1, 0, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        Bytes file = c.head;
        file.resize(2000, 0x41);
        put("pic.bmp", file);
        const Result r = run({"pic"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.substr(0, 15), message(Outcome::not_256_colour).substr(0, 15));
        const std::string article = std::string(c.kind) == "ICO" ? "an " : "a ";
        EXPECT_EQ(r.err, console("tilvarex: pic.bmp: is " + article + c.kind +
                                 " picture, which tilvarex does not read; save it as PNG\n"));
    }
    // A typed directory is named as one.
    fs::create_directory(work_ / "pics");
    const Result dir = run({"pics"});
    EXPECT_EQ(dir.out, message(Outcome::cant_open_input, "pics"));
    EXPECT_EQ(dir.err, console("tilvarex: pics: Is a directory\n"));
}

// --each goes where it is pointed: options after it are misuse, a last name ending with "/" is the
// directory of every output, and two pictures that would write one file write it once.
TEST_F(Program, EachGoesWhereItIsPointed) {
    put("a.bmp", fixture::make_bitmap(2, 2, fixture::random_rows(2, 2, 84)));
    put("b.bmp", fixture::make_bitmap(2, 2, fixture::random_rows(2, 2, 85)));
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--each", "-t1000", "a.bmp"}, {"--each", "a.bmp", "-q"}, {"--each", "out/"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        const std::set<std::string> before = files();
        const Result r = run(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(files(), before);
    }
    EXPECT_NE(run({"--each", "-t1000", "a.bmp"}).err.find("options go before --each; write ./NAME"), std::string::npos);

    const Result twice = run({"--each", "a.bmp", "./a.bmp", "b.bmp"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.out, console("completed: a.0\n") + message(Outcome::cant_open_output, "./a.bmp", "./a.0") +
                             console("completed: b.0\n"));
    EXPECT_EQ(twice.err, console("tilvarex: ./a.0 was written from a.bmp in this run\n"));
    EXPECT_EQ(get("a.0"), fixture::binary_image(2, 2, fixture::random_rows(2, 2, 84)));
}

// An existing output is replaced only when tilvarex wrote it (or it is empty), unless --force:
// a user's own BASIC program of the output's name stays.
TEST_F(Program, FilesTilvarexDidNotWriteAreKept) {
    put("title.bmp", fixture::make_bitmap(5, 3, fixture::random_rows(5, 3, 86)));
    const std::string program = "10 PRINT \"HELLO\"\n20 GOTO 10\n";
    put("GAME.BAS", Bytes(program.begin(), program.end()));
    const Result kept = run({"-t1000", "title", "GAME"});
    EXPECT_EQ(kept.out, message(Outcome::cant_open_output, "title.bmp", "GAME.BAS"));
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(kept.err, console("tilvarex: GAME.BAS: not a file tilvarex wrote; use --force to replace it\n"));
    EXPECT_EQ(get("GAME.BAS"), Bytes(program.begin(), program.end()));
    EXPECT_EQ(temporaries(work_), std::set<std::string>{});
    EXPECT_EQ(run({"--force", "-t1000", "title", "GAME"}).status, 0);
    EXPECT_EQ(get("GAME.BAS"), in_process(fixture::make_bitmap(5, 3, fixture::random_rows(5, 3, 86)), {"-t1000", "title"}));

    // Its own outputs, in either form, numbered or not, and an empty file, are replaced.
    for (const std::vector<std::string>& first : {std::vector<std::string>{"title", "own"}, {"-t", "title", "own"},
                                                  {"-t5,3", "title", "own"}, {"-t", "title", "own.0"}}) {
        SCOPED_TRACE(testing::PrintToString(first));
        fs::remove(work_ / "own.0");
        ASSERT_EQ(run(first).status, 0);
        if (first.front() != "title")
            fs::rename(work_ / "own.BAS", work_ / "own.0");  // a listing under the binary's name
        const Result again = run({"title", "own"});
        EXPECT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(get("own.0").size(), 516u + 15u);
    }
    put("empty.0", {});
    EXPECT_EQ(run({"title", "empty"}).status, 0);
    // One byte more than a binary image of its head, or a listing without its opening lines, is not
    // tilvarex's.
    Bytes longer = get("empty.0");
    longer.push_back(0);
    put("longer.0", longer);
    EXPECT_EQ(run({"title", "longer"}).status, 1);
    const Bytes listing = get("GAME.BAS");
    put("edited.BAS", Bytes(listing.begin() + 1, listing.end()));
    EXPECT_EQ(run({"-t", "title", "edited"}).status, 1);
}

#if defined(TILVAREX_VIEW_PROGRAM) && defined(TILVAREX_DOCS)
// Every example of the manual pages runs as the page says, in the order it stands, and writes
// what the page says it writes. A new example needs its row here.
TEST_F(Program, ManualExamplesRun) {
    const std::map<std::string, std::vector<std::string>> writes = {
        {"tilvarex pic", {"pic.0"}},
        {"tilvarex -t1000 sprites/hero tiles", {"tiles.BAS"}},
        {"tilvarex -t10,5 sprites/hero.png", {"sprites/hero.BAS"}},
        {"tilvarex --each *.png out/", {"out/a.0", "out/b.0"}},
        {"tilvarex --palette sprites.gpl --transparent alpha --each *.png out/", {"out/a.0", "out/b.0"}},
        {"for f in *.bmp; do tilvarex \"$f\" || echo \"failed: $f\"; done", {"c.0"}},
        {"tilvarex pic && tilvarex-view --scale 4 pic.0", {"pic.0.png"}},
        {"tilvarex-view -o edited.bmp pic.BAS", {"edited.bmp"}},
        {"tilvarex-view -o - pic.0 | display", {"displayed"}},
        {"tilvarex-view --term pic.BAS", {}},
    };
    // The programs under test by their own names, and a stand-in for a picture viewer.
    fs::create_directory(work_ / "bin");
    const auto script = [&](const std::string& name, const std::string& body) {
        std::ofstream(work_ / "bin" / name) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(work_ / "bin" / name, fs::perms::owner_all);
    };
    script("tilvarex", "exec " + program() + " \"$@\"");
    script("tilvarex-view", "exec " + view_program() + " \"$@\"");
    script("display", "head -c 4 | grep -q PNG && touch displayed");
    fs::create_directory(work_ / "sprites");
    fs::create_directory(work_ / "out");
    put("pic.bmp", fixture::make_bitmap(5, 3, fixture::random_rows(5, 3, 90)));
    put("c.bmp", fixture::make_bitmap(4, 4, fixture::random_rows(4, 4, 91)));
    put("sprites/hero.bmp", fixture::make_bitmap(8, 8, fixture::random_rows(8, 8, 92)));
    fixture::PngImage image;
    image.width = image.height = 2;
    image.plte.assign(4, {1, 2, 3});
    image.samples = {{0, 1}, {2, 3}};
    for (const char* name : {"a.png", "b.png", "sprites/hero.png"})
        put(name, fixture::png_file(image));
    std::ofstream(work_ / "sprites.gpl") << "GIMP Palette\n0 0 0\n1 2 3\n";
    ASSERT_EQ(run({"-t", "pic"}).status, 0);

    std::size_t examples = 0;
    for (const char* page : {"tilvarex.1", "tilvarex-view.1"}) {
        std::ifstream in(std::string(TILVAREX_DOCS) + "/" + page);
        std::string line;
        bool inExamples = false, afterTp = false;
        while (std::getline(in, line)) {
            if (line.starts_with(".SH"))
                inExamples = line == ".SH EXAMPLES";
            if (inExamples && afterTp && line.starts_with(".B ")) {
                std::string command;
                for (std::size_t i = 3; i < line.size(); ++i) {
                    if (line.compare(i, 2, "\\-") == 0) {
                        command += '-';
                        ++i;
                    } else if (line.compare(i, 4, "\\(dq") == 0) {
                        command += '"';
                        i += 3;
                    } else {
                        command += line[i];
                    }
                }
                SCOPED_TRACE(command);
                ++examples;
                const auto expected = writes.find(command);
                ASSERT_NE(expected, writes.end()) << "an example without its row in this test";
                const Result r = run_command("PATH=\"$PWD/bin:$PATH\"; " + command, {});
                EXPECT_EQ(r.status, 0) << r.err;
                EXPECT_EQ(r.out.find("failed"), std::string::npos) << r.out;
                for (const std::string& output : expected->second)
                    EXPECT_TRUE(fs::exists(work_ / output)) << output;
            }
            afterTp = line == ".TP";
        }
    }
    EXPECT_EQ(examples, writes.size());
}
#endif

} // namespace
