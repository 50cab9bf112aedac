/*
 * Builds every text tilvarex-view prints: the usage text and one short sentence per failure or
 * notice. Each function splices its values into a fixed wording and returns it without the
 * program's name or the input's name; the callers in main.cpp add those through say, fail or
 * misuse. None of them keeps state, so they can be called in any order.
 */
#include "view/messages.h"

#include "format/byte_order.h"
#include "format/form_reader.h"

namespace tilvarex::view {

// Printed whole on standard output by --help and on standard error after every misuse. The exit
// statuses it lists are the ones say and fail (1) and misuse (2) return.
const std::string_view kUsage =
    "usage: tilvarex-view [--png | --bmp | --term] [--scale N] [-o OUTPUT | --force] INPUT\n"
    "\n"
    "Reads INPUT, a binary image file (.0) or a text listing (.BAS) that tilvarex wrote, and\n"
    "writes the picture in the colours the target shows (each 5-bit channel widened to 8 bits).\n"
    "\n"
    "  --png        an RGB PNG (the default)\n"
    "  --bmp        an 8-bit bitmap that tilvarex converts back to the same .0\n"
    "  --term       the picture in the terminal, in 24-bit colour half blocks, on standard\n"
    "               output (or -o FILE); a picture wider than the terminal shows every k-th pixel\n"
    "  --scale N    each pixel becomes N x N pixels, N from 1 to 16\n"
    "  -o OUTPUT    where to write, replacing OUTPUT if it exists; its extension (.png, .bmp)\n"
    "               chooses the form; - writes to standard output (a PNG or a bitmap only where\n"
    "               standard output is no terminal)\n"
    "  --force      replace the default output if it exists\n"
    "  --help       this text;  --version  the version\n"
    "\n"
    "Without -o the output is INPUT with .png or .bmp after it (title.0 gives title.0.png), and an\n"
    "existing file of that name is never replaced unless --force is given. INPUT is never replaced.\n"
    "\n"
    "Exit status: 0 written, 1 a failure (said on standard error), 2 misuse.\n";

std::string forms_clash() { return "--png and --bmp clash; give one"; }
std::string needs_value(std::string_view option) { return std::string(option) + " needs a value"; }
std::string scale_out_of_range(std::string_view value) {
    return "--scale takes a whole number from 1 to 16, not '" + std::string(value) + "'";
}
std::string unknown_option(std::string_view option) { return "unknown option " + std::string(option); }
std::string second_input(std::string_view input) { return "one INPUT only; '" + std::string(input) + "' is a second"; }
std::string no_input() { return "no INPUT"; }
std::string output_name_clash(std::string_view output, bool namesPng, bool asksPng) {
    return "-o " + std::string(output) + " names a " + (namesPng ? "PNG" : "bitmap") + ", but " +
           (asksPng ? "--png" : "--bmp") + " asks for a " + (asksPng ? "PNG" : "bitmap");
}

std::string picture_onto_terminal() {
    return "a PNG would fill the terminal with bytes; use --term, or redirect the output";
}

std::string cannot_be_read(const std::string& reason) { return "cannot be read: " + reason; }
// The count is the bytes already read when an allocation failed, so the whole file is at least
// this long, hence "and more".
std::string does_not_fit(std::size_t bytes) {
    return "its " + std::to_string(bytes) + " bytes and more do not fit in memory";
}
std::string empty_file() { return "the file is empty"; }
std::string foreign_picture(std::string_view input, bool png) {
    return std::string(input) + (png ? " is a PNG picture" : " is a Windows bitmap") + ", not a binary image or listing";
}
std::string longer_than_any_form(std::uint64_t largest) {
    return "longer than the " + std::to_string(largest) + " bytes either form can be";
}
// Needs a head of at least four bytes. Width and height are read as big-endian 16-bit words taken
// as signed, so the bytes FF FE give -2, not 65534.
std::string too_long_for_binary(std::string_view head) {
    const int width = std::int16_t(read_u16be(reinterpret_cast<const std::uint8_t*>(head.data())));
    const int height = std::int16_t(read_u16be(reinterpret_cast<const std::uint8_t*>(head.data()) + 2));
    return "as a binary image: a binary image of " + std::to_string(width) + " x " + std::to_string(height) + " is " +
           std::to_string(binary_image_length(head)) + " bytes long; this is longer; and it is not text, so no listing";
}

std::string no_pixels(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height) + " holds no pixels: the picture is empty";
}
// A negative size gets no --bmp hint because check_picture refuses a bitmap with a negative width
// or height before it reaches this message.
std::string png_without_pixels(bool negative) {
    return negative ? "a PNG cannot hold a picture without pixels"
                    : "a PNG cannot hold a picture without pixels; --bmp writes one";
}
std::string negative_for_bitmap(std::string_view input, bool width) {
    return std::string(input) + " has a negative " + (width ? "width" : "height") + "; a bitmap cannot hold it";
}
std::string bitmap_too_large(std::uint64_t bytes, std::uint64_t largest) {
    return "the scaled bitmap would be " + std::to_string(bytes) + " bytes, more than the " + std::to_string(largest) +
           " a bitmap's size fields hold; use a smaller --scale or a PNG";
}

// Picks the English ordinal suffix. Step 12 gives tens 1 and so "th", and step 22 gives last 2 and
// so "nd". Step 3 gives "rd", and steps 10, 11 and 13 all give "th".
std::string shown_every(int width, int columns, int step) {
    const int last = step % 10, tens = step / 10 % 10;
    const char* suffix = tens == 1 || last == 0 || last > 3 ? "th" : last == 1 ? "st" : last == 2 ? "nd" : "rd";
    return std::to_string(width) + " pixels across do not fit in " + std::to_string(columns) + " columns; every " +
           std::to_string(step) + suffix + " pixel is shown";
}

std::string no_colour_terminal(const std::string& reason) {
    return "the console takes no colour escapes: " + reason;
}

// An empty reason leaves the sentence without its colon, so a write that failed with no stated
// cause still reads cleanly.
std::string cannot_be_written(const std::string& reason) {
    return "cannot be written" + (reason.empty() ? "" : ": " + reason);
}
std::string exists_already(std::string_view output) {
    return std::string(output) + " exists; use -o with another name, or --force to replace it";
}
std::string cannot_be_created(const std::string& reason) { return "cannot be created: " + reason; }
std::string output_is_input() { return "is the input file; name another output with -o"; }
// Said instead of replacing the file when AtomicFile::open reports that the output is owned by
// someone else.
std::string belongs_to_another(std::string_view output) {
    return std::string(output) + " belongs to another user; replacing it would make it yours";
}
std::string own_memory() { return "memory ran out for one of the program's own allocations"; }

} // namespace tilvarex::view
