// The front end: the command line, the two derived file names, the run from opening the input to
// the last write, and the one way the process ends.
//
// run_conversion() does the whole conversion and answers with an Outcome; it never prints and
// never ends the process, so tests can call it. main() prints the outcome's message and hands the
// outcome to finish_run(), which alone decides the exit status.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/input.h"
#include "palette/palette.h"
#include "picture/picture.h"
#include "system/sink.h"
#include "system/system.h"

namespace tilvarex {

struct RunSettings {
    enum class Request { convert, help, version };
    Request request = Request::convert;  // --help, -h or --version as the only argument
    std::uint16_t textForm = 0; // 1 once a -t option is seen: write the text listing
    std::int16_t lineNo = 0;    // first line number of the listing; lines are numbered while above 0
    std::int16_t lineStep = 10; // what each numbered line adds (-tN,S)
    std::string inputName;      // InputFile with the extension "bmp"; after a run, the name read
    std::string outputName;     // the output's name, as name_output() makes it
    std::string typedInput;     // InputFile as typed
    std::string typedOutput;    // OutputFile as typed; empty without one
    std::string outputDirectory;  // where the output goes under the input's name: an OutputFile, or
                                  // the last name after --each, that ends with a separator
    bool force = false;         // --force: replace an existing output tilvarex did not write
    bool quiet = false;         // -q, --quiet: no notes or warnings, only the reasons of failures
    std::vector<std::string> each;  // after --each: every input, each to its own default output
    std::string eachDirectory;  // after --each: the directory every output goes into, if any
    bool batch = false;         // one picture of an --each run
    std::string paletteFile;    // --palette FILE: the palette every picture is mapped to
    std::shared_ptr<const GivenPalette> palette;  // its entries, read once before any picture
    Transparency transparency = Transparency::none;  // --transparent alpha, or #rrggbb (the key)
    std::array<std::uint8_t, 3> keyColour{};         // the key: red, green, blue
};

// What the command line said beside the settings, for standard error: why it is misuse, and
// notes on arguments that do not do what they may seem to (each one line, "tilvarex: " left off).
struct CommandLineNotes {
    std::string misuse;
    std::vector<std::string> notes;
};

enum class Outcome {
    completed,
    usage,               // misuse of the command line: the banner
    help,                // the banner and a summary, asked for
    version,
    cant_open_input,     // also a read error on the input
    not_256_colour,
    out_of_memory,       // also a file-size field below the head's size
    width_out_of_range,
    data_too_short,
    size_out_of_range,
    compression_not_supported,
    data_corrupt,
    truncated,
    cant_open_output,
    output_is_input,     // the output name reaches the input file itself
    cant_write_output,   // a write, the flush, the close or the rename failed; the old output stays
    input_changed,       // the input's size or times moved between its first read and its last
    cant_open_palette,   // the palette file could not be opened or read
    palette_unusable,    // the palette file is not a palette tilvarex reads
    colours_not_in_palette,  // colours of the picture that no entry of the palette file gives
};

// Reads [-t[LineNo]]... InputFile [OutputFile], [-t[LineNo]]... --each InputFile..., or --help,
// -h or --version alone. argv[0] is the program's name. Returns nothing on misuse, which asks for
// the usage banner; `said`, when given, gets why, and the notes on the arguments.
std::optional<RunSettings> read_command_line(int argc, const char* const* argv, CommandLineNotes* said = nullptr);

// The argument up to, not including, the first "." of its last path component (after the last
// "/", and on Windows also after the last "\\" or a drive's ":"), then "." and the extension.
std::string make_file_name(std::string_view argument, std::string_view extension);

// The settings of one picture of an --each run: the input and its default output, the options
// of the run.
RunSettings settings_for(const RunSettings& run, std::string_view input);

// The typed name cut at the first "." of its last component: the stem of the names the input is
// looked up by, and of the output's default name for an input found by that lookup.
std::string_view lookup_stem(std::string_view typed);
// The name without the extension after the last "." of its last component.
std::string_view without_last_extension(std::string_view name);

// The one place the output's name is made, for a single run and for --each alike: OutputFile cut
// at its first "." with the form's extension; or, into the output directory, or without
// OutputFile, `stem` (the input's name without its extension) with the form's extension.
void name_output(RunSettings& settings, std::string_view stem);

// Reads and checks the input, then writes the chosen form and puts it in place of the output. Any
// failure leaves an existing output as it was. The input is the first of the names input_names()
// gives for it that exists (NAME.bmp, NAME.BMP, NAME.png, NAME.PNG), whatever its content says it
// is, and inputName names it. A picture whose colours merge in the colour words converts with
// a note for each pair. English lines for standard error go to `notes` when it is given, as
// "tilvarex: NAME: ..." lines: for every failure one line with its reason (the system's words
// where a call failed), and the notes: the input read under another name than typed, the output
// under another extension, a listing whose line numbers run out, colours that merge.
// With `written`, the run is one of many (--each): an output that one of them wrote already (the
// same file under another name too) is refused, and a placed output is added.
class WrittenOutputs {
public:
    // The input an earlier picture of the run wrote this output from, or null.
    const std::string* first_to(const std::string& output) const;
    void add(const std::string& output, const std::string& input);

private:
    std::vector<std::pair<FileIdentity, std::string>> outputs_;
};
Outcome run_conversion(RunSettings& settings, std::FILE* notes = nullptr, WrittenOutputs* written = nullptr);

// Reads the palette file settings.paletteFile names into settings.palette, once, before any
// picture: completed, or why not (with one line on `notes`).
Outcome load_palette_file(RunSettings& settings, std::FILE* notes = nullptr);

// Writes the form that settings.textForm chooses to the sink, the picture's rows taken from
// `rows`, advancing settings.lineNo as the listing numbers its lines. False when a write to the
// sink failed, or when the reader stopped on a failed read of the input (rows.status() then says
// why). run_conversion() uses it between opening and closing the output.
bool write_output(Sink& out, const Picture& picture, RowReader& rows, RunSettings& settings);

// How the console texts are written: as the Shift_JIS bytes of old (a pipe, a file, any console
// but a UTF-8 terminal or the Windows console), or as UTF-8.
enum class ConsoleEncoding { shift_jis, utf8 };

// The console text for an outcome. File names are put in as they are.
std::string outcome_message(Outcome outcome, const RunSettings& settings,
                            ConsoleEncoding encoding = ConsoleEncoding::shift_jis);

// The Shift_JIS bytes of a UTF-8 text made of ASCII and the characters the console texts use.
std::string shift_jis(std::string_view utf8);

// The English notes for standard error (messages.cpp keeps them beside the console texts).
// The warning for a numbered listing whose numbers pass 32767, or nothing when they do not, with
// the start or the step that would number every line.
std::string numbering_warning(std::int16_t lineNo, std::int16_t step, std::size_t lines);
// What the checks found that refused the picture, in one sentence (the numbers where the facts
// hold them); nothing for an outcome that is no refusal of the picture.
std::string refusal_detail(Outcome outcome, const ReadFacts& facts);
// The colours of the picture that give the same colour word: each pair as #rrggbb and the first
// pixel (x, y) of each, and the word; at most 8 pairs, then how many more.
std::string colour_merge_note(const std::vector<MergedColours>& merges, std::size_t width);
// The colours of a picture that a palette file lacks: how many, each of the first as #rrggbb,
// its word and its first pixel (x, y), and how many more.
// With keptAtZero, a colour of that word is said to be only at entry 0, kept for transparent pixels.
std::string missing_colours_note(const MissingColours& missing, std::size_t width, const std::string& paletteFile,
                                 std::optional<ColourWord> keptAtZero = std::nullopt);
// Transparency: pixels that keep their colour without --transparent, pixels of alpha 1 to 254, a
// picture with no transparent pixel, an indexed picture that uses all 256 entries.
std::string transparent_kept_note(std::uint64_t pixels);
std::string partly_transparent_note(std::uint64_t pixels);
std::string no_transparent_pixel_note();
std::string all_entries_used_note();

// The notes of a run, each the text after "tilvarex: NAME: " (or after "tilvarex: " where no file
// leads it): a missing input whose typed name was cut; the input read under another name than
// typed; an output that is the input; an input that changed while it was read; the program's own
// memory running out.
std::string cut_name_tried(const std::string& typed);
std::string input_read_instead(const std::string& read, const std::string& typed);
std::string output_is_input_note(const std::string& input);
std::string belongs_to_another_note(const std::string& output);
std::string not_written_by_tilvarex_note();
std::string written_in_this_run_note(const std::string& output, const std::string& first);
std::string output_beside_directory_note(const std::string& directory, const std::string& output);
std::string foreign_picture_note(const char* format);
std::string input_changed_note();
std::string own_memory_note();

// Why a command line is misuse, and the notes on arguments that do not do what they may seem to.
std::string misuse_no_input();
std::string misuse_each_without_names();
std::string misuse_not_alone(std::string_view option);
std::string misuse_unknown_option(std::string_view option);
std::string misuse_option_last(std::string_view option);
std::string misuse_option_after_each();
std::string misuse_given_twice(std::string_view option);
std::string misuse_option_needs_file(std::string_view option);
std::string misuse_transparent_value(std::string_view value);
std::string line_step_note(std::string_view option);
std::string line_number_not_digits_note(std::string_view option, std::int16_t lineNo);
std::string line_number_apart_note(std::string_view number);
std::string output_extension_note(const std::string& written, std::string_view typed, std::string_view extension);
std::string output_like_option_note(std::string_view output);
std::string ignored_arguments_note(const std::vector<std::string>& ignored, std::string_view output);

// A GIF's notes: more images than the first, which alone is converted; a first image that does
// not fill the logical screen, or reaches past it.
std::vector<std::string> gif_notes(const ReadFacts& facts, const ImageGeometry& geometry);

// 0 after a completed conversion, help or the version, 2 after the usage banner, 1 after any
// other failure.
int exit_status(Outcome outcome);

// Flushes standard output and ends the process with the outcome's status.
[[noreturn]] void finish_run(Outcome outcome);

} // namespace tilvarex
