#include <cstdlib>
#include <cstdio>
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


} // namespace

bool write_output(std::FILE* out, const Picture& picture, RunSettings& settings) {
    if (settings.textForm)
        return write_listing_palette_section(out, picture.palette, settings.lineNo) &&
               write_listing_texture_section(out, picture, settings.lineNo);
    return write_binary_palette_section(out, picture) && write_binary_texture_section(out, picture);
}

Outcome run_conversion(RunSettings& settings) {
    Picture picture;
    FileIdentity input;
    {
        const File in(open_file(settings.inputName, "rb"));
        if (!in)
            return Outcome::cant_open_input;
        input = identity_of(in.get());
        const BitmapStatus status = load_bitmap(in.get(), picture);
        if (status != BitmapStatus::ok)
            return outcome_of(status);
    }

    // Only now, with the whole input read and checked, is the output made. It replaces the old
    // one only once it is whole.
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
    return out.finish(written) ? Outcome::completed : Outcome::cant_write_output;
}

[[noreturn]] void finish_run(Outcome outcome) {
    // A console that is gone cannot take the message; the status still tells the outcome.
    std::fflush(stdout);
    std::exit(exit_status(outcome));
}

} // namespace tilvarex
