#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <memory>
#include <utility>

#include "bitmap/bitmap.h"
#include "front/front.h"
#include "front/platform.h"
#include "output/binary_form.h"
#include "output/text_form.h"

namespace tilvarex {
namespace {

struct CloseFile {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

Outcome outcome_of(BitmapStatus status) {
    switch (status) {
    case BitmapStatus::ok:
        return Outcome::completed;
    case BitmapStatus::read_error:
        return Outcome::cant_open_input;
    case BitmapStatus::not_256_colour:
        return Outcome::not_256_colour;
    case BitmapStatus::negative_block_size:
    case BitmapStatus::out_of_memory:
        return Outcome::out_of_memory;
    case BitmapStatus::width_out_of_range:
        return Outcome::width_out_of_range;
    case BitmapStatus::data_too_short:
        return Outcome::data_too_short;
    case BitmapStatus::size_out_of_range:
        return Outcome::size_out_of_range;
    case BitmapStatus::compression_not_supported:
        return Outcome::compression_not_supported;
    case BitmapStatus::data_corrupt:
        return Outcome::data_corrupt;
    case BitmapStatus::truncated:
        return Outcome::truncated;
    }
    return Outcome::cant_open_input;
}


void note(std::FILE* notes, const std::string& name, const std::string& text) {
    if (notes == nullptr || text.empty())
        return;
    const std::string line = "tilvarex: " + name + ": " + text + "\n";
    std::fwrite(line.data(), 1, line.size(), notes);
}

// What was found, for the two refusals whose message names neither the file nor the reason.
std::string refusal_detail(Outcome outcome, const BitmapFacts& facts) {
    if (outcome == Outcome::not_256_colour) {
        if (facts.headBytes == 0)
            return "the file is empty";
        if (facts.headBytes < 30)
            return "the file holds only " + std::to_string(facts.headBytes) + " bytes, too few for a bitmap head";
        if (facts.fixedLayout)
            return std::to_string(facts.depth) +
                   " bits per pixel; a head without \"BM\" and a known header size is read only at 8";
        return std::to_string(facts.depth) + " bits per pixel; 1, 4 and 8 are read";
    }
    if (outcome == Outcome::out_of_memory) {
        if (facts.fixedLayout && facts.fileSizeField < 1078)
            return "the file-size field says " + std::to_string(facts.fileSizeField) +
                   " bytes, fewer than the 1078 of the head";
        return "the pixels need " + std::to_string(facts.bytesWanted) + " bytes of memory, which could not be had";
    }
    return {};
}

// The listing's lines that carry a number: all but the empty first.
std::size_t numbered_lines(const ImageGeometry& g) {
    return 3 + 32 + 3 + row_count(g) * ((std::size_t(g.stride) + 15) / 16);
}

} // namespace

std::string numbering_warning(std::int16_t lineNo, std::size_t lines) {
    constexpr long kLast = 32767;
    if (lineNo <= 0 || lines == 0 || lineNo + 10 * (long(lines) - 1) <= kLast)
        return {};
    const long numbered = (kLast - lineNo) / 10 + 1;
    std::string text = "line numbers stop at " + std::to_string(lineNo + 10 * (numbered - 1)) + " on line " +
                       std::to_string(numbered) + " of " + std::to_string(lines) + "; " +
                       std::to_string(long(lines) - numbered) + " lines stay unnumbered; ";
    const long best = kLast - 10 * (long(lines) - 1);
    if (best >= 1)
        text += "start at " + std::to_string(best) + " or lower to number every line";
    else
        text += "no start numbers every line of a listing this long (3277 lines at most)";
    return text;
}

bool write_output(std::FILE* out, const Picture& picture, RunSettings& settings) {
    if (settings.textForm)
        return write_listing_palette_section(out, picture.palette, settings.lineNo) &&
               write_listing_texture_section(out, picture, settings.lineNo);
    return write_binary_palette_section(out, picture) && write_binary_texture_section(out, picture);
}

Outcome run_conversion(RunSettings& settings, std::FILE* notes) {
    File in(open_file(settings.inputName, "rb"));
    if (!in && errno == ENOENT && settings.inputName.ends_with(".bmp")) {
        // Files from Windows and cameras often say ".BMP".
        const std::string upper = settings.inputName.substr(0, settings.inputName.size() - 3) + "BMP";
        in.reset(open_file(upper, "rb"));
        if (in)
            settings.inputName = upper;
    }
    if (!in)
        return Outcome::cant_open_input;
    const FileIdentity input = identity_of(in.get());

    // Every check is made here, before the output is made; the rows of a file may stay in it
    // until they are written.
    Picture picture;
    BitmapFacts facts;
    const BitmapStatus status = load_bitmap(in.get(), picture, &facts, LoadOptions{kRowWindowBytes});
    if (status != BitmapStatus::ok) {
        const Outcome outcome = outcome_of(status);
        note(notes, settings.inputName, refusal_detail(outcome, facts));
        return outcome;
    }
    if (settings.textForm)
        note(notes, settings.outputName, numbering_warning(settings.lineNo, numbered_lines(picture.geometry)));

    // The output replaces the old one only once it is whole.
    Output out;
    switch (out.open(settings.outputName, input)) {
    case Output::Opened::ok:
        break;
    case Output::Opened::cant_open:
        return Outcome::cant_open_output;
    case Output::Opened::is_input:
        return Outcome::output_is_input;
    }
    const bool written = write_output(out.stream(), picture, settings);
    const bool placed = out.finish(written);
    // A file that shrank, or failed to read, while its rows were being written.
    if (picture.file.failure != BitmapStatus::ok)
        return outcome_of(picture.file.failure);
    return placed ? Outcome::completed : Outcome::cant_write_output;
}

[[noreturn]] void finish_run(Outcome outcome) {
    // A console that is gone cannot take the message; the status still tells the outcome.
    std::fflush(stdout);
    std::exit(exit_status(outcome));
}

} // namespace tilvarex
