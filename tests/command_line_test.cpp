// The command line read in-process: options, the line number, and the two derived names.

#include <gtest/gtest.h>

#include <vector>

#include "front/front.h"

namespace {

// Puts "tilvarex" in front as argv[0], so each case lists only the real arguments; the vector is
// taken by value, so the caller's list is untouched, and the result is empty on misuse.
std::optional<tilvarex::RunSettings> read(std::vector<const char*> args) {
    args.insert(args.begin(), "tilvarex");
    return tilvarex::read_command_line(int(args.size()), args.data());
}

// The first "." of the last path component counts; on Windows "\\" and a drive's ":" end a
// component too.
TEST(MakeFileName, CutsAtTheFirstDotOfTheLastComponent) {
#if defined(_WIN32)
    constexpr bool windows = true;
#else
    constexpr bool windows = false;
#endif
    const struct {
        const char* argument;
        const char* name;
        // Null when Windows gives the same name as everywhere else.
        const char* on_windows = nullptr;  // when it differs
    } cases[] = {
        {"pic", "pic.bmp"},
        {"pic.bmp", "pic.bmp"},
        {"PIC.BMP", "PIC.bmp"},
        {"a.b.c", "a.bmp"},
        {"./pic", "./pic.bmp"},
        {"../out", "../out.bmp"},
        {"my.pics/cat", "my.pics/cat.bmp"},
        {"proj/my.pics/cat.x.y", "proj/my.pics/cat.bmp"},
        {"dir.v2/.hidden", "dir.v2/.bmp"},
        {"/tmp/tmp.Xa1/out", "/tmp/tmp.Xa1/out.bmp"},
        {"..\\pic", ".bmp", "..\\pic.bmp"},
        {"C:pic.x", "C:pic.bmp"},
        {"C:a.b\\pic", "C:a.bmp", "C:a.b\\pic.bmp"},
        {"", ".bmp"},
        {"pic.", "pic.bmp"},
        {"dir/", "dir/.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argument);
        // On other systems "\\" does not split components, so "..\\pic" is one component whose
        // first "." is at position 0, which gives ".bmp"; on Windows the last component is "pic".
        EXPECT_EQ(tilvarex::make_file_name(c.argument, "bmp"), windows && c.on_windows ? c.on_windows : c.name);
    }
}

TEST(MakeFileName, HoldsNamesOfAnyLength) {
    // A 131071-character stem checks that no fixed-size buffer limits the name; only the text
    // after the first dot is replaced, here ".png" by ".BAS".
    const std::string long_name(131071, 'x');
    EXPECT_EQ(tilvarex::make_file_name(long_name + ".png", "BAS"), long_name + ".BAS");
}

// An empty list has no input; an option with no input after it, an unknown option, and help or
// version next to other arguments all come back empty.
TEST(CommandLine, MisuseAsksForTheBanner) {
    const std::vector<std::vector<const char*>> cases = {
        {}, {"-t"}, {"-t100"}, {"-x", "pic"}, {"-T", "pic"}, {"-", "pic"}, {"-t", "-x", "pic"}, {"-t", "-t"},
        {"--help", "pic"}, {"-h", "pic"}, {"--version", "pic"}, {"-t", "--help"}, {"--verbose"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_FALSE(read(args).has_value());
    }
}

// Help and the version are asked for alone; anywhere else they are misuse, as any other option.
TEST(CommandLine, HelpAndVersionAlone) {
    using Request = tilvarex::RunSettings::Request;
    // The "->" relies on these calls succeeding; an empty optional here would be undefined
    // behaviour rather than a clean failure.
    EXPECT_EQ(read({"--help"})->request, Request::help);
    EXPECT_EQ(read({"-h"})->request, Request::help);
    EXPECT_EQ(read({"--version"})->request, Request::version);
    // After the input, "--help" is taken as the output argument, so the request stays a
    // conversion.
    EXPECT_EQ(read({"pic", "--help"})->request, Request::convert);  // OutputFile, whatever it looks like
}

// Text form 0 gives the output the extension "0" and text form 1 gives "BAS"; the input always
// ends in ".bmp". Arguments after the output are ignored, and an option after the input is read as
// a name.
TEST(CommandLine, SettingsFromArguments) {
    const struct {
        std::vector<const char*> args;
        std::uint16_t textForm;
        std::int16_t lineNo;
        const char* input;
        const char* output;
    } cases[] = {
        {{"pic"}, 0, 0, "pic.bmp", "pic.0"},
        {{"pic", "out.txt"}, 0, 0, "pic.bmp", "out.0"},
        {{"pic", "out", "ignored", "-t"}, 0, 0, "pic.bmp", "out.0"},
        {{"pic", "-t"}, 0, 0, "pic.bmp", "-t.0"},
        {{"-t", "pic"}, 1, 0, "pic.bmp", "pic.BAS"},
        {{"-t100", "pic", "out"}, 1, 100, "pic.bmp", "out.BAS"},
        {{"-t5", "-t", "pic"}, 1, 5, "pic.bmp", "pic.BAS"},
        {{"-t5", "-t7", "pic"}, 1, 7, "pic.bmp", "pic.BAS"},
        {{"-t", "100", "pic"}, 1, 0, "100.bmp", "pic.BAS"},
        {{"-tx", "pic"}, 1, 0, "pic.bmp", "pic.BAS"},
        {{"-t0", "pic"}, 1, 0, "pic.bmp", "pic.BAS"},
        {{"-t-20", "pic"}, 1, -20, "pic.bmp", "pic.BAS"},
        {{"-t+30", "pic"}, 1, 30, "pic.bmp", "pic.BAS"},
        {{"-t \t 40xyz", "pic"}, 1, 40, "pic.bmp", "pic.BAS"},
        {{"-t- 5", "pic"}, 1, 0, "pic.bmp", "pic.BAS"},
        {{"-t32767", "pic"}, 1, 32767, "pic.bmp", "pic.BAS"},
        {{"-t32768", "pic"}, 1, -32768, "pic.bmp", "pic.BAS"},
        {{"-t65535", "pic"}, 1, -1, "pic.bmp", "pic.BAS"},
        {{"-t65636", "pic"}, 1, 100, "pic.bmp", "pic.BAS"},
        {{"-t4294967396", "pic"}, 1, 100, "pic.bmp", "pic.BAS"},
        {{"-t-65436", "pic"}, 1, 100, "pic.bmp", "pic.BAS"},
        {{"-t000000000000000000000000000000000000000100", "pic"}, 1, 100, "pic.bmp", "pic.BAS"},
        {{"-t99999999999999999999999999999999999999999", "pic"}, 1, -1, "pic.bmp", "pic.BAS"},
    };
    // The number is reduced modulo 65536 into a signed 16-bit value: 65636 - 65536 = 100,
    // 4294967396 = 65536 * 65536 + 100, -65436 + 65536 = 100, and 32768 wraps to -32768. Leading
    // spaces and tabs are skipped and trailing text is dropped, so "-t \t 40xyz" gives 40, while
    // "-tx" and "-t- 5" give 0. A number in a separate argument, as in "-t 100", becomes the
    // input.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const auto settings = read(c.args);
        // An ASSERT failure returns from the whole test, so the cases after a failing one are not
        // run.
        ASSERT_TRUE(settings.has_value());
        EXPECT_EQ(settings->textForm, c.textForm);
        EXPECT_EQ(settings->lineNo, c.lineNo);
        EXPECT_EQ(settings->inputName, c.input);
        EXPECT_EQ(settings->outputName, c.output);
    }
}

// -tN,S: the step, at its edges; a number resets the step, a bare -t changes nothing; options
// in any order before the input.
TEST(CommandLine, LineStepsAndOptionsInAnyOrder) {
    // The step defaults to 10 and must be 1 to 32767; a step that is zero, out of range, negative,
    // not a number or missing falls back to 10 and leaves a note.
    const struct {
        std::vector<const char*> args;
        std::int16_t lineNo, step;
        bool force, quiet, noted;
    } cases[] = {
        {{"-t100,5", "pic"}, 100, 5, false, false, false},
        {{"-t100,1", "pic"}, 100, 1, false, false, false},
        {{"-t100,32767", "pic"}, 100, 32767, false, false, false},
        {{"-t100,0", "pic"}, 100, 10, false, false, true},
        {{"-t100,32768", "pic"}, 100, 10, false, false, true},
        {{"-t100,-5", "pic"}, 100, 10, false, false, true},
        {{"-t100,x", "pic"}, 100, 10, false, false, true},
        {{"-t100,", "pic"}, 100, 10, false, false, true},
        {{"-t100,5", "-t", "pic"}, 100, 5, false, false, false},
        {{"-t100,5", "-t200", "pic"}, 200, 10, false, false, false},
        {{"-t,7", "pic"}, 0, 7, false, false, false},
        {{"--force", "-q", "-t1", "pic"}, 1, 10, true, true, false},
        {{"-t1", "--quiet", "--force", "pic"}, 1, 10, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<const char*> args = c.args;
        args.insert(args.begin(), "tilvarex");
        tilvarex::CommandLineNotes notes;
        // With a notes object passed in, complaints about the step are collected there instead of
        // failing the read.
        const auto settings = tilvarex::read_command_line(int(args.size()), args.data(), &notes);
        ASSERT_TRUE(settings.has_value());
        EXPECT_EQ(settings->lineNo, c.lineNo);
        EXPECT_EQ(settings->lineStep, c.step);
        EXPECT_EQ(settings->force, c.force);
        EXPECT_EQ(settings->quiet, c.quiet);
        // Only whether any note exists is checked, not what it says.
        EXPECT_EQ(!notes.notes.empty(), c.noted);
    }
    // --force and -q cannot be the last argument, and go before --each.
    for (const std::vector<const char*>& misuse : {std::vector<const char*>{"--force"}, {"-q"},
                                                   {"--each", "pic", "--force"}, {"--each", "dir/"}}) {
        SCOPED_TRACE(testing::PrintToString(misuse));
        // A list that ends in an option has no input, and an option after "--each" is misuse, as
        // is "--each" with no input before the directory.
        EXPECT_FALSE(read(misuse).has_value());
    }
    // "--each" takes every argument but the last as an input and the last as the output directory.
    const auto each = read({"-q", "--each", "a", "b", "out/"});
    ASSERT_TRUE(each.has_value());
    EXPECT_EQ(each->each, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(each->eachDirectory, "out/");
}

} // namespace
