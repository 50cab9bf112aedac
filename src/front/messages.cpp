// Every text the program prints, stored once, readable, in UTF-8. On a pipe or in a file (and on a
// console that is neither a UTF-8 terminal nor the Windows console) the texts go out as the
// Shift_JIS (code page 932) bytes that scripts have always read; shift_jis() makes those bytes
// from the few characters the texts use. File names are put in as they are.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "front/front.h"

#ifndef TILVAREX_VERSION
#error "TILVAREX_VERSION comes from the build (the CMake project's version)"
#endif

namespace tilvarex {
namespace {

// "This is not in 256-colour mode, is it?"
constexpr std::string_view kNot256Colour = "２５６色モードじゃないですよね？\n";
// "There does not seem to be enough memory."
constexpr std::string_view kOutOfMemory = "メモリが足りないようです。\n";
// The plain line printed after a single run's success; a picture of an --each run names its output
// instead (see outcome_message).
constexpr std::string_view kCompleted = "completed.\n";

// The usage banner. The title ("a simple graphics converter") is as wide as the 53-sign rule on a
// console that shows its 13 kana and kanji double-width. Then the synopsis after an ideographic
// space, the heading "options", and: "-t writes the text form; when no lineNo is given, no line
// numbers are written."
constexpr std::string_view kRule = "=====================================================\n";
// TILVAREX_VERSION is a string literal pasted in at compile time, which is why the #error above
// stops the build when the macro is not defined.
constexpr std::string_view kTitle = "   簡易グラフィックコンバータ <TILVAREX> version " TILVAREX_VERSION "\n";
constexpr std::string_view kSynopsis =
    "usage:\n"
    "　tilvarex [-t[LineNo]] InputFile [OutputFile]\n\n";
constexpr std::string_view kOptionsHeading = "【オプション】\n";
// The banner's pieces are joined in outcome_message in the order rule, title, rule, synopsis,
// heading, this option text; each goes through text() so a bytes console gets Shift_JIS.
constexpr std::string_view kOptionT =
    "　-t: テキスト形式で出力。lineNoの指定がない時は、\n"
    "　　　行番号を付けない。\n\n";

// After the banner, for --help and -h.
constexpr std::string_view kHelp =
    "tilvarex converts a Windows bitmap, a PNG or a GIF of at most 256 colour words into 15-bit\n"
    "palette words and one palette index per pixel, as a binary image file or a BASIC-style\n"
    "listing. 8-bit channels become 5 bits by dropping the low three.\n"
    "\n"
    "  tilvarex [OPTION]... InputFile [OutputFile]\n"
    "  tilvarex [OPTION]... --each InputFile... [DIRECTORY/]\n"
    "\n"
    "  -t         write the text listing (extension .BAS) instead of the binary file (.0)\n"
    "  -tN        the same, with line numbers from N rising by 10 (0 or less: none)\n"
    "  -tN,S      the same, rising by S (1 to 32767)\n"
    "  --palette FILE\n"
    "             map every picture to the palette in FILE (an indexed PNG or bitmap, a .0,\n"
    "             a .BAS, JASC-PAL, GIMP, RIFF, ACT or hex lines): each pixel takes the\n"
    "             lowest entry of its colour word; colours of no entry fail the picture\n"
    "  --transparent alpha | --transparent #rrggbb\n"
    "             pixels of alpha below 128 (PNG alpha or tRNS, a bitmap's alpha mask), or of\n"
    "             that colour's word, take index 0, and no other pixel does\n"
    "  --force    replace an existing output that tilvarex did not write\n"
    "  -q         no notes or warnings on standard error (--quiet); reasons of failures stay\n"
    "  --each     convert every InputFile after it, each to its own default output, into\n"
    "             DIRECTORY/ when the last name ends with \"/\"\n"
    "  --help     this text;  --version  the version\n"
    "\n"
    "Options go before InputFile (or --each), in any order; --palette and --transparent once.\n"
    "Names: an InputFile that is a bitmap, a PNG or a GIF is read as typed, and the output is\n"
    "its name with the last extension replaced (level1.bg.png gives level1.bg.0). Otherwise\n"
    "InputFile is cut at the first \".\" of its last path component and looked up as \".bmp\",\n"
    "\".BMP\", \".png\", \".PNG\", \".gif\", \".GIF\" (the kind typed first), and the output is\n"
    "that stem with \".0\" or \".BAS\". OutputFile is cut at its first \".\" and gets \".0\" or \".BAS\";\n"
    "one that ends with \"/\" is a directory the default output goes into. An existing output is\n"
    "replaced only when it is whole, and only when tilvarex wrote it (or it is empty) unless\n"
    "--force is given. Standard error says why a run failed, and notes what a name or an\n"
    "argument does where it may surprise.\n"
    "\n"
    "Exit status: 0 completed, 1 a failure (the message says which), 2 misuse (the banner).\n";

// The Shift_JIS bytes of every character above ASCII that the texts use, by code point.
constexpr std::array<std::pair<std::uint32_t, std::uint16_t>, 62> kShiftJis = {{
    {0x3000, 0x8140}, {0x3001, 0x8141}, {0x3002, 0x8142}, {0x3010, 0x8179}, {0x3011, 0x817A}, {0x3044, 0x82A2},
    {0x3046, 0x82A4}, {0x304C, 0x82AA}, {0x3051, 0x82AF}, {0x3058, 0x82B6}, {0x3059, 0x82B7}, {0x3067, 0x82C5},
    {0x306A, 0x82C8}, {0x306D, 0x82CB}, {0x306E, 0x82CC}, {0x306F, 0x82CD}, {0x3083, 0x82E1}, {0x3088, 0x82E6},
    {0x308A, 0x82E8}, {0x3092, 0x82F0}, {0x30A3, 0x8342}, {0x30AA, 0x8349}, {0x30AD, 0x834C}, {0x30AF, 0x834E},
    {0x30B0, 0x834F}, {0x30B3, 0x8352}, {0x30B7, 0x8356}, {0x30B9, 0x8358}, {0x30BF, 0x835E}, {0x30C3, 0x8362},
    {0x30C6, 0x8365}, {0x30C8, 0x8367}, {0x30C9, 0x8368}, {0x30D0, 0x836F}, {0x30D5, 0x8374}, {0x30D7, 0x8376},
    {0x30E1, 0x8381}, {0x30E2, 0x8382}, {0x30E7, 0x8387}, {0x30E9, 0x8389}, {0x30EA, 0x838A}, {0x30F3, 0x8393},
    {0x30FC, 0x815B}, {0x4ED8, 0x9574}, {0x51FA, 0x8F6F}, {0x529B, 0x97CD}, {0x53F7, 0x8D86}, {0x5B9A, 0x92E8},
    {0x5F0F, 0x8EAE}, {0x5F62, 0x8C60}, {0x6307, 0x8E77}, {0x6613, 0x88D5}, {0x6642, 0x8E9E}, {0x756A, 0x94D4},
    {0x7C21, 0x8AC8}, {0x8272, 0x9046}, {0x884C, 0x8D73}, {0x8DB3, 0x91AB}, {0xFF12, 0x8251}, {0xFF15, 0x8254},
    {0xFF16, 0x8255}, {0xFF1F, 0x8148},
}};

// Chooses the encoding of one stored text: UTF-8 consoles get it unchanged, every other target
// gets the bytes shift_jis() makes. Only the stored texts go through here, never file names.
std::string text(std::string_view utf8, ConsoleEncoding encoding) {
    return encoding == ConsoleEncoding::utf8 ? std::string(utf8) : shift_jis(utf8);
}

// Appends the name as it is, then a newline; no conversion is applied to the name, so main
// converts input and output names with console_name() before a bytes console sees them.
std::string with_name(std::string_view before, const std::string& name) {
    std::string line(before);
    line += name;
    line += '\n';
    return line;
}

} // namespace

// Walks the UTF-8 text one character at a time: ASCII bytes are copied as they are, and each
// longer sequence is decoded to its code point and replaced by the two bytes the table gives for
// it.
std::string shift_jis(std::string_view utf8) {
    std::string out;
    for (std::size_t at = 0; at < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[at]);
        if (lead < 0x80) {
            out += char(lead);
            ++at;
            continue;
        }
        // Two- and three-byte sequences are all the texts use.
        std::uint32_t code = 0;
        // A lead byte of 0xE0 or more starts a three-byte sequence, any other lead above 0x7F a
        // two-byte one; the mask keeps only the lead's payload bits.
        std::size_t length = lead >= 0xE0 ? 3 : 2;
        code = length == 3 ? lead & 0x0F : lead & 0x1F;
        // Each continuation byte adds its low six bits; for the ideographic space E3 80 80 this
        // gives 0x3, then 0xC0, then 0x3000. The bound on at + i keeps a sequence cut off at the
        // end of the text from reading past it.
        for (std::size_t i = 1; i < length && at + i < utf8.size(); ++i)
            code = code << 6 | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
        // The whole sequence is skipped here, before the lookup, so the continue for an unknown
        // character still moves past it.
        at += length;
        // Binary search by code point: it needs kShiftJis sorted ascending by its first member,
        // and the array's declared count must match its entries when characters are added.
        const auto found = std::lower_bound(kShiftJis.begin(), kShiftJis.end(), code,
                                            [](const auto& entry, std::uint32_t c) { return entry.first < c; });
        if (found == kShiftJis.end() || found->first != code) {
            out += '?';  // not in the table: the messages test catches it
            continue;
        }
        // The table's 16-bit value is written high byte first, as Shift_JIS orders its two bytes.
        out += char(found->second >> 8);
        out += char(found->second & 0xFF);
    }
    return out;
}

// Each outcome maps to one line (or the banner) for standard output; names are taken from settings
// as the caller left them, so the input line shows the name actually read after a run.
std::string outcome_message(Outcome outcome, const RunSettings& settings, ConsoleEncoding encoding) {
    switch (outcome) {
    case Outcome::completed:
        // One of many names its output.
        return settings.batch ? "completed: " + settings.outputName + "\n" : std::string(kCompleted);
    case Outcome::usage:
    case Outcome::help: {
        // The banner starts with an empty line; help is the same banner with kHelp after it.
        std::string banner = "\n";
        for (std::string_view piece : {kRule, kTitle, kRule, kSynopsis, kOptionsHeading, kOptionT})
            banner += text(piece, encoding);
        if (outcome == Outcome::help)
            banner += kHelp;
        return banner;
    }
    case Outcome::version:
        // The version line is built from literals only and needs no encoding.
        return "tilvarex " TILVAREX_VERSION "\n";
    case Outcome::cant_open_input:
        return with_name("Can't open file: ", settings.inputName);
    case Outcome::not_256_colour:
        return text(kNot256Colour, encoding);
    case Outcome::out_of_memory:
        return text(kOutOfMemory, encoding);
    case Outcome::width_out_of_range:
        return with_name("Bitmap width out of range: ", settings.inputName);
    case Outcome::data_too_short:
        return with_name("Bitmap data too short: ", settings.inputName);
    case Outcome::size_out_of_range:
        return with_name("Bitmap size out of range: ", settings.inputName);
    case Outcome::compression_not_supported:
        return with_name("Bitmap compression not supported: ", settings.inputName);
    case Outcome::data_corrupt:
        return with_name("Bitmap data is corrupt: ", settings.inputName);
    case Outcome::truncated:
        return with_name("Bitmap file is truncated: ", settings.inputName);
    case Outcome::cant_open_output:
        // The output failures name settings.outputName, the input failures settings.inputName, and
        // the palette failures settings.paletteFile.
        return with_name("Can't open file: ", settings.outputName);
    case Outcome::output_is_input:
        return with_name("Output is the input file: ", settings.outputName);
    case Outcome::cant_write_output:
        return with_name("Can't write file: ", settings.outputName);
    case Outcome::input_changed:
        return with_name("Bitmap file changed while it was read: ", settings.inputName);
    case Outcome::cant_open_palette:
        return with_name("Can't open file: ", settings.paletteFile);
    case Outcome::palette_unusable:
        return with_name("Palette file not usable: ", settings.paletteFile);
    case Outcome::colours_not_in_palette:
        return with_name("Colours not in the palette: ", settings.inputName);
    }
    // Reached only for a value outside the listed enumerators; the caller then prints nothing.
    return {};
}

// --- The notes on standard error, in English ---

std::string numbering_warning(std::int16_t lineNo, std::int16_t step, std::size_t lines) {
    // A numbered listing line must not pass 32767, the largest value of the int16 line numbers.
    constexpr long kLast = 32767;
    // The line count is capped at 2^30 before it is multiplied by the step.
    const long first = lineNo, rise = step, count = long(std::min<std::size_t>(lines, 1L << 30));
    // No warning when numbering is off (start or step of 0 or less), the listing is empty, or the
    // last line's number still fits. Because first is at most 32767, a single-line listing always
    // returns here, so the divisions by count - 1 below never divide by zero.
    if (first <= 0 || rise <= 0 || count == 0 || first + rise * (count - 1) <= kLast)
        return {};
    // How many lines get numbers: with start 10, step 10 and 4000 lines, (32767 - 10) / 10 + 1 =
    // 3276 lines, the last numbered 32760, and 724 stay unnumbered.
    const long numbered = (kLast - first) / rise + 1;
    std::string text = "line numbers stop at " + std::to_string(first + rise * (numbered - 1)) + " on line " +
                       std::to_string(numbered) + " of " + std::to_string(count) + "; " +
                       std::to_string(count - numbered) + " lines stay unnumbered; ";
    // What would number every line: an earlier start, or a smaller step from this start or from 1.
    const long best = kLast - rise * (count - 1);
    // The largest step that numbers every line from this start, and from 1; for start 10 and 4000
    // lines, 32757 / 3999 = 8, so -t10,8 is suggested.
    const long from_here = (kLast - first) / (count - 1), from_one = (kLast - 1) / (count - 1);
    const std::string n = std::to_string(first);
    // best is the highest start that keeps the step: with start 30000, step 10 and 500 lines it is
    // 32767 - 4990 = 27777, and from_here is 2767 / 499 = 5.
    if (best >= 1) {
        text += "start at " + std::to_string(best) + " or lower to number every line";
        if (from_here >= 1)
            text += ", or rise by " + std::to_string(from_here) + " or less (-t" + n + "," +
                    std::to_string(from_here) + ")";
    } else if (from_here >= 1) {
        // No start fits with this step, but a smaller step from the typed start does.
        text += "no start numbers every line rising by " + std::to_string(rise) + "; -t" + n + "," +
                std::to_string(from_here) + " does";
    } else if (from_one >= 1) {
        // Only starting at 1 leaves room for a step of at least 1.
        text += "no start numbers every line rising by " + std::to_string(rise) + "; -t1," +
                std::to_string(from_one) + " does";
    } else {
        text += "no numbering can number every line of a listing this long (32767 lines at most)";
    }
    return text;
}

// A picture of a format the program does not read is reported as that, whatever the outcome; the
// other reasons follow only for an input of a kind that is read.
std::string refusal_detail(Outcome outcome, const ReadFacts& facts) {
    if (facts.foreign != nullptr)
        return foreign_picture_note(facts.foreign);
    if (outcome == Outcome::not_256_colour) {
        // Too many distinct colours comes first; coloursHeld is 256, or 255 when one entry is held
        // back for transparent pixels, which changes the wording and the suggested count.
        if (facts.colours > facts.coloursHeld)
            return std::to_string(facts.colours) + " colours (" + std::to_string(facts.words) +
                   " colour words), more than the " +
                   (facts.coloursHeld == 256 ? std::string("256 a palette holds")
                                             : "255 a palette holds beside transparent pixels") +
                   "; reduce them first, e.g. with ImageMagick's -colors " + std::to_string(facts.coloursHeld);
        if (facts.headBytes == 0)
            return "the file is empty";
        // A file of 1 to 29 bytes is too short for a bitmap head.
        if (facts.headBytes < 30)
            return "the file holds only " + std::to_string(facts.headBytes) + " bytes, too few for a bitmap head";
        // Without "BM" and a known header size the file is read in the fixed layout, which only
        // takes 8 bits per pixel.
        if (facts.fixedLayout)
            return std::to_string(facts.depth) +
                   " bits per pixel; a head without \"BM\" and a known header size is read only at 8";
        return std::to_string(facts.depth) + " bits per pixel; 1, 2, 4, 8, 16, 24 and 32 are read";
    }
    if (outcome == Outcome::out_of_memory) {
        // In the fixed layout a file-size field below the 1078-byte head is reported under
        // out_of_memory, as the Outcome enum notes; otherwise the failed allocation is named with
        // its size.
        if (facts.fixedLayout && facts.fileSizeField < 1078)
            return "the file-size field says " + std::to_string(facts.fileSizeField) +
                   " bytes, fewer than the 1078 of the head";
        return "the pixels need " + std::to_string(facts.bytesAsked) + " bytes of memory, which could not be had";
    }
    switch (outcome) {
    case Outcome::cant_open_input:
        return "a read of the file failed";
    case Outcome::width_out_of_range:
        return "the width is 0 or more than the 32767 pixels a row may hold";
    case Outcome::size_out_of_range:
        return "the width or height is 0 or more than 32767 pixels";
    case Outcome::data_too_short:
        return "the file holds fewer pixel bytes than its width and height need";
    case Outcome::compression_not_supported:
        return "the head names a compression that is not read (run-length for 4 and 8 bits and bit fields are)";
    case Outcome::data_corrupt:
        return "the pixel data is damaged (a bad checksum, a bad run-length code or a stream that runs past the picture)";
    case Outcome::truncated:
        return "the file ends before its last row";
    // Outcomes that are no refusal of the picture give an empty text.
    default:
        return {};
    }
}

namespace {

// "#rrggbb at (x, y)" for a colour and its first pixel.
std::string colour_at_text(const ColourAt& colour, std::size_t width) {
    // Eight bytes hold "#rrggbb" and its terminating zero.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", colour.red, colour.green, colour.blue);
    // colour.at is the pixel's index in row order: with width 320, index 650 is at (10, 2). The
    // callers raise width to at least 1 before this division.
    return std::string(text) + " at (" + std::to_string(colour.at % width) + ", " + std::to_string(colour.at / width) +
           ")";
}

std::string word_text(ColourWord word) {
    char text[8];
    // Four uppercase hex digits, the colour word as the notes show it.
    std::snprintf(text, sizeof text, "%04X", unsigned(word));
    return text;
}

} // namespace

std::string colour_merge_note(const std::vector<MergedColours>& merges, std::size_t width) {
    constexpr std::size_t kShown = 8;
    // Width is raised to 1 so colour_at_text never divides by zero.
    width = std::max<std::size_t>(width, 1);
    std::string text = "colours merge in the 15-bit colour words: ";
    // Only the first eight pairs are spelled out; the rest are counted at the end.
    for (std::size_t n = 0; n < merges.size() && n < kShown; ++n) {
        const ColourAt& first = merges[n].first;
        // The shared word is computed from the first colour of the pair; both colours give the
        // same word, which is why they are listed together.
        text += (n ? "; " : "") + colour_at_text(first, width) + " and " + colour_at_text(merges[n].later, width) +
                " both become " + word_text(colour_word(first.red, first.green, first.blue));
    }
    if (merges.size() > kShown)
        text += "; and " + std::to_string(merges.size() - kShown) + " more";
    return text;
}

std::string missing_colours_note(const MissingColours& missing, std::size_t width, const std::string& paletteFile,
                                 std::optional<ColourWord> keptAtZero) {
    width = std::max<std::size_t>(width, 1);
    std::string text = std::to_string(missing.count) + " colours are not in " + paletteFile + ": ";
    for (std::size_t n = 0; n < missing.first.size(); ++n) {
        const ColourAt& c = missing.first[n];
        const ColourWord word = colour_word(c.red, c.green, c.blue);
        // Position 7 is right after "#rrggbb", so the word lands between the colour and its
        // position: "#rrggbb (word XXXX) at (x, y)".
        text += (n ? "; " : "") + colour_at_text(c, width).insert(7, " (word " + word_text(word) + ")");
        // With keptAtZero, the colour whose word matches is flagged as present in the palette only
        // at entry 0, which transparency keeps for itself.
        if (keptAtZero && *keptAtZero == word)
            text += ", only at entry 0, which is kept for transparent pixels";
    }
    // missing.count counts every missing colour, while missing.first holds only those spelled out;
    // the difference is reported as more.
    if (missing.count > missing.first.size())
        text += "; and " + std::to_string(missing.count - missing.first.size()) + " more";
    return text;
}

std::string transparent_kept_note(std::uint64_t pixels) {
    return std::to_string(pixels) + " pixels are transparent and keep their colour; --transparent alpha gives them index 0";
}

std::string partly_transparent_note(std::uint64_t pixels) {
    return std::to_string(pixels) + " pixels are partly transparent (alpha 1-254); those below 128 count as transparent";
}

std::string no_transparent_pixel_note() { return "no pixel is transparent; index 0 is unused"; }

std::string all_entries_used_note() {
    return "all 256 palette entries are used and none is transparent, so index 0 cannot be kept for transparent pixels";
}

std::string cut_name_tried(const std::string& typed) {
    return " (" + typed + " was cut at its first \".\"; .bmp, .BMP, .png, .PNG, .gif and .GIF were tried)";
}

std::string input_read_instead(const std::string& read, const std::string& typed) {
    return "reading " + read + ", not " + typed +
           " (the input name is cut at its first \".\" and gets .bmp, .BMP, .png, .PNG, .gif or .GIF)";
}

std::string output_is_input_note(const std::string& input) {
    return "this is the input file " + input + "; name another output";
}

std::string belongs_to_another_note(const std::string& output) {
    return output + " belongs to another user; replacing it would make it yours";
}

std::string not_written_by_tilvarex_note() { return "not a file tilvarex wrote; use --force to replace it"; }

std::string written_in_this_run_note(const std::string& output, const std::string& first) {
    return output + " was written from " + first + " in this run";
}

std::string output_beside_directory_note(const std::string& directory, const std::string& output) {
    return directory + " is a directory; writing " + output + " beside it (end the name with / to write into it)";
}

std::string foreign_picture_note(const char* format) {
    // The article is "an" when the format's name starts with 'I', otherwise "a".
    return std::string("is a") + (format[0] == 'I' ? "n " : " ") + format +
           " picture, which tilvarex does not read; save it as PNG";
}

std::string input_changed_note() { return "the file changed while it was read; nothing was written"; }

std::string own_memory_note() {
    return "memory ran out for one of the program's own small allocations (the picture's own are named with their "
           "size)";
}

// --- The command line's notes and the reasons for misuse ---

std::string misuse_no_input() { return "no input name"; }
std::string misuse_given_twice(std::string_view option) { return std::string(option) + " is given twice"; }
std::string misuse_option_needs_file(std::string_view option) { return std::string(option) + " needs a file name"; }
std::string misuse_transparent_value(std::string_view value) {
    // An empty value leaves out the ", not ..." part.
    return "--transparent takes alpha or #rrggbb" + (value.empty() ? std::string() : ", not " + std::string(value));
}
std::string misuse_each_without_names() { return "--each needs the input names after it"; }
std::string misuse_not_alone(std::string_view option) { return std::string(option) + " stands alone"; }
std::string misuse_unknown_option(std::string_view option) { return "unknown option " + std::string(option); }
std::string misuse_option_last(std::string_view option) {
    return std::string(option) + " needs the input name after it";
}

std::string misuse_option_after_each() {
    return "options go before --each; write ./NAME for a file whose name starts with -";
}

std::string line_step_note(std::string_view option) {
    return std::string(option) + ": the step is not a whole number from 1 to 32767; the lines rise by 10";
}

std::string line_number_not_digits_note(std::string_view option, std::int16_t lineNo) {
    // The note tells what the listing falls back to: numbered from lineNo when it is above 0,
    // otherwise not numbered.
    const std::string numbered = lineNo > 0 ? "numbered from " + std::to_string(lineNo) : "not numbered";
    return std::string(option) + ": the line number is not all digits; the listing is " + numbered;
}

std::string line_number_apart_note(std::string_view number) {
    const std::string n(number);
    return "-t " + n + ": a line number goes right after -t (-t" + n + "); " + n + " is the input name here";
}

std::string output_extension_note(const std::string& written, std::string_view typed, std::string_view extension) {
    return "writing " + written + ", not " + std::string(typed) + " (the output always gets ." +
           std::string(extension) + ")";
}

std::string output_like_option_note(std::string_view output) {
    return "the output name " + std::string(output) + " starts with \"-\"; options go before the input name";
}

std::string ignored_arguments_note(const std::vector<std::string>& ignored, std::string_view output) {
    // At most three ignored arguments are named: with five ignored, "a b c and 2 more".
    constexpr std::size_t kNamed = 3;
    std::string rest;
    for (std::size_t i = 0; i < ignored.size() && i < kNamed; ++i)
        rest += (rest.empty() ? "" : " ") + ignored[i];
    if (ignored.size() > kNamed)
        rest += " and " + std::to_string(ignored.size() - kNamed) + " more";
    return "ignoring " + rest + " after the output name " + std::string(output) + "; to convert many pictures, use --each";
}

std::vector<std::string> gif_notes(const ReadFacts& facts, const ImageGeometry& geometry) {
    std::vector<std::string> notes;
    // A picture that is not a GIF gets no notes.
    if (!facts.gif)
        return notes;
    if (facts.frames > 1)
        notes.push_back("has " + std::to_string(facts.frames) + " frames; the first is converted");
    const std::string image = "the first image (" + std::to_string(facts.imageWidth) + " x " +
                              std::to_string(facts.imageHeight) + " at " + std::to_string(facts.imageLeft) + ", " +
                              std::to_string(facts.imageTop) + ")";
    const std::string screen = std::to_string(facts.screenWidth) + " x " + std::to_string(facts.screenHeight) + " screen";
    // Reaching past the logical screen is checked against the screen's size, while filling is
    // checked against the picture's own width and height.
    const bool past = facts.imageLeft + facts.imageWidth > facts.screenWidth ||
                      facts.imageTop + facts.imageHeight > facts.screenHeight;
    // A first image at (0, 0) with the picture's size fills it; anything else leaves part of the
    // picture to the background index.
    const bool fills = facts.imageLeft == 0 && facts.imageTop == 0 && facts.imageWidth == std::uint32_t(geometry.width) &&
                       facts.imageHeight == std::uint32_t(geometry.height);
    // At most one placement note is added: reaching past the screen takes precedence, and mentions
    // the background only when the image also does not fill the picture.
    if (past)
        notes.push_back(image + " reaches past the " + screen + "; the picture is " + std::to_string(geometry.width) +
                        " x " + std::to_string(geometry.height) + (fills ? "" : ", the rest background index " +
                                                                                  std::to_string(facts.background)));
    else if (!fills)
        notes.push_back(image + " does not fill the " + screen + "; the rest takes the background index " +
                        std::to_string(facts.background));
    return notes;
}

// finish_run() ends the process with this value; every outcome not listed here is a failure and
// gives 1.
int exit_status(Outcome outcome) {
    switch (outcome) {
    case Outcome::completed:
    case Outcome::help:
    case Outcome::version:
        return 0;
    case Outcome::usage:
        return 2;
    default:
        return 1;
    }
}

} // namespace tilvarex
