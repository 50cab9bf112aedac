/*
 * Turns the converter's arguments into RunSettings, putting into CommandLineNotes either one
 * misuse message, which ends parsing with no settings, or notes on arguments that are accepted but
 * look mistaken. read_command_line walks the options in front of InputFile, then settings_for
 * derives the input and output names from it; a typed OutputFile later renames the output through
 * name_output. --each ends the option walk and hands the remaining names to read_each, which fills
 * each and eachDirectory. Every output name ends in the extension of the form textForm selects.
 */
#include "front/front.h"
#include "output/forms.h"
#include "palette_file/palette_file.h"
#include "system/system.h"

#include <algorithm>
#include <utility>

namespace tilvarex {
namespace {

// Reads a number as "%d" would (leading white space, optional sign, digits, the rest ignored),
// reduced modulo 2^16 however many digits it has and taken as signed 16-bit, so -t65636 and
// -t4294967396 both mean 100. Without digits the line number keeps its value; false then.
bool read_line_number(std::string_view text, std::int16_t& lineNo) {
    // Leading white space is skipped as "%d" skips it; an all-blank text is no number and leaves
    // lineNo unchanged.
    std::size_t at = text.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string_view::npos)
        return false;
    const bool negative = text[at] == '-';
    if (text[at] == '-' || text[at] == '+')
        ++at;
    std::uint32_t value = 0;
    const std::size_t first_digit = at;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
        value = (value * 10 + std::uint32_t(text[at] - '0')) & 0xFFFF;
    if (at == first_digit)
        return false;
    if (negative)
        value = (0x10000 - value) & 0xFFFF;
    // Values from 32768 up come out negative: 40000 becomes -25536.
    lineNo = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    return true;
}

// A step of -tN,S: all digits, from 1 to 32767.
bool read_line_step(std::string_view text, std::int16_t& step) {
    // At most five digits, so stoi cannot overflow; "32768" passes the length test and fails the
    // range test.
    if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    const int value = std::stoi(std::string(text));
    if (value < 1 || value > 32767)
        return false;
    step = std::int16_t(value);
    return true;
}

bool all_digits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// A -t option: the listing, its first number and its step. A number resets the step to 10; a
// bare -t changes neither.
void read_listing_option(std::string_view option, RunSettings& settings, CommandLineNotes& notes) {
    // Any -t selects the listing form, even when its number or step does not read.
    settings.textForm = 1;
    const std::string_view rest = option.substr(2);
    const std::size_t comma = rest.find(',');
    const std::string_view number = rest.substr(0, comma);
    // The step goes back to 10 only when a number reads; for "-t,5" the number is empty, so lineNo
    // is kept and the step becomes 5.
    if (read_line_number(number, settings.lineNo))
        settings.lineStep = 10;
    // A sign is dropped before the digit test, so "-20" draws no note, while "12x" reads as 12 and
    // draws one.
    const std::string_view digits = number.starts_with('-') || number.starts_with('+') ? number.substr(1) : number;
    if (!number.empty() && !all_digits(digits))
        notes.notes.push_back(line_number_not_digits_note(option, settings.lineNo));
    if (comma == std::string_view::npos)
        return;
    // A step that does not read falls back to 10 with a note; the line number already read stays.
    if (!read_line_step(rest.substr(comma + 1), settings.lineStep)) {
        settings.lineStep = 10;
        notes.notes.push_back(line_step_note(option));
    }
}

} // namespace

std::string make_file_name(std::string_view argument, std::string_view extension) {
    // The cut is at the first dot of the last component, so dots in directory names stay:
    // "pics/cat.old.png" gives "pics/cat.bmp".
    std::string name(argument.substr(0, argument.find('.', last_component_start(argument))));
    name += '.';
    name += extension;
    return name;
}

std::string_view lookup_stem(std::string_view typed) {
    // The same cut without an extension: "pics/cat.png" gives "pics/cat"; with no dot the whole
    // name is kept.
    return typed.substr(0, std::min(typed.find('.', last_component_start(typed)), typed.size()));
}

std::string_view without_last_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    // Only a last dot inside the last component counts: "a.b/c" stays whole and "c.tar.gz" gives
    // "c.tar".
    return dot == std::string_view::npos || dot < last_component_start(name) ? name : name.substr(0, dot);
}

void name_output(RunSettings& settings, std::string_view stem) {
    const std::string_view extension = form_of(settings.textForm).extension;
    // Precedence: an output directory (the stem's last component goes into it), then the typed
    // output's stem, then the input stem.
    if (!settings.outputDirectory.empty())
        settings.outputName = settings.outputDirectory + std::string(stem.substr(last_component_start(stem)));
    else if (!settings.typedOutput.empty())
        settings.outputName = std::string(lookup_stem(settings.typedOutput));
    else
        settings.outputName = std::string(stem);
    settings.outputName += '.';
    settings.outputName += extension;
}

RunSettings settings_for(const RunSettings& run, std::string_view input) {
    RunSettings settings = run;
    // The copy must not carry the batch list or a typed output into the run for a single input.
    settings.each.clear();
    settings.typedInput = std::string(input);
    settings.typedOutput.clear();
    settings.outputDirectory = run.eachDirectory;
    // The input name always gets the bmp extension, whatever the typed one: "cat.png" gives
    // "cat.bmp".
    settings.inputName = make_file_name(input, "bmp");
    name_output(settings, lookup_stem(input));
    return settings;
}

namespace {

// The names after --each: pictures, and a last name that ends with a separator, the directory
// every output goes into. A name that starts with "-" there is misuse: the options go before.
std::optional<RunSettings> read_each(int argc, const char* const* argv, int first, RunSettings& settings,
                                     CommandLineNotes& notes) {
    int last = argc;
    // A last argument ending in a separator is taken as the output directory and removed from the
    // names; the empty string is excluded because its component also starts at its end.
    if (last > first && last_component_start(argv[last - 1]) == std::string_view(argv[last - 1]).size() &&
        *argv[last - 1] != '\0')
        settings.eachDirectory = argv[--last];
    // Only a directory after --each, or nothing at all, is misuse.
    if (first >= last) {
        notes.misuse = misuse_each_without_names();
        return std::nullopt;
    }
    for (int i = first; i < last; ++i) {
        if (argv[i][0] == '-') {
            notes.misuse = misuse_option_after_each();
            return std::nullopt;
        }
        settings.each.emplace_back(argv[i]);
    }
    return settings;
}

} // namespace

namespace {

// "alpha", or "#rrggbb" in either case, read as a hex-lines palette reads it.
bool read_transparency(std::string_view value, RunSettings& settings) {
    if (value == "alpha") {
        settings.transparency = Transparency::alpha;
        return true;
    }
    // Exactly seven characters, "#" and six digits; read_hex_colour fills keyColour.
    if (value.size() != 7 || value[0] != '#' || !read_hex_colour(value, settings.keyColour))
        return false;
    settings.transparency = Transparency::key;
    return true;
}

} // namespace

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
    // --help, -h and --version count only as the sole argument; beside others they are misuse
    // further down.
    if (argc == 2) {
        const std::string_view only = argv[1];
        if (only == "--help" || only == "-h")
            settings.request = RunSettings::Request::help;
        else if (only == "--version")
            settings.request = RunSettings::Request::version;
        if (settings.request != RunSettings::Request::convert)
            return settings;
    }
    // Options count only before InputFile (or --each), in any order, and none can be the last
    // argument.
    for (; argv[at][0] == '-'; ++at) {
        const std::string_view option = argv[at];
        if (option == "--each")
            return read_each(argc, argv, at + 1, settings, notes);
        if (option == "--help" || option == "-h" || option == "--version")
            return misuse(misuse_not_alone(option));
        const bool listing = option.size() >= 2 && option[1] == 't';
        if (option == "--palette" || option.starts_with("--palette=")) {
            if (!settings.paletteFile.empty())
                return misuse(misuse_given_twice("--palette"));
            // 10 is the length of "--palette=", so the file follows the equals sign; for a bare
            // --palette the next argument is taken instead.
            std::string_view file = option.substr(std::min<std::size_t>(option.size(), 10));
            if (option == "--palette") {
                if (at + 1 >= argc)
                    return misuse(misuse_option_needs_file(option));
                file = argv[++at];
            }
            if (file.empty())
                return misuse(misuse_option_needs_file("--palette"));
            settings.paletteFile = std::string(file);
            if (at == argc - 1)
                return misuse(misuse_option_last("--palette"));
            continue;
        }
        if (option == "--transparent" || option.starts_with("--transparent=")) {
            if (settings.transparency != Transparency::none)
                return misuse(misuse_given_twice("--transparent"));
            // 14 is the length of "--transparent=".
            std::string_view value = option.substr(std::min<std::size_t>(option.size(), 14));
            if (option == "--transparent") {
                if (at + 1 >= argc)
                    return misuse(misuse_transparent_value(""));
                value = argv[++at];
            }
            if (!read_transparency(value, settings))
                return misuse(misuse_transparent_value(value));
            if (at == argc - 1)
                return misuse(misuse_option_last("--transparent"));
            continue;
        }
        if (option == "--force")
            settings.force = true;
        else if (option == "--quiet" || option == "-q")
            settings.quiet = true;
        else if (!listing)
            return misuse(misuse_unknown_option(option));
        // --force, -q, --quiet and every -t option reach this test.
        if (at == argc - 1)
            return misuse(misuse_option_last(option));
        if (!listing)
            continue;
        read_listing_option(option, settings, notes);
        const std::string_view next = argv[at + 1];
        // A bare "-t" followed by digits that are not InputFile gets a note that the number
        // belongs attached to the option.
        if (option.size() == 2 && at + 2 < argc && all_digits(next))
            notes.notes.push_back(line_number_apart_note(next));
    }
    // Whatever follows InputFile is OutputFile, even "-t"; anything after that is ignored.
    const std::string_view input = argv[at];
    RunSettings run = settings_for(settings, input);
    if (at + 1 >= argc)
        return run;
    const std::string_view output = argv[at + 1];
    run.typedOutput = std::string(output);
    // A name that ends with a separator is a directory: the output goes into it under the input's
    // own name.
    if (!output.empty() && last_component_start(output) == output.size())
        run.outputDirectory = std::string(output);
    // Naming is done again, now with the typed output or its directory taking precedence over the
    // input stem.
    name_output(run, lookup_stem(input));
    const std::string_view extension = form_of(run.textForm).extension;
    // A note when the typed extension was replaced: "out.png" becomes "out." plus the form's
    // extension.
    if (run.outputDirectory.empty() && output.find('.', last_component_start(output)) != std::string_view::npos &&
        run.outputName != output)
        notes.notes.push_back(output_extension_note(run.outputName, output, extension));
    if (output.starts_with('-'))
        notes.notes.push_back(output_like_option_note(output));
    // Arguments after OutputFile are not used, but they are listed in a note.
    if (at + 2 < argc)
        notes.notes.push_back(ignored_arguments_note(std::vector<std::string>(argv + at + 2, argv + argc), output));
    return run;
}

} // namespace tilvarex
