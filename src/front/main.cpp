// tilvarex: converts a 256-colour Windows bitmap into palette and texture data, as a binary image
// file or a BASIC-style listing.

#include <cstdio>
#include <string>
#include <vector>

#include "front/front.h"
#include "front/platform.h"

int main(int argc, char** argv) {
    using namespace tilvarex;
    prepare_process();
    const std::vector<std::string> args = program_arguments(argc, argv);
    std::vector<const char*> pointers;
    for (const std::string& arg : args)
        pointers.push_back(arg.c_str());
    std::optional<RunSettings> settings = read_command_line(int(pointers.size()), pointers.data());
    const Outcome outcome = settings ? run_conversion(*settings) : Outcome::usage;
    RunSettings shown = settings.value_or(RunSettings{});
    shown.inputName = console_name(shown.inputName);
    shown.outputName = console_name(shown.outputName);
    const std::string message = outcome_message(outcome, shown);
    std::fwrite(message.data(), 1, message.size(), stdout);
    finish_run(outcome);
}
