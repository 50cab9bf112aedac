// The program's messages: the banner, help and version, the console's encodings, the numbering
// warning, and the message and reason of every refusal of a picture.

#include "support/hostile_heads.h"
#include "support/program_fixture.h"

namespace {

using namespace program_test;

// Help and the version, alone, on standard output with status 0; among other arguments they are
// misuse like any other option.
TEST_F(Program, HelpAndVersion) {
    const struct {
        std::vector<std::string> args;
        Outcome outcome;
        int status;
    } cases[] = {
        {{"--help"}, Outcome::help, 0},    {{"-h"}, Outcome::help, 0},         {{"--version"}, Outcome::version, 0},
        {{"--help", "pic"}, Outcome::usage, 2}, {{"-h", "pic"}, Outcome::usage, 2}, {{"--version", "x"}, Outcome::usage, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const Result r = run(c.args);
        EXPECT_EQ(r.out, message(c.outcome));
        EXPECT_EQ(r.status, c.status);
        // Misuse names the argument at fault, on one line.
        if (c.status == 2)
            EXPECT_TRUE(r.err.starts_with("tilvarex: " + c.args[0] + " ")) << r.err;
        else
            EXPECT_EQ(r.err, "");
        EXPECT_EQ(files(), std::set<std::string>{});
    }
}

// On a terminal with a UTF-8 locale the texts are UTF-8; on a pipe or in a file, and on a
// terminal of another locale, they are the Shift_JIS bytes of old.
TEST_F(Program, MessagesForTerminalsPipesAndFiles) {
    if (windows_target())
        GTEST_SKIP() << "a pseudo-terminal";
    Bytes depth7 = fixture::make_bitmap(2, 2, fixture::random_rows(2, 2, 50));
    fixture::put_u16le(depth7, 28, 7);
    put("pic.bmp", depth7);
    const std::string utf8 = tilvarex::outcome_message(Outcome::not_256_colour, {}, tilvarex::ConsoleEncoding::utf8);
    const std::string sjis = message(Outcome::not_256_colour);
    auto on_terminal = [&](const std::string& locale) {
        // script gives the program a pseudo-terminal, which shows each "\n" as "\r\n".
        const std::string inner = "env -u LC_ALL -u LC_CTYPE -u LANG " + locale + " " + program() + " pic 2>/dev/null";
        std::string out = run_command("script", {"-qec", inner, "/dev/null"}).out;
        std::erase(out, '\r');
        return out;
    };
    EXPECT_EQ(on_terminal("LANG=C.UTF-8"), utf8);
    EXPECT_EQ(on_terminal("LC_ALL=en_US.utf8 LANG=C"), utf8);
    EXPECT_EQ(on_terminal("LC_ALL=C LANG=C.UTF-8"), sjis);  // the first that is set decides
    EXPECT_EQ(on_terminal("LANG=ja_JP.SJIS"), sjis);
    EXPECT_EQ(on_terminal(""), sjis);
    EXPECT_EQ(run({"pic"}, "LC_ALL=C.UTF-8").out, sjis);  // a pipe
    run({"pic"}, "LC_ALL=C.UTF-8", ">../file");
    EXPECT_EQ(slurp(root_ / "file"), sjis);
}

// A numbered listing that will pass 32767 says so on standard error before it is written, and is
// written all the same, exactly as before.
TEST_F(Program, NumberingThatRunsOut) {
    const struct {
        const char* option;
        int rows;
        const char* warning;
    } cases[] = {
        {"-t100", 3229, ""},
        {"-t100", 3230, "tilvarex: pic.BAS: line numbers stop at 32760 on line 3267 of 3268; 1 lines stay unnumbered; "
                        "start at 97 or lower to number every line, or rise by 9 or less (-t100,9)\n"},
        {"-t100", 3240, "tilvarex: pic.BAS: line numbers stop at 32760 on line 3267 of 3278; 11 lines stay unnumbered; "
                        "no start numbers every line rising by 10; -t100,9 does\n"},
        {"-t100,9", 3240, ""},
        {"-t100,20", 3240, "tilvarex: pic.BAS: line numbers stop at 32760 on line 1634 of 3278; 1644 lines stay "
                           "unnumbered; no start numbers every line rising by 20; -t100,9 does\n"},
        {"-q", 3240, ""},  // with -t100 after it: no notes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const Bytes bitmap = fixture::make_bitmap(4, c.rows, fixture::random_rows(4, c.rows, 53));
        put("pic.bmp", bitmap);
        std::vector<std::string> args = {c.option, "pic"};
        if (std::string(c.option) == "-q")
            args.insert(args.begin() + 1, "-t100");
        const Result r = run(args);
        EXPECT_EQ(r.out, console("completed.\n"));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, console(c.warning));
        EXPECT_EQ(get("pic.BAS"), in_process(bitmap, args));
    }
}

// Hostile heads of the fixed reading, one field at a time. Each refusal leaves an existing output
// untouched and creates none of the other form; each accepted head converts to exactly what the
// routines write, with the size its dimensions give.
TEST_F(Program, HostileHeads) {
    for (const fixture::HostileHead& c : fixture::hostile_heads()) {
        SCOPED_TRACE(c.name);
        put("pic.bmp", c.file);
        if (c.outcome != Outcome::completed) {
            expect_refused_in_both_forms(c.outcome, "-t7");
            continue;
        }
        const auto field = [&](std::size_t at) { return std::int16_t(c.file[at] | c.file[at + 1] << 8); };
        const std::size_t width = std::max<int>(field(18), 0), height = std::max<int>(field(22), 0);
        // Listings from 7 run out of numbers past 3277 lines: the widest pictures warn.
        const std::size_t stride = std::uint16_t((field(18) + 3) & 0xFFFC);
        const std::string warning = tilvarex::numbering_warning(7, 10, 38 + height * ((stride + 15) / 16));
        for (const std::vector<std::string>& args : {std::vector<std::string>{"pic"}, {"-t7", "pic"}}) {
            const std::string output = args.size() == 1 ? "pic.0" : "pic.BAS";
            const Result r = run(args);
            EXPECT_EQ(r.out, console("completed.\n"));
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, args.size() == 1 || warning.empty() ? "" : console("tilvarex: pic.BAS: " + warning + "\n"));
            EXPECT_EQ(get(output), in_process(c.file, args)) << output;
        }
        EXPECT_EQ(get("pic.0").size(), 516 + width * height);
        fs::remove(work_ / "pic.0");
        fs::remove(work_ / "pic.BAS");
    }
}

// Heads that describe themselves, end to end: each converts to exactly its picture in both forms,
// or is refused with its own message, leaving an old output untouched.
TEST_F(Program, DescribedHeads) {
    const Rows rows = fixture::random_rows(9, 4, 21, 16);
    const fixture::Palette palette = fixture::distinct_palette();
    fixture::Palette sixteen{};
    std::copy(palette.begin(), palette.begin() + 16, sixteen.begin());
    auto make = [&](fixture::Layout layout) { return fixture::make_bitmap(9, 4, rows, palette, layout); };
    auto with = [](Bytes file, std::size_t at, std::uint32_t value) {
        fixture::put_u32le(file, at, value);
        return file;
    };
    const Bytes plain = make({});
    Bytes corrupt = make({.encoding = fixture::Encoding::rle8});
    corrupt.at(fixture::Bytes::size_type(corrupt[10] | corrupt[11] << 8)) = 200;  // a run of 200 in a row of 12

    const struct {
        const char* name;
        Bytes file;
        Outcome outcome;
        fixture::Palette palette = {};
    } cases[] = {
        {"RLE8, 124-byte head", make({.infoSize = 124, .encoding = fixture::Encoding::rle8}), Outcome::completed, palette},
        {"4 bits, top-down", make({.depth = 4, .topDown = true}), Outcome::completed, sixteen},
        {"RLE4", make({.depth = 4, .encoding = fixture::Encoding::rle4}), Outcome::completed, sixteen},
        {"trailer the file size counts", make({.trailer = 2}), Outcome::completed, palette},
        {"bit fields", with(plain, 30, 3), Outcome::compression_not_supported},
        {"width -1", with(plain, 18, 0xFFFFFFFF), Outcome::size_out_of_range},
        {"run past its row", corrupt, Outcome::data_corrupt},
        {"pixels cut short", Bytes(plain.begin(), plain.end() - 1), Outcome::truncated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put("pic.bmp", c.file);
        if (c.outcome != Outcome::completed) {
            expect_refused_in_both_forms(c.outcome, "-t");
            continue;
        }
        Result r = run({"pic"});
        EXPECT_EQ(r.out, console("completed.\n"));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(get("pic.0"), fixture::binary_image(9, 4, rows, c.palette));
        r = run({"-t10", "pic"});
        EXPECT_EQ(r.status, 0);
        const Bytes text = get("pic.BAS");
        const fixture::Listing listing = fixture::parse_listing(std::string(text.begin(), text.end()));
        EXPECT_EQ(fixture::rows_of(listing, 1), rows);
        const auto words = fixture::read_binary_image(get("pic.0")).palette;
        EXPECT_EQ(listing.palette, std::vector<std::uint16_t>(words.begin(), words.end()));
        fs::remove(work_ / "pic.0");
        fs::remove(work_ / "pic.BAS");
    }
}

} // namespace
