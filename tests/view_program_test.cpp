// tilvarex-view run as a user runs it.

#include <optional>

#include "support/program_fixture.h"

namespace {

using namespace program_test;

#if defined(TILVAREX_VIEW_PROGRAM)
// tilvarex-view as a user runs it: what it writes and where, its statuses, and that a failure
// writes nothing and never touches the input.
TEST_F(Program, ViewProgram) {
    const Rows rows = fixture::random_rows(9, 4, 60);
    put("pic.bmp", fixture::make_bitmap(9, 4, rows));
    ASSERT_EQ(run({"pic"}).status, 0);
    ASSERT_EQ(run({"-t", "pic"}).status, 0);
    const Bytes converted = get("pic.0");
    auto view = [&](const std::vector<std::string>& args) { return run_command(view_program(), args); };

    // Outputs: default names are the whole input name and the picture's extension, so a preview
    // never takes its source's name; -o, both forms, scale.
    const struct {
        std::vector<std::string> args;
        const char* output;
    } writes[] = {
        {{"pic.0"}, "pic.0.png"},
        {{"--bmp", "pic.0"}, "pic.0.bmp"},
        {{"pic.BAS", "--bmp", "-o", "back.bmp"}, "back.bmp"},
        {{"--scale", "3", "pic.BAS"}, "pic.BAS.png"},
    };
    const Bytes source = get("pic.bmp");
    for (const auto& w : writes) {
        SCOPED_TRACE(testing::PrintToString(w.args));
        const Result r = view(w.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(fs::exists(work_ / w.output));
    }
    EXPECT_EQ(get("pic.bmp"), source);
    // The bitmaps convert back to the same binary image.
    for (const char* name : {"pic.0.bmp", "back.bmp"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(run({name, "again"}).status, 0);
        EXPECT_EQ(get("again.0"), converted);
    }

    // Refusals: a message on standard error, status 1 or 2, no output made or changed.
    put("cut.0", Bytes(converted.begin(), converted.end() - 1));
    put("empty.0", {});
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } refusals[] = {
        {{"cut.0"}, 1, "tilvarex-view: cut.0: as a binary image: a binary image of 9 x 4 is 552 bytes long; this is 551"},
        {{"empty.0"}, 1, "tilvarex-view: empty.0: the file is empty"},
        {{"none.0"}, 1, "tilvarex-view: none.0: cannot be read"},
        {{"pic.0", "-o", "pic.0"}, 1, "tilvarex-view: pic.0: is the input file"},
        {{"--scale", "17", "pic.0"}, 2, "tilvarex-view: --scale takes a whole number from 1 to 16"},
        {{"pic.0", "other.0"}, 2, "tilvarex-view: one INPUT only"},
        {{}, 2, "tilvarex-view: no INPUT"},
        {{"--frobnicate", "pic.0"}, 2, "tilvarex-view: unknown option --frobnicate"},
    };
    fs::remove(work_ / "pic.0.png");
    for (const auto& r : refusals) {
        SCOPED_TRACE(testing::PrintToString(r.args));
        const std::set<std::string> before = files();
        const Bytes input = get("pic.0");
        const Result result = view(r.args);
        EXPECT_EQ(result.status, r.status);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.starts_with(r.says)) << result.err;
        EXPECT_EQ(files(), before);
        EXPECT_EQ(get("pic.0"), input);
    }
    // Names: a default name that exists is never replaced, as the user's own picture may be
    // there; -o and --force replace; -o's extension chooses the form; "-" is standard output.
    const std::string png_signature = "\x89PNG\r\n\x1a\n";
    auto starts = [&](const std::string& name, const std::string& with) {
        const Bytes b = get(name);
        return std::string(b.begin(), b.end()).starts_with(with);
    };
    const Bytes mine = {'m', 'i', 'n', 'e'};
    put("pic.0.png", mine);
    const Result kept = view({"pic.0"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_TRUE(kept.err.starts_with("tilvarex-view: pic.0.png exists; use -o with another name, or --force")) << kept.err;
    EXPECT_EQ(get("pic.0.png"), mine);
    const struct {
        std::vector<std::string> args;
        const char* output;
        const char* starts_with;
    } names[] = {
        {{"--force", "pic.0"}, "pic.0.png", "\x89PNG"},
        {{"-o", "pic.png", "pic.0"}, "pic.png", "\x89PNG"},
        {{"-o", "out.bmp", "pic.0"}, "out.bmp", "BM"},
        {{"-o", "out.PNG", "pic.BAS"}, "out.PNG", "\x89PNG"},
        {{"--bmp", "-o", "out.img", "pic.0"}, "out.img", "BM"},
        {{"-o", "out.img", "pic.0"}, "out.img", "\x89PNG"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(testing::PrintToString(n.args));
        const Result r = view(n.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(starts(n.output, n.starts_with));
    }
    const Result piped = view({"-o", "-", "pic.0"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_TRUE(piped.out.starts_with(png_signature));
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } not_ours[] = {
        {{"--bmp", "-o", "x.png", "pic.0"}, 2, "tilvarex-view: -o x.png names a PNG, but --bmp"},
        {{"--png", "--bmp", "pic.0"}, 2, "tilvarex-view: --png and --bmp clash"},
        {{"-o", "x.png", "pic.bmp"}, 1, "tilvarex-view: pic.bmp is a Windows bitmap, not a binary image or listing"},
        {{"-o", "x.png", "pic.png"}, 1, "tilvarex-view: pic.png is a PNG picture, not a binary image or listing"},
    };
    for (const auto& n : not_ours) {
        SCOPED_TRACE(testing::PrintToString(n.args));
        const Result r = view(n.args);
        EXPECT_EQ(r.status, n.status);
        EXPECT_TRUE(r.err.starts_with(n.says)) << r.err;
        EXPECT_FALSE(fs::exists(work_ / "x.png"));
    }

    // A picture without pixels: a bitmap holds one of width 0, a PNG none. A negative width or
    // height is shown as empty, and no bitmap holds it: tilvarex would read such a bitmap back as
    // another picture.
    Bytes empty_image(516, 0);
    empty_image[3] = 2;
    put("narrow.0", empty_image);
    empty_image[0] = empty_image[1] = 0xFF;
    put("wide.0", empty_image);
    empty_image[0] = empty_image[1] = 0;
    empty_image[1] = 3;
    empty_image[2] = 0x80;
    put("low.0", empty_image);
    const Result png = view({"wide.0"});
    EXPECT_EQ(png.status, 1);
    EXPECT_NE(png.err.find("holds no pixels"), std::string::npos) << png.err;
    EXPECT_FALSE(fs::exists(work_ / "wide.0.png"));
    EXPECT_EQ(view({"--bmp", "narrow.0"}).status, 0);
    ASSERT_TRUE(fs::exists(work_ / "narrow.0.bmp"));
    ASSERT_EQ(run({"narrow.0.bmp", "narrow-again"}).status, 0);
    EXPECT_EQ(get("narrow-again.0"), get("narrow.0"));
    for (const auto& [name, says] : {std::pair{"wide", "tilvarex-view: wide.0 has a negative width; a bitmap cannot hold it"},
                                     {"low", "tilvarex-view: low.0 has a negative height; a bitmap cannot hold it"}}) {
        const Result bmp = view({"--bmp", std::string(name) + ".0"});
        EXPECT_EQ(bmp.status, 1);
        EXPECT_TRUE(bmp.err.starts_with(says)) << bmp.err;
        EXPECT_EQ(std::count(bmp.err.begin(), bmp.err.end(), '\n'), 1) << bmp.err;
        EXPECT_FALSE(fs::exists(work_ / (std::string(name) + ".0.bmp")));
    }
    // Reading is bounded by what the file holds and what a form can be: a listing whose title
    // claims the largest picture over a few pixels, and an endless input, are refused for what
    // they are, within a small memory limit.
#if !defined(__SANITIZE_ADDRESS__)  // AddressSanitizer needs more address space than the limit leaves
    if (!windows_target() && program_command("TILVAREX_VIEW_COMMAND").empty()) {
        const Bytes small_listing = get("pic.BAS");
        std::string claims(small_listing.begin(), small_listing.end());
        claims.replace(claims.find("TEXTURE DATA (9*4"), 17, "TEXTURE DATA (32767*32767");
        put("claims.BAS", Bytes(claims.begin(), claims.end()));
        const Result big = run_command("prlimit --as=300000000 " + view_program(), {"claims.BAS"});
        EXPECT_EQ(big.status, 1);
        EXPECT_NE(big.err.find("the pixel lines hold 36 pixels; the title's 32767 x 32767 needs"), std::string::npos)
            << big.err;
        const Result zero = run_command("prlimit --as=300000000 " + view_program(), {"-o", "zero.png", "/dev/zero"});
        EXPECT_EQ(zero.status, 1);
        EXPECT_NE(zero.err.find("this is longer; and it is not text"), std::string::npos) << zero.err;
        EXPECT_FALSE(fs::exists(work_ / "zero.png"));
    }
#endif
    // A write that fails gives the system's reason.
    fs::create_directory(work_ / "full");
    if (!windows_target() && geteuid() == 0 &&
        std::system(("mount -t tmpfs -o size=4k none " + quoted((work_ / "full").string()) + " 2>/dev/null").c_str()) ==
            0) {
        // Past the stream's buffer, so that the failing write is one of the picture's own.
        put("large.bmp", fixture::make_bitmap(200, 200, fixture::random_rows(200, 200, 73)));
        ASSERT_EQ(run({"large"}).status, 0);
        const Result full = view({"--scale", "16", "-o", "full/big.bmp", "large.0"});
        EXPECT_EQ(full.status, 1);
        EXPECT_TRUE(full.err.starts_with("tilvarex-view: full/big.bmp: cannot be written: No space left on device"))
            << full.err;
        EXPECT_FALSE(fs::exists(work_ / "full" / "big.bmp"));
        EXPECT_EQ(temporaries(work_ / "full"), std::set<std::string>{});
        EXPECT_EQ(std::system(("umount " + quoted((work_ / "full").string())).c_str()), 0);
    }
    // The terminal view: on standard output, or into -o FILE; a picture wider than the terminal
    // (COLUMNS where standard output is no terminal) shows every k-th pixel, with a note.
    {
        std::vector<std::uint16_t> words(256, 0);
        Bytes wide = {0, 8, 0, 2};
        for (int i = 0; i < 512; ++i)
            wide.push_back(0);
        for (int i = 0; i < 16; ++i)
            wide.push_back(std::uint8_t(i % 2));
        wide[4 + 2] = 0x7F;  // entry 1 white
        wide[4 + 3] = 0xFF;
        put("wide8.0", wide);
        const Result shown = run_command("COLUMNS=4 " + view_program(), {"--term", "wide8.0"});
        EXPECT_EQ(shown.status, 0) << shown.err;
        // Columns 0, 2, 4, 6 of row 0 (rows too are taken every 2nd): black over the default.
        const std::string cell = "\x1b[38;2;0;0;0m\x1b[49m\xE2\x96\x80";
        EXPECT_EQ(shown.out, cell + cell + cell + cell + "\x1b[0m\n");
        EXPECT_TRUE(shown.err.starts_with("tilvarex-view: wide8.0: 8 pixels across do not fit in 4 columns; every 2nd "
                                          "pixel is shown"))
            << shown.err;
        EXPECT_EQ(run_command("COLUMNS=4 " + view_program(), {"--term", "-o", "wide8.txt", "wide8.0"}).status, 0);
        EXPECT_EQ(get("wide8.txt"), Bytes(shown.out.begin(), shown.out.end()));
    }
    // A PNG onto a terminal is misuse; the terminal view goes there. Under a pseudo-terminal.
    if (!windows_target() && std::system("command -v script >/dev/null 2>&1") == 0) {
        const Result tty = run_command("script -qec " + quoted(view_program() + " -o - pic.0") + " /dev/null", {});
        EXPECT_NE(tty.out.find("a PNG would fill the terminal with bytes; use --term, or redirect the output"),
                  std::string::npos)
            << tty.out;
        EXPECT_EQ(tty.out.find("PNG\r\n"), std::string::npos);
        const Result term = run_command("script -qec " + quoted(view_program() + " --term pic.0") + " /dev/null", {});
        EXPECT_EQ(term.status, 0);
        EXPECT_NE(term.out.find("\xE2\x96\x80"), std::string::npos);
    }
    // Help and version on standard output, status 0.
    EXPECT_EQ(view({"--help"}).status, 0);
    EXPECT_TRUE(view({"--version"}).out.starts_with("tilvarex-view " TILVAREX_VERSION_TEXT));
}

// A picture of more rows than the view reads at a time, as a binary image and as listings with LF
// and CR LF line ends, each read from its file a window at a time and (where there are pipes)
// read whole through a pipe: every form, scaled or not, gives the same bytes from all of them,
// and the bitmaps convert back to the binary image.
TEST_F(Program, ViewReadsLargeInputsAWindowAtATime) {
    constexpr int kSide = 1500;  // 2.1 MiB of pixels: two windows
    put("big.bmp", fixture::make_bitmap(kSide, kSide, fixture::random_rows(kSide, kSide, 11)));
    ASSERT_EQ(run({"big"}).status, 0);
    ASSERT_EQ(run({"-t", "big"}).status, 0);
    std::string crlf;
    for (const std::uint8_t byte : get("big.BAS"))
        crlf += byte == '\n' ? std::string("\r\n") : std::string(1, char(byte));
    put("crlf.BAS", Bytes(crlf.begin(), crlf.end()));
    auto view = [&](const std::vector<std::string>& args, const std::string& prelude = "") {
        return run_command(view_program(), args, prelude);
    };
    const std::vector<std::string> forms[] = {
        {"--bmp"}, {"--bmp", "--scale", "3"}, {"--png"}, {"--png", "--scale", "2"}, {"--term"}, {"--term", "--scale", "2"}};
    for (const auto& form : forms) {
        SCOPED_TRACE(testing::PrintToString(form));
        std::optional<Bytes> expected;
        for (const std::string input : {"big.0", "big.BAS", "crlf.BAS"}) {
            SCOPED_TRACE(input);
            std::vector<std::string> args = form;
            args.insert(args.end(), {"-o", "out", input});
            // The terminal view shows every 15th pixel: rows are passed over in both readings.
            const Result streamed = view(args, "COLUMNS=100");
            ASSERT_EQ(streamed.status, 0) << streamed.err;
            const Bytes out = get("out");
            if (!expected)
                expected = out;
            EXPECT_TRUE(out == *expected);
            if (!windows_target() && input != "crlf.BAS") {
                args.back() = "/dev/stdin";
                const Result whole = view(args, "cat " + input + " | COLUMNS=100");
                ASSERT_EQ(whole.status, 0) << whole.err;
                EXPECT_TRUE(get("out") == *expected);
            }
        }
        if (form.front() == "--bmp" && form.size() == 1) {
            fs::rename(work_ / "out", work_ / "back.bmp");
            ASSERT_EQ(run({"back.bmp", "back"}).status, 0);
            EXPECT_TRUE(get("back.0") == get("big.0"));
        }
    }
}
#endif

} // namespace
