// tilvarex: converts a picture (a Windows bitmap of any depth, or a PNG) of at most 256 colours into
// palette and texture data, as a binary image file or a BASIC-style listing. The one place that
// prints the outcome and ends the process.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "front/front.h"
#include "system/system.h"

namespace {

// The outcome's text as this standard output takes it: UTF-8 on a UTF-8 terminal or the Windows
// console, the Shift_JIS bytes of old everywhere else.
void print_message(tilvarex::Outcome outcome, tilvarex::RunSettings shown) {
    using namespace tilvarex;
    const ConsoleKind kind = console_kind();
    if (kind == ConsoleKind::bytes) {
        shown.inputName = console_name(shown.inputName);
        shown.outputName = console_name(shown.outputName);
    }
    const std::string message =
        outcome_message(outcome, shown, kind == ConsoleKind::bytes ? ConsoleEncoding::shift_jis : ConsoleEncoding::utf8);
    if (kind == ConsoleKind::wide_console && write_wide_console(message))
        return;
    std::fwrite(message.data(), 1, message.size(), stdout);
}

// Converts one picture and says how it went; the outcome tells the status.
tilvarex::Outcome convert(tilvarex::RunSettings settings, tilvarex::WrittenOutputs* written = nullptr) {
    const tilvarex::Outcome outcome = tilvarex::run_conversion(settings, stderr, written);
    print_message(outcome, settings);
    return outcome;
}

} // namespace

int main(int argc, char** argv) {
    using namespace tilvarex;
    prepare_process();
    const std::vector<std::string> args = program_arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& arg : args)
        pointers.push_back(arg.c_str());
    CommandLineNotes said;
    std::optional<RunSettings> settings = read_command_line(int(pointers.size()), pointers.data(), &said);
    if (!settings || !settings->quiet)
        for (const std::string& text : said.notes)
            write_line(stderr, "tilvarex", text);
    if (!settings) {
        write_line(stderr, "tilvarex", said.misuse);
        print_message(Outcome::usage, RunSettings{});
        finish_run(Outcome::usage);
    }
    if (settings->request != RunSettings::Request::convert) {
        const Outcome outcome =
            settings->request == RunSettings::Request::help ? Outcome::help : Outcome::version;
        print_message(outcome, *settings);
        finish_run(outcome);
    }
    // The palette file is read once, before any picture; a run without it converts nothing.
    if (!settings->paletteFile.empty())
        if (const Outcome read = load_palette_file(*settings, stderr); read != Outcome::completed) {
            print_message(read, *settings);
            finish_run(read);
        }
    if (settings->each.empty())
        finish_run(convert(*settings));
    // Many pictures, each to its own default output; the first failure, if any, gives the status.
    Outcome first_failure = Outcome::completed;
    WrittenOutputs written;
    for (const std::string& input : settings->each) {
        RunSettings one = settings_for(*settings, input);
        one.batch = true;
        const Outcome outcome = convert(one, &written);
        if (first_failure == Outcome::completed)
            first_failure = outcome;
    }
    finish_run(first_failure);
}
