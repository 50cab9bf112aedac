#include "front/front.h"
#include "system/system.h"

namespace tilvarex {
namespace {

// Reads a number as "%d" would (leading white space, optional sign, digits, the rest ignored),
// reduced modulo 2^16 however many digits it has and taken as signed 16-bit, so -t65636 and
// -t4294967396 both mean 100. Without digits the line number keeps its value.
void read_line_number(std::string_view text, std::int16_t& lineNo) {
    std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string_view::npos)
        return;
    const bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+')
        ++at;
    std::uint32_t value = 0;
    const std::size_t first_digit = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = (value * 10 + std::uint32_t(text[at] - '0')) & 0xFFFF;
    if (at == first_digit)
        return;
    if (negative)
        value = (0x10000 - value) & 0xFFFF;
    lineNo = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

} // namespace

std::string make_file_name(std::string_view argument, std::string_view extension) {
    std::string name(argument.substr(0, argument.find('.', last_component_start(argument))));
    name += '.';
    name += extension;
    return name;
}

std::optional<RunSettings> read_command_line(int argc, const char* const* argv) {
    RunSettings settings;
    int at = 1;
    if (at >= argc)
        return std::nullopt;
    if (argc == 2) {
        const std::string_view only = argv[1];
        if (only == "--help" || only == "-h")
            settings.request = RunSettings::Request::help;
        else if (only == "--version")
            settings.request = RunSettings::Request::version;
        if (settings.request != RunSettings::Request::convert)
            return settings;
    }
    // Options count only before InputFile, and one of them cannot be the last argument.
    for (; argv[at][0] == '-'; ++at) {
        if (at == argc - 1 || argv[at][1] != 't')
            return std::nullopt;
        settings.textForm = 1;
        read_line_number(argv[at] + 2, settings.lineNo);
    }
    // Whatever follows InputFile is OutputFile, even "-t"; anything after that is ignored.
    const char* input = argv[at];
    const char* output = at + 1 < argc ? argv[at + 1] : input;
    settings.inputName = make_file_name(input, "bmp");
    const std::string_view typed = input;
    settings.pngFirst = typed.size() >= 4 && typed[typed.size() - 4] == '.' &&
                        (typed[typed.size() - 3] | 0x20) == 'p' && (typed[typed.size() - 2] | 0x20) == 'n' &&
                        (typed[typed.size() - 1] | 0x20) == 'g';
    settings.outputName = make_file_name(output, settings.textForm ? "BAS" : "0");
    return settings;
}

} // namespace tilvarex
