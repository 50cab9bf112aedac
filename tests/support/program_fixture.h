// The program tests' fixture: the built program run as a user runs it, in a fresh directory each
// time, with its console bytes, its exit status, which files exist afterwards and what they hold.
//
// The command comes from TILVAREX_COMMAND when it is set (so the same cases can check another
// build of the program), otherwise from the build that made the tests.
#pragma once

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

#include "input/input.h"
#include "front/front.h"
#include "support/bitmap_fixture.h"
#include "support/listing_parser.h"
#include "support/forms.h"
#include "support/png_writer.h"

namespace program_test {

namespace fs = std::filesystem;
using fixture::Bytes;
using fixture::Rows;
using tilvarex::Outcome;

struct Result {
    int status = -1;
    std::string out, err;
};

inline std::string quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// TILVAREX_TARGET=windows: the program under test is the Windows build, run under Wine.
inline bool windows_target() {
    const char* target = std::getenv("TILVAREX_TARGET");
    return target != nullptr && std::string(target) == "windows";
}

// What the console shows: the Windows C runtime writes each "\n" of standard output as CR LF.
inline std::string console(const std::string& text) {
    if (!windows_target())
        return text;
    std::string converted;
    for (char c : text)
        converted += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return converted;
}

// What a pipe gets: the Shift_JIS bytes, with names as they are.
inline std::string message(Outcome outcome, const char* input = "pic.bmp", const char* output = "pic.0") {
    tilvarex::RunSettings s;
    s.inputName = input;
    s.outputName = output;
    return console(tilvarex::outcome_message(outcome, s));
}

// The output the conversion routines write for a bitmap, with the program's arguments.
inline Bytes in_process(const Bytes& bitmap_file, const std::vector<std::string>& args) {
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

// An output an earlier run left: a binary image of a 1 x 1 picture, which no test's own picture
// converts to, so a replacement shows, and which tilvarex may replace as one of its own.
inline Bytes old_output() { return fixture::binary_image(1, 1, {{7}}); }

inline std::string program_command(const char* variable) {
    const char* command = std::getenv(variable);
    return command && *command ? command : "";
}

// Temporary files left in a directory.
inline std::set<std::string> temporaries(const fs::path& dir) {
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
        Result result;
        // Under Wine a process now and then fails to start at all: status 1 and not a byte from
        // either program, which always say why they fail. Such a run is made again, twice at most.
        for (int attempt = 0; attempt < 3; ++attempt) {
            fs::remove(root_ / "status");
            if (std::system(("sh " + quoted(script.string())).c_str()) != 0)
                ADD_FAILURE() << "the shell failed: " << line.substr(0, 500);
            const std::string status = slurp(root_ / "status");
            result.status = status.empty() ? -1 : std::stoi(status);
            result.out = slurp(root_ / "stdout");
            result.err = slurp(root_ / "stderr");
            const bool not_started = windows_target() && result.status == 1 && result.out.empty() &&
                                     result.err.find("tilvarex") == std::string::npos;
            if (!not_started)
                break;
        }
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
        const Bytes old_output = program_test::old_output();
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
struct NamedPicture {
    int width, height;
    Rows rows;
};
inline const std::map<std::string, NamedPicture>& pictures() {
    static const std::map<std::string, NamedPicture> all = {
        {"pic.bmp", {5, 3, fixture::letter_f(5, 3)}},     {"PIC.bmp", {4, 2, fixture::random_rows(4, 2, 1)}},
        {".bmp", {3, 3, fixture::random_rows(3, 3, 2)}},  {"100.bmp", {2, 2, fixture::random_rows(2, 2, 3)}},
        {"a.bmp", {1, 1, fixture::random_rows(1, 1, 4)}},
    };
    return all;
}

} // namespace program_test
