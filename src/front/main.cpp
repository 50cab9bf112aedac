// tilvarex: converts a 256-colour Windows bitmap into palette and texture data, as a binary image
// file or a BASIC-style listing.

#include <cstdio>

#include "front/front.h"
#include "front/platform.h"

int main(int argc, char** argv) {
    using namespace tilvarex;
    prepare_process();
    std::optional<RunSettings> settings = read_command_line(argc, argv);
    const Outcome outcome = settings ? run_conversion(*settings) : Outcome::usage;
    const std::string message = outcome_message(outcome, settings.value_or(RunSettings{}));
    std::fwrite(message.data(), 1, message.size(), stdout);
    finish_run(outcome);
}
