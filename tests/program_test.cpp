// The built program run as a user runs it, in a fresh directory each time: its console bytes, its
// exit status, which files exist afterwards and what they hold.
//
// The command comes from TILVAREX_COMMAND when it is set (so the same cases can check another
// build of the program), otherwise from the build that made this test.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "bitmap/bitmap.h"
#include "front/front.h"
#include "output/binary_form.h"
#include "output/text_form.h"
#include "support/bitmap_fixture.h"
#include "support/listing_parser.h"

namespace {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Rows;
using tilvarex::Outcome;

struct Result {
    int status = -1;
    std::string out, err;
};

std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// TILVAREX_TARGET=windows: the program under test is the Windows build, run under Wine.
bool windows_target() {
    const char* target = std::getenv("TILVAREX_TARGET");
    return target != nullptr && std::string(target) == "windows";
}

// What the console shows: the Windows C runtime writes each "\n" of standard output as CR LF.
std::string console(const std::string& text) {
    if (!windows_target())
        return text;
    std::string converted;
    for (char c : text)
        converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return converted;
}

std::string message(Outcome outcome, const char* input = "pic.bmp", const char* output = "pic.0") {
    tilvarex::RunSettings s;
    s.inputName = input;
    s.outputName = output;
    return console(tilvarex::outcome_message(outcome, s));
}

// The output the conversion routines write for a bitmap, with the program's arguments.
Bytes in_process(const Bytes& bitmap_file, const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"tilvarex"};
    for (const std::string& arg : args)
        argv.push_back(arg.c_str());
    std::optional<tilvarex::RunSettings> settings = tilvarex::read_command_line(int(argv.size()), argv.data());
    std::FILE* in = fixture::stream_of(bitmap_file);
    std::FILE* out = std::tmpfile();
    tilvarex::Bitmap bitmap;
    EXPECT_EQ(tilvarex::load_bitmap(in, bitmap), tilvarex::BitmapStatus::ok);
    if (settings->textForm) {
        tilvarex::write_listing_palette_section(out, bitmap.header, settings->lineNo);
        tilvarex::write_listing_texture_section(out, bitmap.block, bitmap.geometry, settings->lineNo);
    } else {
        tilvarex::write_binary_palette_section(out, bitmap.header, bitmap.geometry);
        tilvarex::write_binary_texture_section(out, bitmap.block, bitmap.geometry);
    }
    const Bytes bytes = fixture::contents_of(out);
    std::fclose(in);
    std::fclose(out);
    return bytes;
}

std::string program_command(const char* variable) {
    const char* command = std::getenv(variable);
    return command && *command ? command : "";
}

class Program : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tilvarex-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        work_ = root_ / "work";
        fs::create_directory(work_);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Runs the program in the work directory with the arguments, after an optional shell prelude.
    Result run(const std::vector<std::string>& args, const std::string& prelude = "") {
        const std::string command = program_command("TILVAREX_COMMAND");
        return run_command(command.empty() ? quoted(TILVAREX_PROGRAM) : command, args, prelude);
    }

    // Standard output goes through a pipe, so that a file-size limit on the program does not
    // limit what it prints; the shell reports the program's status (128 + N after signal N).
    Result run_command(const std::string& command, const std::vector<std::string>& args, const std::string& prelude = "") {
        std::string line = "cd " + quoted(work_.string()) + " && { " + prelude + " " + command;
        for (const std::string& arg : args)
            line += " " + quoted(arg);
        line += " 2>" + quoted((root_ / "stderr").string()) + "; echo $? >" + quoted((root_ / "status").string()) +
                "; } | cat >" + quoted((root_ / "stdout").string());
        Result result;
        if (std::system(line.c_str()) != 0)
            ADD_FAILURE() << "the shell failed: " << line;
        const std::string status = slurp(root_ / "status");
        result.status = status.empty() ? -1 : std::stoi(status);
        result.out = slurp(root_ / "stdout");
        result.err = slurp(root_ / "stderr");
        return result;
    }

    void put(const std::string& name, const Bytes& bytes) {
        std::ofstream(work_ / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    Bytes get(const std::string& name) {
        const std::string text = slurp(work_ / name);
        return Bytes(text.begin(), text.end());
    }
    std::set<std::string> files() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(work_))
            names.insert(entry.path().filename().string());
        return names;
    }

    // A run that must fail with the message and status 1, leaving the directory as it was.
    void expect_refusal(const std::vector<std::string>& args, const std::string& text) {
        const std::set<std::string> before = files();
        std::map<std::string, Bytes> contents;
        for (const std::string& name : before)
            if (fs::is_regular_file(work_ / name))
                contents[name] = get(name);
        const Result r = run(args);
        EXPECT_EQ(r.out, text);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(files(), before);
        for (const auto& [name, bytes] : contents)
            EXPECT_EQ(get(name), bytes) << name << " was changed";
    }

    fs::path root_, work_;
};

// Each input file holds a different picture, so reading the wrong one shows.
struct Picture {
    int width, height;
    Rows rows;
};
const std::map<std::string, Picture>& pictures() {
    static const std::map<std::string, Picture> all = {
        {"pic.bmp", {5, 3, fixture::letter_f(5, 3)}},     {"PIC.bmp", {4, 2, fixture::random_rows(4, 2, 1)}},
        {".bmp", {3, 3, fixture::random_rows(3, 3, 2)}},  {"100.bmp", {2, 2, fixture::random_rows(2, 2, 3)}},
        {"a.bmp", {1, 1, fixture::random_rows(1, 1, 4)}},
    };
    return all;
}

TEST_F(Program, ArgumentsDecideWhatIsReadAndWritten) {
    const struct {
        std::vector<std::string> args;
        Outcome outcome;
        std::map<std::string, std::string> writes;  // output name -> input it is made from
        std::optional<int> first_number = std::nullopt;  // of a listing
    } cases[] = {
        {{}, Outcome::usage, {}},
        {{"-t"}, Outcome::usage, {}},
        {{"-x", "pic"}, Outcome::usage, {}},
        {{"-T", "pic"}, Outcome::usage, {}},
        {{"-", "pic"}, Outcome::usage, {}},
        {{"pic"}, Outcome::completed, {{"pic.0", "pic.bmp"}}},
        {{"pic.bmp"}, Outcome::completed, {{"pic.0", "pic.bmp"}}},
        {{"-t", "pic"}, Outcome::completed, {{"pic.BAS", "pic.bmp"}}},
        {{"-t100", "pic", "out"}, Outcome::completed, {{"out.BAS", "pic.bmp"}}, 100},
        {{"pic", "out.txt"}, Outcome::completed, {{"out.0", "pic.bmp"}}},
        {{"pic", "out", "more", "args"}, Outcome::completed, {{"out.0", "pic.bmp"}}},
        {{"PIC.BMP"}, Outcome::completed, {{"PIC.0", "PIC.bmp"}}},
        {{"a.b.c"}, Outcome::completed, {{"a.0", "a.bmp"}}},
        {{"..\\pic"}, Outcome::completed, {{".0", ".bmp"}}},
        {{"pic", "-t"}, Outcome::completed, {{"-t.0", "pic.bmp"}}},
        {{"-t5", "-t", "pic"}, Outcome::completed, {{"pic.BAS", "pic.bmp"}}, 5},
        {{"-t", "100", "pic"}, Outcome::completed, {{"pic.BAS", "100.bmp"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        for (const auto& entry : fs::directory_iterator(work_))
            fs::remove(entry.path());
        for (const auto& [name, picture] : pictures())
            put(name, fixture::make_bitmap(picture.width, picture.height, picture.rows));
        const std::set<std::string> before = files();

        const Result r = run(c.args);
        EXPECT_EQ(r.out, message(c.outcome));
        EXPECT_EQ(r.status, c.outcome == Outcome::completed ? 0 : 2);
        EXPECT_EQ(r.err, "");

        std::set<std::string> expected = before;
        for (const auto& [output, input] : c.writes) {
            expected.insert(output);
            const Picture& p = pictures().at(input);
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

TEST_F(Program, MissingInputCreatesNothing) {
    expect_refusal({"pic"}, message(Outcome::cant_open_input));
}

TEST_F(Program, UnreadableInputIsReported) {
    fs::create_directory(work_ / "pic.bmp");
    expect_refusal({"pic"}, message(Outcome::cant_open_input));
}

// Each refusal leaves an existing output untouched and creates none of the other form.
TEST_F(Program, RefusedBitmapsLeaveOutputsAlone) {
    const Bytes good = fixture::make_bitmap(5, 3, fixture::random_rows(5, 3, 9));
    auto with = [&](std::size_t at, std::uint32_t value, bool wide = true) {
        Bytes file = good;
        if (wide)
            fixture::put_u32le(file, at, value);
        else
            fixture::put_u16le(file, at, std::uint16_t(value));
        return file;
    };
    const struct {
        const char* name;
        Bytes file;
        Outcome outcome;
    } cases[] = {
        {"empty file", {}, Outcome::not_256_colour},
        {"24 bits per pixel", with(28, 24, false), Outcome::not_256_colour},
        {"file size 1077", with(2, 1077), Outcome::out_of_memory},
        {"file size 0x80000000", with(2, 0x80000000), Outcome::out_of_memory},
        {"width -4", with(18, 0xFFFFFFFC), Outcome::width_out_of_range},
        {"block short of its rows", with(2, std::uint32_t(good.size() - 1)), Outcome::data_too_short},
        {"file short of its block", Bytes(good.begin(), good.end() - 1), Outcome::truncated},
        {"head cut off", Bytes(good.begin(), good.begin() + 1000), Outcome::truncated},
        {"file size 0x7FFFFFFF", with(2, 0x7FFFFFFF), Outcome::truncated},
    };
    const Bytes old_output = {'o', 'l', 'd'};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        put("pic.bmp", c.file);
        put("pic.0", old_output);
        fs::remove(work_ / "pic.BAS");
        expect_refusal({"pic"}, message(c.outcome));
        expect_refusal({"-t7", "pic"}, message(c.outcome));
        EXPECT_EQ(get("pic.0"), old_output);
    }
}

TEST_F(Program, OutputThatCannotBeOpened) {
    put("pic.bmp", fixture::make_bitmap(2, 2, fixture::random_rows(2, 2, 5)));
    expect_refusal({"pic", "nodir/out"}, message(Outcome::cant_open_output, "pic.bmp", "nodir/out.0"));
    fs::create_directory(work_ / "pic.0");
    expect_refusal({"pic"}, message(Outcome::cant_open_output));
}

// A full disk: a small output fails only when it is flushed, a large one in the middle of the
// pixels. Either way the run fails and the partial output (here the link) is removed. Wine shows
// a Windows program no file behind a link to a device, so there the link cannot be removed.
TEST_F(Program, FullDiskFailsTheRun) {
    for (const int size : {2, 400}) {
        SCOPED_TRACE(size);
        put("pic.bmp", fixture::make_bitmap(size, size, fixture::random_rows(size, size, 6)));
        for (const std::vector<std::string>& args : {std::vector<std::string>{"pic"}, {"-t", "pic"}}) {
            const std::string output = args.size() == 1 ? "pic.0" : "pic.BAS";
            fs::create_symlink("/dev/full", work_ / output);
            const Result r = run(args);
            EXPECT_EQ(r.out, message(Outcome::cant_write_output, "pic.bmp", output.c_str()));
            EXPECT_EQ(r.status, 1);
            if (windows_target()) {
                fs::remove(work_ / output);
            }
            EXPECT_EQ(files(), std::set<std::string>{"pic.bmp"});
        }
    }
}

// A write that fails at an exact byte, from a file-size limit: every limit below the output's
// size fails the run and leaves no output; the exact size succeeds.
TEST_F(Program, WriteFailingAtAnExactByte) {
    const Bytes bitmap = fixture::make_bitmap(100, 60, fixture::random_rows(100, 60, 12));
    put("pic.bmp", bitmap);
    // On Windows the limit's signal is ignored by the shell; this program ignores it itself.
    const std::string ignore_signal = windows_target() ? "trap '' XFSZ &&" : "";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"pic"}, {"-t100", "pic"}}) {
        const std::string output = args.size() == 1 ? "pic.0" : "pic.BAS";
        const std::size_t size = in_process(bitmap, args).size();
        for (const std::size_t limit : {std::size_t(0), std::size_t(515), std::size_t(516), std::size_t(517),
                                        std::size_t(4096), size - 1, size}) {
            SCOPED_TRACE(output + " limited to " + std::to_string(limit));
            const Result r = run(args, ignore_signal + " prlimit --fsize=" + std::to_string(limit));
            if (limit < size) {
                EXPECT_EQ(r.out, message(Outcome::cant_write_output, "pic.bmp", output.c_str()));
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(files(), std::set<std::string>{"pic.bmp"});
            } else {
                EXPECT_EQ(r.out, console("completed.\n"));
                EXPECT_EQ(r.status, 0);
                EXPECT_EQ(get(output).size(), size);
            }
            EXPECT_EQ(get("pic.bmp"), bitmap);
            fs::remove(work_ / output);
        }
    }
}

TEST_F(Program, WidestPictureConverts) {
    const Rows rows = fixture::random_rows(32767, 3, 8);
    put("wide.bmp", fixture::make_bitmap(32767, 3, rows));
    const Result r = run({"wide"});
    EXPECT_EQ(r.out, console("completed.\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("wide.0"), fixture::binary_image(32767, 3, rows));
}

TEST_F(Program, InputFromAFifo) {
    const Rows rows = fixture::random_rows(1200, 1100, 10);
    put("source", fixture::make_bitmap(1200, 1100, rows));
    const Result r = run({"pipe"}, "mkfifo pipe.bmp && { cat source > pipe.bmp & } &&");
    EXPECT_EQ(r.out, console("completed.\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("pipe.0"), fixture::binary_image(1200, 1100, rows));
}

// The same bytes from this build as from the reference: another build of the program when
// TILVAREX_REFERENCE_COMMAND names one (so the Windows build is checked against the Linux one),
// otherwise the conversion routines called in-process.
TEST_F(Program, OutputsAreByteIdenticalToTheReference) {
    const std::string reference = program_command("TILVAREX_REFERENCE_COMMAND");
    std::ifstream sample(TILVAREX_SAMPLE, std::ios::binary);
    const std::string sample_bytes((std::istreambuf_iterator<char>(sample)), {});
    ASSERT_FALSE(sample_bytes.empty());
    std::vector<Bytes> inputs = {Bytes(sample_bytes.begin(), sample_bytes.end())};
    for (const auto& [w, h] : {std::pair{1, 1}, {17, 5}, {300, 201}, {1000, 3}})
        inputs.push_back(fixture::make_bitmap(w, h, fixture::random_rows(w, h, unsigned(w + h))));

    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        put("pic.bmp", inputs[i]);
        for (const std::vector<std::string>& args : {std::vector<std::string>{"pic"}, {"-t100", "pic"}, {"-t", "pic"}}) {
            const std::string output = args.size() == 1 ? "pic.0" : "pic.BAS";
            const Result r = run(args);
            ASSERT_EQ(r.out, console("completed.\n"));
            const Bytes converted = get(output);
            fs::remove(work_ / output);

            Bytes expected;
            if (!reference.empty()) {
                EXPECT_EQ(run_command(reference, args).status, 0);
                expected = get(output);
            } else {
                expected = in_process(inputs[i], args);
            }
            EXPECT_EQ(converted, expected) << output;
            if (output.ends_with(".BAS")) {
                EXPECT_EQ(std::count(converted.begin(), converted.end(), '\r'), 0);
            }
        }
    }
}

TEST_F(Program, NamesWithNonAsciiCharacters) {
    const Rows rows = fixture::random_rows(6, 2, 11);
    put("caf\xC3\xA9.bmp", fixture::make_bitmap(6, 2, rows));
    const Result r = run({"caf\xC3\xA9", "\xC3\xBC" "ber.txt"});
    EXPECT_EQ(r.out, console("completed.\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("\xC3\xBC" "ber.0"), fixture::binary_image(6, 2, rows));
}

} // namespace
