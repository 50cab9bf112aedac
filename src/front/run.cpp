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


// Writes the whole output and closes it; true only when every write, the flush and the close went
// through.
bool write_and_close(File out, const Picture& picture, RunSettings& settings) {
    bool ok = write_output(out.get(), picture, settings);
    ok = std::fflush(out.get()) == 0 && ok && !std::ferror(out.get());
    return std::fclose(out.release()) == 0 && ok;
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
    {
        const File in(std::fopen(settings.inputName.c_str(), "rb"));
        if (!in)
            return Outcome::cant_open_input;
        const BitmapStatus status = load_bitmap(in.get(), picture);
        if (status != BitmapStatus::ok)
            return outcome_of(status);
    }

    // Only now, with the whole input read and checked, is the output created or truncated.
    File out(std::fopen(settings.outputName.c_str(), "wb"));
    if (!out)
        return Outcome::cant_open_output;
    watch_output(settings.outputName);  // until finish_run(): see there
    if (!write_and_close(std::move(out), picture, settings)) {
        remove_incomplete_output(settings.outputName);
        unwatch_output();
        return Outcome::cant_write_output;
    }
    return Outcome::completed;
}

[[noreturn]] void finish_run(Outcome outcome) {
    std::fflush(stdout);
    // Only now, with "completed." out, is the output the caller's: a signal before this point
    // still removes it, so that a run ended by a signal never leaves a new output behind.
    unwatch_output();
    std::exit(exit_status(outcome));
}

} // namespace tilvarex
