#include "front/front.h"
#include "output/forms.h"
#include "system/system.h"

#include <utility>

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

RunSettings settings_for(const RunSettings& run, std::string_view input) {
    RunSettings settings = run;
    settings.each.clear();
    settings.typedInput = std::string(input);
    settings.typedOutput.clear();
    settings.inputName = make_file_name(input, "bmp");
    settings.outputName = make_file_name(input, form_of(settings.textForm).extension);
    return settings;
}

std::optional<RunSettings> read_command_line(int argc, const char* const* argv, CommandLineNotes* said) {
    CommandLineNotes ignored;
    CommandLineNotes& notes = said != nullptr ? *said : ignored;
    auto misuse = [&](std::string why) {
        notes.misuse = std::move(why);
        return std::nullopt;
    };
    RunSettings settings;
    int at = 1;
    if (at >= argc)
        return misuse(misuse_no_input());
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
        const std::string_view option = argv[at];
        if (option == "--each") {
            if (at == argc - 1)
                return misuse(misuse_each_without_names());
            for (int i = at + 1; i < argc; ++i)
                settings.each.emplace_back(argv[i]);
            return settings;
        }
        if (option == "--help" || option == "-h" || option == "--version")
            return misuse(misuse_not_alone(option));
        if (option.size() < 2 || option[1] != 't')
            return misuse(misuse_unknown_option(option));
        if (at == argc - 1)
            return misuse(misuse_option_last(option));
        settings.textForm = 1;
        const std::string_view number = option.substr(2);
        read_line_number(number, settings.lineNo);
        const std::string_view digits = number.starts_with('-') || number.starts_with('+') ? number.substr(1) : number;
        if (!number.empty() && (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos))
            notes.notes.push_back(line_number_not_digits_note(option, settings.lineNo));
        const std::string_view next = argv[at + 1];
        if (number.empty() && at + 2 < argc && !next.empty() &&
            next.find_first_not_of("0123456789") == std::string_view::npos)
            notes.notes.push_back(line_number_apart_note(next));
    }
    // Whatever follows InputFile is OutputFile, even "-t"; anything after that is ignored.
    const std::string_view input = argv[at];
    RunSettings run = settings_for(settings, input);
    if (at + 1 >= argc)
        return run;
    const std::string_view output = argv[at + 1];
    run.typedOutput = std::string(output);
    const std::string_view extension = form_of(run.textForm).extension;
    if (!output.empty() && last_component_start(output) == output.size()) {
        // A directory: the output goes into it under the input's own stem.
        const std::string_view leaf = input.substr(last_component_start(input));
        run.outputName = make_file_name(std::string(output) + std::string(leaf.empty() ? input : leaf), extension);
    } else {
        run.outputName = make_file_name(output, extension);
        if (output.find('.', last_component_start(output)) != std::string_view::npos && run.outputName != output)
            notes.notes.push_back(output_extension_note(run.outputName, output, extension));
    }
    if (output.starts_with('-'))
        notes.notes.push_back(output_like_option_note(output));
    if (at + 2 < argc)
        notes.notes.push_back(ignored_arguments_note(std::vector<std::string>(argv + at + 2, argv + argc), output));
    return run;
}

} // namespace tilvarex
