// The built program run as a user runs it, in a fresh directory each time: its console bytes, its
// exit status, which files exist afterwards and what they hold.
//
// The command comes from TILVAREX_COMMAND when it is set (so the same cases can check another
// build of the program), otherwise from the build that made this test.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "bitmap/bitmap.h"
#include "input/input.h"
#include "front/front.h"
#include "support/bitmap_fixture.h"
#include "support/listing_parser.h"
#include "support/forms.h"
#include "support/png_writer.h"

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

// What a pipe gets: the Shift_JIS bytes, with names as they are.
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
    const fixture::File in(fixture::stream_of(bitmap_file));
    const fixture::File out(std::tmpfile());
    tilvarex::Picture picture;
    EXPECT_EQ(tilvarex::load_picture(in.get(), picture), tilvarex::ReadStatus::ok);
    EXPECT_TRUE(fixture::write_output(out.get(), picture, *settings));
    return fixture::contents_of(out.get());
}

std::string program_command(const char* variable) {
    const char* command = std::getenv(variable);
    return command && *command ? command : "";
}

// Temporary files left in a directory.
std::set<std::string> temporaries(const fs::path& dir) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().filename().string().find(".tilvarex-") != std::string::npos)
            found.insert(entry.path().filename().string());
    return found;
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
    Result run(const std::vector<std::string>& args, const std::string& prelude = "", const std::string& after = "") {
        return run_command(program(), args, prelude, after);
    }

    // Standard output goes through a pipe, so that a file-size limit on the program does not
    // limit what it prints; the shell reports the program's status (128 + N after signal N). The
    // line is run from a script file, so that an argument may be as long as the system allows.
    // `after` holds redirections that must come after the harness's own.
    Result run_command(const std::string& command, const std::vector<std::string>& args, const std::string& prelude = "",
                       const std::string& after = "") {
        std::string line = "cd " + quoted(work_.string()) + " && { " + prelude + " " + command;
        for (const std::string& arg : args)
            line += " " + quoted(arg);
        line += " 2>" + quoted((root_ / "stderr").string()) + " " + after + "; echo $? >" +
                quoted((root_ / "status").string()) + "; } | cat >" + quoted((root_ / "stdout").string()) + "\n";
        const fs::path script = root_ / "run.sh";
        std::ofstream(script, std::ios::binary) << line;
        fs::remove(root_ / "status");
        Result result;
        if (std::system(("sh " + quoted(script.string())).c_str()) != 0)
            ADD_FAILURE() << "the shell failed: " << line.substr(0, 500);
        const std::string status = slurp(root_ / "status");
        result.status = status.empty() ? -1 : std::stoi(status);
        result.out = slurp(root_ / "stdout");
        result.err = slurp(root_ / "stderr");
        return result;
    }

    std::string program() {
        const std::string command = program_command("TILVAREX_COMMAND");
        return command.empty() ? quoted(TILVAREX_PROGRAM) : command;
    }

#if defined(TILVAREX_VIEW_PROGRAM)
    std::string view_program() {
        const std::string command = program_command("TILVAREX_VIEW_COMMAND");
        return command.empty() ? quoted(TILVAREX_VIEW_PROGRAM) : command;
    }
#endif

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

    // A run that must fail with the outcome's message and status 1, leaving the directory as it
    // was. One English line on standard error names the file at fault (the output for the
    // output's failures, else the input) and why.
    void expect_refusal(const std::vector<std::string>& args, Outcome outcome, const char* input = "pic.bmp",
                        const char* output = "pic.0") {
        const std::set<std::string> before = files();
        std::map<std::string, Bytes> contents;
        for (const std::string& name : before)
            if (fs::is_regular_file(work_ / name))
                contents[name] = get(name);
        const Result r = run(args);
        EXPECT_EQ(r.out, message(outcome, input, output));
        EXPECT_EQ(r.status, 1);
        expect_one_line(r.err, outcome == Outcome::cant_open_output || outcome == Outcome::output_is_input ||
                                       outcome == Outcome::cant_write_output
                                   ? output
                                   : input);
        EXPECT_EQ(files(), before);
        for (const auto& [name, bytes] : contents)
            EXPECT_EQ(get(name), bytes) << name << " was changed";
    }

    // Standard error holds exactly one line, about the named file, with something after the name.
    static void expect_one_line(const std::string& err, const std::string& name) {
        EXPECT_TRUE(err.starts_with("tilvarex: " + name + ": ")) << err;
        EXPECT_GT(err.size(), ("tilvarex: " + name + ": ").size() + 2) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_TRUE(err.ends_with(console("\n"))) << err;
    }

    // pic.bmp refused in both forms: an old pic.0 stays as it was, and no listing appears.
    void expect_refused_in_both_forms(Outcome outcome, const std::string& listing_option) {
        const Bytes old_output = {'o', 'l', 'd'};
        put("pic.0", old_output);
        fs::remove(work_ / "pic.BAS");
        expect_refusal({"pic"}, outcome);
        expect_refusal({listing_option, "pic"}, outcome);
        EXPECT_EQ(get("pic.0"), old_output);
        fs::remove(work_ / "pic.0");
    }

    // Runs the program under strace, which sends it the signal as it enters its third write: the
    // first is the numbering note on standard error, the next ones the output's pieces, so the
    // signal always comes in the middle of writing the temporary file.
    Result run_signalled_mid_write(const std::vector<std::string>& args, const std::string& signal) {
        return run(args, "strace -f -qq -o /dev/null -e trace=write -e inject=write:signal=SIG" + signal + ":when=3");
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
        {{"pic", "dir"}, Outcome::completed, {{"dir.0", "pic.bmp"}}},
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
        std::string expected_out;
        for (std::size_t i = 0; i < std::max<std::size_t>(c.writes.size(), 1); ++i)
            expected_out += message(c.outcome);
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

// --each goes on past a picture that fails: each gets its own message, and the status says that
// one failed.
TEST_F(Program, EachGoesOnPastAFailure) {
    const Rows rows = fixture::random_rows(3, 2, 61);
    put("a.bmp", fixture::make_bitmap(3, 2, rows));
    put("c.bmp", fixture::make_bitmap(3, 2, rows));
    const Result r = run({"--each", "a.bmp", "b.bmp", "c.bmp"});
    EXPECT_EQ(r.out, console("completed.\n") + message(Outcome::cant_open_input, "b.bmp") + console("completed.\n"));
    EXPECT_EQ(r.status, 1);
    expect_one_line(r.err, "b.bmp");
    EXPECT_EQ(get("a.0"), fixture::binary_image(3, 2, rows));
    EXPECT_EQ(get("c.0"), fixture::binary_image(3, 2, rows));
}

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

// A numbered listing that will pass 32767 says so on standard error before it is written, and is
// written all the same, exactly as before.
TEST_F(Program, NumberingThatRunsOut) {
    const struct {
        int rows;
        const char* warning;
    } cases[] = {
        {3229, ""},
        {3230, "tilvarex: pic.BAS: line numbers stop at 32760 on line 3267 of 3268; 1 lines stay unnumbered; "
               "start at 97 or lower to number every line\n"},
        {3240, "tilvarex: pic.BAS: line numbers stop at 32760 on line 3267 of 3278; 11 lines stay unnumbered; "
               "no starting number can number every line of a listing this long (3277 lines at most)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        const Bytes bitmap = fixture::make_bitmap(4, c.rows, fixture::random_rows(4, c.rows, 53));
        put("pic.bmp", bitmap);
        const Result r = run({"-t100", "pic"});
        EXPECT_EQ(r.out, console("completed.\n"));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, console(c.warning));
        EXPECT_EQ(get("pic.BAS"), in_process(bitmap, {"-t100", "pic"}));
    }
}

TEST_F(Program, MissingInputCreatesNothing) {
    expect_refusal({"pic"}, Outcome::cant_open_input);
    // A name cut at its first ".": the line says so, with the name as typed.
    expect_refusal({"v1.2.final.bmp"}, Outcome::cant_open_input, "v1.bmp", "v1.0");
    EXPECT_NE(run({"v1.2.final.bmp"}).err.find("v1.2.final.bmp"), std::string::npos);
}

// Two device nodes of one block device are one file: an output node of the input's device is
// refused before anything is written to it.
TEST_F(Program, SecondNodeOfTheInputDeviceIsTheInput) {
    if (windows_target() || geteuid() != 0)
        GTEST_SKIP() << "needs root for a loop device and a device node";
    fixture::Layout layout;
    layout.trailer = 1536 - (1078 + 8);  // a whole number of 512-byte sectors
    const Bytes bitmap = fixture::make_bitmap(2, 2, fixture::random_rows(2, 2, 66), fixture::distinct_palette(), layout);
    ASSERT_EQ(bitmap.size(), 1536u);
    std::ofstream(root_ / "image", std::ios::binary).write(reinterpret_cast<const char*>(bitmap.data()), 1536);
    const std::string attach = "losetup -f --show " + quoted((root_ / "image").string()) + " 2>/dev/null";
    std::FILE* said = popen(attach.c_str(), "r");
    char device[64] = {};
    const bool attached = said != nullptr && std::fgets(device, sizeof device, said) != nullptr;
    if (said != nullptr)
        pclose(said);
    if (!attached)
        GTEST_SKIP() << "no loop device here";
    const std::string said_device(device);
    const std::string loop = said_device.substr(0, said_device.find_last_not_of("\n") + 1);
    struct stat info;
    ASSERT_EQ(stat(loop.c_str(), &info), 0);
    fs::create_symlink(loop, work_ / "disk.bmp");
    ASSERT_EQ(mknod((work_ / "other.0").c_str(), S_IFBLK | 0600, info.st_rdev), 0);
    const Result r = run({"disk", "other"});
    EXPECT_EQ(r.out, message(Outcome::output_is_input, "disk.bmp", "other.0"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(std::system(("losetup -d " + quoted(loop)).c_str()), 0);
    EXPECT_EQ(slurp(root_ / "image"), std::string(bitmap.begin(), bitmap.end()));
}

// Hostile heads of the fixed reading, one field at a time. Each refusal leaves an existing output
// untouched and creates none of the other form; each accepted head converts to exactly what the
// routines write, with the size its dimensions give.
TEST_F(Program, HostileHeads) {
    const Bytes good = fixture::undescribed(fixture::make_bitmap(5, 3, fixture::random_rows(5, 3, 9)));
    auto with = [&](std::initializer_list<std::pair<std::size_t, std::uint32_t>> fields) {
        Bytes file = good;
        for (const auto& [at, value] : fields)
            if (at == 0 || at == 26 || at == 28)  // signature, planes, bits per pixel: 16-bit fields
                fixture::put_u16le(file, at, std::uint16_t(value));
            else
                fixture::put_u32le(file, at, value);
        return file;
    };
    auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(size)); };
    auto grown = [&](std::size_t extra) {
        Bytes file = good;
        file.insert(file.end(), extra, 0x5A);
        return file;
    };
    // A bitmap whose block holds exactly its rows, or one byte less than the rows need.
    auto sized = [&](std::uint32_t width, std::uint32_t height, std::size_t block) {
        Bytes file = with({{18, width}, {22, height}, {2, std::uint32_t(1078 + block)}});
        file.resize(1078 + block, 0x33);
        return file;
    };

    const struct {
        const char* name;
        Bytes file;
        Outcome outcome;
    } cases[] = {
        {"well formed", good, Outcome::completed},
        {"empty file", {}, Outcome::not_256_colour},
        {"28 bytes", cut(28), Outcome::not_256_colour},
        {"29 bytes", cut(29), Outcome::truncated},
        {"1077 bytes", cut(1077), Outcome::truncated},
        {"1078 bytes", cut(1078), Outcome::truncated},
        {"file one byte short of its block", cut(good.size() - 1), Outcome::truncated},
        {"file longer than its block", grown(9), Outcome::completed},
        {"bits per pixel 0", with({{28, 0}}), Outcome::not_256_colour},
        {"bits per pixel 1", with({{28, 1}}), Outcome::not_256_colour},
        {"bits per pixel 4", with({{28, 4}}), Outcome::not_256_colour},
        {"bits per pixel 24", with({{28, 24}}), Outcome::not_256_colour},
        {"bits per pixel 0x0108", with({{28, 0x0108}}), Outcome::not_256_colour},
        {"file size 0", with({{2, 0}}), Outcome::out_of_memory},
        {"file size 1077", with({{2, 1077}}), Outcome::out_of_memory},
        {"file size 1078 with rows", with({{2, 1078}}), Outcome::data_too_short},
        {"file size 1078, no rows", with({{2, 1078}, {22, 0}}), Outcome::completed},
        {"file size 0x7FFFFFFF", with({{2, 0x7FFFFFFF}}), Outcome::truncated},
        {"file size 0x80000000", with({{2, 0x80000000}}), Outcome::out_of_memory},
        {"file size 0x80000435", with({{2, 0x80000435}}), Outcome::out_of_memory},
        {"file size 0x80000436", with({{2, 0x80000436}}), Outcome::out_of_memory},
        {"file size 0xFFFFFFFF", with({{2, 0xFFFFFFFF}}), Outcome::out_of_memory},
        {"block one byte short of its rows", with({{2, std::uint32_t(good.size() - 1)}}), Outcome::data_too_short},
        {"width -32768", with({{18, 0x8000}}), Outcome::width_out_of_range},
        {"width -4", with({{18, 0xFFFFFFFC}}), Outcome::width_out_of_range},
        {"width -4, height 0", with({{18, 0xFFFFFFFC}, {22, 0}}), Outcome::completed},
        {"width -3", with({{18, 0xFFFFFFFD}}), Outcome::completed},
        {"width -1", with({{18, 0xFFFFFFFF}}), Outcome::completed},
        {"width 0", with({{18, 0}}), Outcome::completed},
        {"width 1", with({{18, 1}}), Outcome::completed},
        {"width 32764, too short", with({{18, 32764}}), Outcome::data_too_short},
        {"width 32765, too short", with({{18, 32765}}), Outcome::data_too_short},
        {"width 32767, too short", with({{18, 32767}}), Outcome::data_too_short},
        {"width 0x00010005", with({{18, 0x00010005}}), Outcome::completed},
        {"width 0xFFFF0005", with({{18, 0xFFFF0005}}), Outcome::completed},
        {"height -32768", with({{22, 0x8000}}), Outcome::completed},
        {"height -1", with({{22, 0xFFFFFFFF}}), Outcome::completed},
        {"height 32767", with({{22, 32767}}), Outcome::data_too_short},
        {"height 0x00020003", with({{22, 0x00020003}}), Outcome::completed},
        {"width 32764, exact block", sized(32764, 1, 32764), Outcome::completed},
        {"width 32764, block one short", sized(32764, 1, 32763), Outcome::data_too_short},
        {"width 32765, exact block", sized(32765, 1, 32768), Outcome::completed},
        {"width 32767, two rows", sized(32767, 2, 65536), Outcome::completed},
        {"width 32767, block one short", sized(32767, 2, 65535), Outcome::data_too_short},
        {"unread fields hostile", with({{0, 0xFFFFFFFF}, {6, 0xFFFFFFFF}, {10, 0xFFFFFFFF}, {14, 124}, {26, 9},
                                        {30, 1}, {34, 0xFFFFFFFF}, {46, 3}, {50, 0xFFFFFFFF}}),
         Outcome::completed},
    };
    for (const auto& c : cases) {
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
        const std::string warning = tilvarex::numbering_warning(7, 38 + height * ((stride + 15) / 16));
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

TEST_F(Program, InputsThatAreNotFiles) {
    fs::create_symlink("/dev/zero", work_ / "zero.bmp");
    expect_refusal({"zero"}, Outcome::not_256_colour, "zero.bmp");
    fs::create_directory(work_ / "dir.bmp");
    expect_refusal({"dir"}, Outcome::cant_open_input, "dir.bmp");
}

// Started with standard input, output or error closed, the program still writes its output
// exactly; in particular the output never lands on descriptor 1 and receives the message.
TEST_F(Program, ClosedStandardDescriptors) {
    const Rows rows = fixture::random_rows(7, 3, 13);
    put("pic.bmp", fixture::make_bitmap(7, 3, rows));
    for (const char* closing : {"<&-", ">&-", "2>&-", "<&- >&- 2>&-"}) {
        SCOPED_TRACE(closing);
        const Result r = run({"pic"}, "", closing);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(get("pic.0"), fixture::binary_image(7, 3, rows));
        fs::remove(work_ / "pic.0");
    }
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

TEST_F(Program, OutputThatCannotBeOpened) {
    put("pic.bmp", fixture::make_bitmap(2, 2, fixture::random_rows(2, 2, 5)));
    expect_refusal({"pic", "nodir/out"}, Outcome::cant_open_output, "pic.bmp", "nodir/out.0");
    fs::create_directory(work_ / "pic.0");
    expect_refusal({"pic"}, Outcome::cant_open_output);
}

// A full disk behind a link: the device is written directly, the write fails, and neither the
// device nor the link is removed. A small output fails only when it is flushed, a large one in the
// middle of the pixels.
TEST_F(Program, FullDiskFailsTheRun) {
    if (windows_target())
        GTEST_SKIP() << "Wine shows a Windows program no device behind a link";
    for (const int size : {2, 400}) {
        SCOPED_TRACE(size);
        put("pic.bmp", fixture::make_bitmap(size, size, fixture::random_rows(size, size, 6)));
        for (const std::vector<std::string>& args : {std::vector<std::string>{"pic"}, {"-t", "pic"}}) {
            const std::string output = args.size() == 1 ? "pic.0" : "pic.BAS";
            fs::create_symlink("/dev/full", work_ / output);
            const Result r = run(args);
            EXPECT_EQ(r.out, message(Outcome::cant_write_output, "pic.bmp", output.c_str()));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(files(), (std::set<std::string>{"pic.bmp", output}));
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(work_ / output)));
            fs::remove(work_ / output);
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

// A place the program may not write: as an unprivileged user (root ignores file modes), the
// output cannot be created, so nothing is written and the input stays as it was.
TEST_F(Program, ReadOnlyPlace) {
    if (windows_target())
        GTEST_SKIP() << "Wine refuses a prefix owned by another user";
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run the program as another user";
    put("pic.bmp", fixture::make_bitmap(3, 3, fixture::random_rows(3, 3, 15)));
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(work_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    fs::create_directory(work_ / "ro");
    fs::permissions(work_ / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                      fs::perms::others_exec);
    const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"pic"}, {"-t", "pic", "ro/out"}}) {
        SCOPED_TRACE(args.back());
        const std::set<std::string> before = files();
        const Bytes input = get("pic.bmp");
        const Result r = run(args, as_nobody);
        const std::string output = args.size() == 1 ? "pic.0" : "ro/out.BAS";
        EXPECT_EQ(r.out, message(Outcome::cant_open_output, "pic.bmp", output.c_str()));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(files(), before);
        EXPECT_EQ(get("pic.bmp"), input);
    }
    // A file the user may write, in a directory where no temporary file can be made: never
    // written over in place, so a failure cannot leave half a picture in it.
    put("ro/mine.0", {'o', 'l', 'd'});
    ASSERT_EQ(chown((work_ / "ro" / "mine.0").c_str(), 65534, 65534), 0);
    const Result r = run({"pic", "ro/mine"}, as_nobody);
    EXPECT_EQ(r.out, message(Outcome::cant_open_output, "pic.bmp", "ro/mine.0"));
    EXPECT_EQ(r.status, 1);
    expect_one_line(r.err, "ro/mine.0");
    EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    EXPECT_EQ(get("ro/mine.0"), (Bytes{'o', 'l', 'd'}));
}

// An output name that is a link to another file, or an old output, and a run that fails: a full
// file-size limit, or a signal mid-write. The other file (or the old output) stays byte for byte
// what it was, the link stays a link, and no temporary file is left.
TEST_F(Program, FailedRunsLeaveTheOldOutputAsItWas) {
    if (windows_target())
        GTEST_SKIP() << "links, file-size limits and POSIX signals";
    put("pic.bmp", fixture::make_bitmap(1024, 1024, fixture::random_rows(1024, 1024, 31)));
    const Bytes precious = {'p', 'r', 'e', 'c', 'i', 'o', 'u', 's'};
    fs::create_directory(root_ / "elsewhere");
    const fs::path other = root_ / "elsewhere" / "other";
    for (const char* kind : {"old output", "symbolic link", "hard link"}) {
        for (const char* fault : {"file-size limit", "TERM", "INT", "HUP", "QUIT", "XCPU", "ALRM", "USR1", "USR2"}) {
            SCOPED_TRACE(std::string(kind) + ", " + fault);
            std::ofstream(other, std::ios::binary).write(reinterpret_cast<const char*>(precious.data()), 8);
            fs::remove(work_ / "pic.BAS");
            const std::string k = kind;
            if (k == "old output")
                fs::copy_file(other, work_ / "pic.BAS");
            else if (k == "symbolic link")
                fs::create_symlink(other, work_ / "pic.BAS");
            else
                fs::create_hard_link(other, work_ / "pic.BAS");
            const std::string f = fault;
            const std::map<std::string, int> numbers = {{"TERM", SIGTERM}, {"INT", SIGINT},   {"HUP", SIGHUP},
                                                        {"QUIT", SIGQUIT}, {"XCPU", SIGXCPU}, {"ALRM", SIGALRM},
                                                        {"USR1", SIGUSR1}, {"USR2", SIGUSR2}};
            if (f == "file-size limit") {
                const Result r = run({"-t100", "pic"}, "prlimit --fsize=3000");
                EXPECT_EQ(r.out, message(Outcome::cant_write_output, "pic.bmp", "pic.BAS"));
                EXPECT_EQ(r.status, 1);
            } else {
                const Result r = run_signalled_mid_write({"-t100", "pic"}, f);
                EXPECT_EQ(r.out, "");
                EXPECT_EQ(r.status, 128 + numbers.at(f));
            }
            EXPECT_EQ(get("../elsewhere/other"), precious);
            EXPECT_EQ(get("pic.BAS"), precious);
            EXPECT_EQ(fs::is_symlink(fs::symlink_status(work_ / "pic.BAS")), k == "symbolic link");
            EXPECT_EQ(temporaries(work_), std::set<std::string>{});
            EXPECT_EQ(temporaries(other.parent_path()), std::set<std::string>{});
        }
    }
}

// A link as the output name and a run that succeeds: the link stays and its target is replaced;
// through a hard link the other name keeps the old file. An existing output keeps its mode.
TEST_F(Program, OutputsReplaceThroughLinksAndKeepTheirMode) {
    if (windows_target())
        GTEST_SKIP() << "links and modes";
    const Rows rows = fixture::random_rows(9, 5, 32);
    put("pic.bmp", fixture::make_bitmap(9, 5, rows));
    const Bytes converted = fixture::binary_image(9, 5, rows);
    const Bytes old = {'o', 'l', 'd'};
    fs::create_directory(work_ / "dir");
    put("dir/target", old);
    fs::create_symlink("dir/target", work_ / "sym.0");
    put("hard-other", old);
    fs::create_hard_link(work_ / "hard-other", work_ / "hard.0");
    put("mode.0", old);
    fs::permissions(work_ / "mode.0", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    for (const char* output : {"sym", "hard", "mode", "new"}) {
        SCOPED_TRACE(output);
        const Result r = run({"pic", output});
        EXPECT_EQ(r.out, console("completed.\n"));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(get(std::string(output) + ".0"), converted);
    }
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(work_ / "sym.0")));
    EXPECT_EQ(get("dir/target"), converted);
    EXPECT_EQ(get("hard-other"), old);
    EXPECT_EQ(fs::status(work_ / "mode.0").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(unsigned(fs::status(work_ / "new.0").permissions()), 0666u & ~mask);
    EXPECT_EQ(temporaries(work_), std::set<std::string>{});
}

// An output that is the input itself, through a symbolic or a hard link, is refused before
// anything is written.
TEST_F(Program, OutputThatIsTheInputIsRefused) {
    const Bytes bitmap = fixture::make_bitmap(4, 4, fixture::random_rows(4, 4, 33));
    for (const char* kind : {"symbolic", "hard"}) {
        SCOPED_TRACE(kind);
        if (windows_target() && std::string(kind) == "symbolic")
            continue;  // Wine shows no symbolic links
        put("pic.bmp", bitmap);
        fs::remove(work_ / "pic.0");
        if (std::string(kind) == "symbolic")
            fs::create_symlink("pic.bmp", work_ / "pic.0");
        else
            fs::create_hard_link(work_ / "pic.bmp", work_ / "pic.0");
        expect_refusal({"pic"}, Outcome::output_is_input);
        EXPECT_EQ(get("pic.bmp"), bitmap);
    }
    // Typed as the input's own name: the note on the extension, then the refusal.
    const Result r = run({"pic", "pic.bmp"});
    EXPECT_EQ(r.out, message(Outcome::output_is_input));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("tilvarex: writing pic.0, not pic.bmp")) << r.err;
    EXPECT_NE(r.err.find("\ntilvarex: pic.0: "), std::string::npos) << r.err;
    EXPECT_EQ(get("pic.bmp"), bitmap);
}

// SIGKILL cannot be caught: the old output stays whole, and at most a temporary file is left.
TEST_F(Program, KilledRunLeavesAtMostATemporaryFile) {
    if (windows_target())
        GTEST_SKIP() << "POSIX signals";
    put("pic.bmp", fixture::make_bitmap(1024, 1024, fixture::random_rows(1024, 1024, 34)));
    const Bytes old = {'o', 'l', 'd'};
    put("pic.BAS", old);
    const Result r = run_signalled_mid_write({"-t100", "pic"}, "KILL");
    EXPECT_EQ(r.status, 128 + SIGKILL);
    EXPECT_EQ(get("pic.BAS"), old);
    EXPECT_LE(temporaries(work_).size(), 1u);
}

// Standard output a pipe that nobody reads: the output is written and the status says so. An
// output FIFO whose reader goes away: an ordinary write failure, and the FIFO stays.
TEST_F(Program, BrokenPipes) {
    if (windows_target())
        GTEST_SKIP() << "POSIX pipes and FIFOs";
    const Rows rows = fixture::random_rows(600, 400, 35);
    put("pic.bmp", fixture::make_bitmap(600, 400, rows));
    const std::string line = "cd " + quoted(work_.string()) + " && { " + program() + " pic; echo $? >" +
                             quoted((root_ / "status").string()) + "; } | true";
    ASSERT_EQ(std::system(("sh -c " + quoted(line)).c_str()), 0);
    EXPECT_EQ(slurp(root_ / "status"), "0\n");
    EXPECT_EQ(get("pic.0"), fixture::binary_image(600, 400, rows));

    const Result r = run({"-t", "pic", "fifo"}, "mkfifo fifo.BAS && { head -c 1 fifo.BAS >/dev/null & } &&");
    EXPECT_EQ(r.out, message(Outcome::cant_write_output, "pic.bmp", "fifo.BAS"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(fs::is_fifo(work_ / "fifo.BAS"));
}

// Two runs writing one output at once, again and again: the output is always exactly one of the
// two pictures, never a mix.
TEST_F(Program, RunsAtOnceLeaveOneWholePicture) {
    const Rows a = fixture::random_rows(700, 500, 36), b = fixture::random_rows(700, 500, 37);
    put("a.bmp", fixture::make_bitmap(700, 500, a));
    put("b.bmp", fixture::make_bitmap(700, 500, b));
    const Bytes from_a = fixture::binary_image(700, 500, a), from_b = fixture::binary_image(700, 500, b);
    const std::string both = program() + " a out >/dev/null & " + program() + " b out >/dev/null; wait;";
    for (int round = 0; round < (windows_target() ? 3 : 12); ++round) {
        SCOPED_TRACE(round);
        const Result r = run_command(both, {});
        EXPECT_EQ(r.status, 0);
        const Bytes out = get("out.0");
        EXPECT_TRUE(out == from_a || out == from_b);
    }
    EXPECT_EQ(temporaries(work_), std::set<std::string>{});
}

TEST_F(Program, WidestPictureConverts) {
    const Rows rows = fixture::random_rows(32767, 3, 8);
    put("wide.bmp", fixture::make_bitmap(32767, 3, rows));
    const Result r = run({"wide"});
    EXPECT_EQ(r.out, console("completed.\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(get("wide.0"), fixture::binary_image(32767, 3, rows));
}

// A picture whose rows fill several of the program's 1 MiB windows: whole in both forms, and a
// write that fails (or a signal, below) in the middle leaves nothing behind.
TEST_F(Program, LargePictureThroughWindows) {
    const Rows rows = fixture::random_rows(2050, 2048, 35);
    const Bytes bitmap = fixture::make_bitmap(2050, 2048, rows);
    put("pic.bmp", bitmap);
    const std::string ignore_signal = windows_target() ? "trap '' XFSZ &&" : "";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"pic"}, {"-t100", "pic"}}) {
        const std::string output = args.size() == 1 ? "pic.0" : "pic.BAS";
        SCOPED_TRACE(output);
        Result r = run(args);
        EXPECT_EQ(r.out, console("completed.\n"));
        if (args.size() == 1)
            EXPECT_EQ(get(output), fixture::binary_image(2050, 2048, rows));
        else
            EXPECT_EQ(get(output), in_process(bitmap, args));
        fs::remove(work_ / output);

        r = run(args, ignore_signal + " prlimit --fsize=3000000");
        EXPECT_EQ(r.out, message(Outcome::cant_write_output, "pic.bmp", output.c_str()));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(files(), std::set<std::string>{"pic.bmp"});
    }
}

TEST_F(Program, LargePictureSignalledMidWrite) {
    if (windows_target())
        GTEST_SKIP() << "POSIX signals";
    put("pic.bmp", fixture::make_bitmap(2050, 2048, fixture::random_rows(2050, 2048, 36)));
    for (const std::vector<std::string>& args : {std::vector<std::string>{"pic"}, {"-t100", "pic"}}) {
        SCOPED_TRACE(args.size() == 1 ? "pic.0" : "pic.BAS");
        // The binary form's rows go out in gather writes: the signal comes with the second.
        const Result r = args.size() == 1 ? run(args, "strace -f -qq -o /dev/null -e trace=writev "
                                                      "-e inject=writev:signal=SIGTERM:when=2")
                                          : run_signalled_mid_write(args, "TERM");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.status, 128 + SIGTERM);
        EXPECT_EQ(files(), std::set<std::string>{"pic.bmp"});
    }
}

// Outputs that cannot be replaced safely are refused before any work, and the old file stays
// byte for byte: a write-protected file (as an unprivileged user: root may write anything), a
// file system without a free inode for the temporary file, a loop of links, a name too long.
TEST_F(Program, OutputsThatCannotBeReplacedAreRefused) {
    if (windows_target())
        GTEST_SKIP() << "modes, mounts and links";
    put("pic.bmp", fixture::make_bitmap(3, 3, fixture::random_rows(3, 3, 62)));
    const Bytes old = {'o', 'l', 'd'};
    auto refused = [&](const std::vector<std::string>& args, const std::string& output, const char* reason,
                       const std::string& prelude = "") {
        SCOPED_TRACE(output);
        const Result r = run(args, prelude);
        EXPECT_EQ(r.out, message(Outcome::cant_open_output, "pic.bmp", output.c_str()));
        EXPECT_EQ(r.status, 1);
        expect_one_line(r.err, output);
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
        EXPECT_EQ(temporaries(work_), std::set<std::string>{});
    };
    fs::create_symlink("loop.0", work_ / "loop.0");
    refused({"pic", "loop"}, "loop.0", "Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(work_ / "loop.0")));
    const std::string long_name(300, 'n');
    refused({"pic", long_name}, long_name + ".0", "File name too long");

    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run as another user and to mount a small file system";
    }
    // 0444 in the user's own directory.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
    ASSERT_EQ(chown(work_.c_str(), 65534, 65534), 0);
    put("ro.0", old);
    ASSERT_EQ(chown((work_ / "ro.0").c_str(), 65534, 65534), 0);
    fs::permissions(work_ / "ro.0", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    refused({"pic", "ro"}, "ro.0", "Permission denied", "setpriv --reuid=65534 --regid=65534 --clear-groups");
    EXPECT_EQ(get("ro.0"), old);

    // Two inodes: the root and the old output; none is left for a temporary file.
    fs::create_directory(work_ / "small");
    if (std::system(("mount -t tmpfs -o size=1m,nr_inodes=2 none " + quoted((work_ / "small").string()) +
                     " 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    put("small/full.0", old);
    refused({"pic", "small/full"}, "small/full.0", "No space left on device");
    EXPECT_EQ(get("small/full.0"), old);
    EXPECT_EQ(std::system(("umount " + quoted((work_ / "small").string())).c_str()), 0);
}

// A replacement carries over what the old file had: owner and group (run as root here), the mode
// without its set-id bits, extended attributes and ACLs.
TEST_F(Program, ReplacementKeepsOwnerGroupModeAndAttributes) {
    if (windows_target())
        GTEST_SKIP() << "POSIX owners and extended attributes";
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to give the old output another owner";
    put("pic.bmp", fixture::make_bitmap(3, 3, fixture::random_rows(3, 3, 63)));
    put("kept.0", {'o', 'l', 'd'});
    const std::string kept = (work_ / "kept.0").string();
    ASSERT_EQ(chown(kept.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(kept.c_str(), 04750), 0);
    if (setxattr(kept.c_str(), "user.origin", "camera", 6, 0) != 0)
        GTEST_SKIP() << "no user extended attributes on this file system";
    const bool acl = std::system(("setfacl -m u:12345:rw " + quoted(kept) + " 2>/dev/null").c_str()) == 0;
    std::string acl_before;
    if (acl)
        acl_before = run_command("getfacl -c kept.0", {}).out;
    struct stat info;
    ASSERT_EQ(stat(kept.c_str(), &info), 0);
    const mode_t mode = info.st_mode & 0777;  // the ACL's mask is the group's bits

    const Result r = run({"pic", "kept"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(get("kept.0").size(), 516u + 9u);
    ASSERT_EQ(stat(kept.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, mode);
    char value[16] = {};
    EXPECT_EQ(getxattr(kept.c_str(), "user.origin", value, sizeof value), 6);
    EXPECT_EQ(std::string(value), "camera");
    if (acl) {
        EXPECT_EQ(run_command("getfacl -c kept.0", {}).out, acl_before);
    }
}

// An input rewritten in place while its rows are written (the write slowed by strace): the run
// fails with its own message and no output appears.
TEST_F(Program, InputChangedWhileReadFailsTheRun) {
    if (windows_target())
        GTEST_SKIP() << "strace";
    put("pic.bmp", fixture::make_bitmap(1024, 1024, fixture::random_rows(1024, 1024, 64)));
    // LeakSanitizer cannot work under strace's ptrace; the run ends normally, so it is told to stay out.
    const Result r = run({"-t", "pic"}, "{ sleep 0.2; touch pic.bmp; } & ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" "
                                        "strace -f -qq -o /dev/null -e trace=write -e inject=write:delay_enter=600000:when=3");
    EXPECT_EQ(r.out, message(Outcome::input_changed));
    EXPECT_EQ(r.status, 1);
    expect_one_line(r.err, "pic.bmp");
    EXPECT_EQ(files(), std::set<std::string>{"pic.bmp"});
}

// Under an address-space limit the memory message and status 1, never an abort, and nothing left
// behind: a run-length bitmap whose head claims 20000 x 20000 pixels.
TEST_F(Program, MemoryLimit) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
    if (windows_target() || !program_command("TILVAREX_COMMAND").empty())
        GTEST_SKIP() << "prlimit on the program itself";
    fixture::Layout layout;
    layout.encoding = fixture::Encoding::rle8;
    Bytes bitmap = fixture::make_bitmap(1, 1, fixture::random_rows(1, 1, 65), fixture::distinct_palette(), layout);
    fixture::put_u32le(bitmap, 18, 20000);
    fixture::put_u32le(bitmap, 22, 20000);
    put("pic.bmp", bitmap);
    put("pic.0", {'o', 'l', 'd'});
    const Result r = run({"pic"}, "prlimit --as=200000000");
    EXPECT_EQ(r.out, message(Outcome::out_of_memory));
    EXPECT_EQ(r.status, 1);
    expect_one_line(r.err, "pic.bmp");
    EXPECT_EQ(get("pic.0"), (Bytes{'o', 'l', 'd'}));
    EXPECT_EQ(temporaries(work_), std::set<std::string>{});
}

// An indexed PNG is decoded as its rows are written: a file cut short after its first window of
// rows fails the run while the output is being written, and the old output stays, with no
// temporary file left.
TEST_F(Program, PngFaultFoundWhileWritingLeavesTheOldOutput) {
    fixture::PngImage image;
    image.width = 2000;
    image.height = 1000;
    for (int i = 0; i < 256; ++i)
        image.plte.push_back({std::uint8_t(i), std::uint8_t(255 - i), std::uint8_t(i / 2)});
    const Rows rows = fixture::random_rows(image.width, image.height, 67);
    for (const Bytes& row : rows)
        image.samples.emplace_back(row.begin(), row.end());
    Bytes png = fixture::png_file(image);
    png.resize(png.size() * 4 / 5);  // past the first 1 MiB of rows, short of the last
    put("pic.png", png);
    const Bytes old = {'o', 'l', 'd'};
    for (const std::vector<std::string>& args : {std::vector<std::string>{"pic"}, {"-t", "pic"}}) {
        const std::string output = args.size() == 1 ? "pic.0" : "pic.BAS";
        SCOPED_TRACE(output);
        put(output, old);
        const Result r = run(args);
        EXPECT_EQ(r.out, message(Outcome::truncated, "pic.png", output.c_str()));
        EXPECT_EQ(r.status, 1);
        expect_one_line(r.err, "pic.png");
        EXPECT_EQ(get(output), old);
        EXPECT_EQ(temporaries(work_), std::set<std::string>{});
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

    // Outputs: default names from the last "." of the last component, -o, both forms, scale.
    const struct {
        std::vector<std::string> args;
        const char* output;
    } writes[] = {
        {{"pic.0"}, "pic.png"},
        {{"--bmp", "pic.0"}, "pic.bmp.view"},  // renamed below: pic.bmp is the input picture
        {{"pic.BAS", "--bmp", "-o", "back.bmp"}, "back.bmp"},
        {{"--scale", "3", "pic.BAS"}, "pic.png"},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(testing::PrintToString(w.args));
        fs::remove(work_ / "pic.png");
        if (std::string(w.output) == "pic.bmp.view") {
            fs::rename(work_ / "pic.bmp", work_ / "saved.bmp");
            const Result r = view(w.args);
            EXPECT_EQ(r.status, 0) << r.err;
            fs::rename(work_ / "pic.bmp", work_ / "viewed.bmp");
            fs::rename(work_ / "saved.bmp", work_ / "pic.bmp");
            continue;
        }
        const Result r = view(w.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(fs::exists(work_ / w.output));
    }
    // The bitmaps convert back to the same binary image.
    for (const char* name : {"viewed", "back"}) {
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
    fs::remove(work_ / "pic.png");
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
    put("pic.png", mine);
    const Result kept = view({"pic.0"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_TRUE(kept.err.starts_with("tilvarex-view: pic.png exists; use -o pic.png or --force")) << kept.err;
    EXPECT_EQ(get("pic.png"), mine);
    put("pic.bmp.saved", get("pic.bmp"));
    EXPECT_EQ(view({"--bmp", "pic.0"}).status, 1);
    EXPECT_EQ(get("pic.bmp"), get("pic.bmp.saved"));
    const struct {
        std::vector<std::string> args;
        const char* output;
        const char* starts_with;
    } names[] = {
        {{"--force", "pic.0"}, "pic.png", "\x89PNG"},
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

    // A picture without pixels: a bitmap holds it, a PNG cannot.
    put("wide.0", Bytes{0xFF, 0xFF, 0x00, 0x02});
    Bytes empty_image = get("wide.0");
    empty_image.resize(516, 0);
    put("wide.0", empty_image);
    const Result png = view({"wide.0"});
    EXPECT_EQ(png.status, 1);
    EXPECT_NE(png.err.find("holds no pixels"), std::string::npos) << png.err;
    EXPECT_FALSE(fs::exists(work_ / "wide.png"));
    EXPECT_EQ(view({"--bmp", "wide.0"}).status, 0);
    EXPECT_TRUE(fs::exists(work_ / "wide.bmp"));
    // Help and version on standard output, status 0.
    EXPECT_EQ(view({"--help"}).status, 0);
    EXPECT_TRUE(view({"--version"}).out.starts_with("tilvarex-view " TILVAREX_VERSION_TEXT));
}
#endif

} // namespace
