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
        if (windows_target() && c.args == std::vector<std::string>{"..\\pic"})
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

} // namespace
