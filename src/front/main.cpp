// tilvarex: converts a 256-colour Windows bitmap into palette and texture data, as a binary image
// file or a BASIC-style listing.

#include <cstdio>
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

} // namespace

int main(int argc, char** argv) {
    using namespace tilvarex;
    prepare_process();
    const std::vector<std::string> args = program_arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& arg : args)
        pointers.push_back(arg.c_str());
    std::optional<RunSettings> settings = read_command_line(int(pointers.size()), pointers.data());
    Outcome outcome = Outcome::usage;
    if (settings && settings->request == RunSettings::Request::help)
        outcome = Outcome::help;
    else if (settings && settings->request == RunSettings::Request::version)
        outcome = Outcome::version;
    else if (settings)
        outcome = run_conversion(*settings, stderr);
    print_message(outcome, settings.value_or(RunSettings{}));
    finish_run(outcome);
}
