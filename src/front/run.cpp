#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <memory>
#include <new>
#include <utility>

#include "input/input.h"
#include "palette/palette.h"
#include "front/front.h"
#include "format/format.h"
#include "system/system.h"
#include "format/form_reader.h"
#include "output/forms.h"
#include "palette_file/palette_file.h"

namespace tilvarex {
namespace {

struct CloseFile {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

Outcome outcome_of(ReadStatus status) {
    switch (status) {
    case ReadStatus::ok:
        return Outcome::completed;
    case ReadStatus::read_error:
        return Outcome::cant_open_input;
    case ReadStatus::not_256_colour:
    case ReadStatus::too_many_colours:
        return Outcome::not_256_colour;
    case ReadStatus::negative_block_size:
    case ReadStatus::out_of_memory:
        return Outcome::out_of_memory;
    case ReadStatus::width_out_of_range:
        return Outcome::width_out_of_range;
    case ReadStatus::data_too_short:
        return Outcome::data_too_short;
    case ReadStatus::size_out_of_range:
        return Outcome::size_out_of_range;
    case ReadStatus::compression_not_supported:
        return Outcome::compression_not_supported;
    case ReadStatus::data_corrupt:
        return Outcome::data_corrupt;
    case ReadStatus::truncated:
        return Outcome::truncated;
    }
    return Outcome::cant_open_input;
}


// One line about a file, "tilvarex: NAME: " and the text; nothing for no text.
void note(std::FILE* notes, const std::string& name, const std::string& text) {
    if (!text.empty())
        write_line(notes, "tilvarex", name + ": " + text);
}

// Whether the typed name has an extension of its own: a "." in its last component.
bool has_extension(std::string_view name) {
    return name.find('.', last_component_start(name)) != std::string_view::npos;
}

// One line for the colours that merge, or nothing: those the palette stage found as it numbered
// a truecolour picture by words or to a given palette, else those of the picture's own entries.
std::string merge_warning(const Picture& picture, const Palette& own, const ReadFacts& facts,
                          const FirstUses& firstUses) {
    const std::vector<MergedColours> merges = facts.truecolourMapped ? facts.merges : merged_colours(own, firstUses);
    return merges.empty() ? std::string() : colour_merge_note(merges, pixels_per_row(picture.geometry));
}

} // namespace

bool write_output(Sink& out, const Picture& picture, RowReader& rows, RunSettings& settings) {
    const Form& form = form_of(settings.textForm);
    Numbering numbering{settings.lineNo, settings.lineStep};
    const bool written = form.palette_section(out, picture, numbering) && form.texture_section(out, rows, numbering);
    settings.lineNo = numbering.lineNo;
    return written;
}

namespace {

// The input to read: the typed file itself when it surely holds a picture, whatever its name;
// else the first of the names the lookup tries. A failure says why, and names a typed directory,
// or the kind of a typed picture no reader reads, where the lookup found nothing.
File open_the_input(RunSettings& settings, std::FILE* notes) {
    if (File in{open_if_picture(settings.typedInput)}) {
        settings.inputName = settings.typedInput;
        name_output(settings, without_last_extension(settings.typedInput));
        return in;
    }
    int error = 0;
    const std::string stem(lookup_stem(settings.typedInput));
    File in(open_input(input_names(settings.typedInput, stem + "."), settings.inputName, error));
    const bool cut = has_extension(settings.typedInput) && settings.typedInput != settings.inputName;
    if (in) {
        if (cut && !settings.quiet)
            write_line(notes, "tilvarex", input_read_instead(settings.inputName, settings.typedInput));
        return in;
    }
    if (error == ENOENT && is_directory(settings.typedInput)) {
        settings.inputName = settings.typedInput;
        error = EISDIR;
    }
    if (const char* foreign = error == ENOENT ? foreign_format_of(settings.typedInput) : nullptr)
        note(notes, settings.typedInput, foreign_picture_note(foreign));
    else
        note(notes, settings.inputName,
             error_text(error) + (cut && error == ENOENT ? cut_name_tried(settings.typedInput) : ""));
    return nullptr;
}

// The rows go through a table only where it changes an index.
void set_index_map(Picture& picture, const std::array<std::uint8_t, 256>& table) {
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i] != i) {
            picture.indexMap = table;
            return;
        }
}

ColourWord key_word(const RunSettings& settings) {
    return colour_word(settings.keyColour[0], settings.keyColour[1], settings.keyColour[2]);
}

LoadOptions load_options(const RunSettings& settings) {
    LoadOptions options{kRowWindowBytes};
    options.given = settings.palette.get();
    options.transparency = settings.transparency;
    if (settings.transparency != Transparency::none) {
        // An indexed picture's used entries decide its palette, which is written before its rows.
        options.windowBytes = 0;
        options.firstEntry = 1;
        options.keyColour = settings.keyColour;
        options.key = key_word(settings);
    }
    return options;
}

// What the palette stage decided for a picture read: the table its indices go through (to a given
// palette, or with its transparent entries moved to 0), the entries it lacks, and the notes.
struct PaletteDecision {
    GivenMapping mapping;            // with a given palette; missing entries are watched
    Palette ownPalette{};            // the picture's entries as the file gave them
    std::optional<ColourWord> keptAtZero;  // with a palette and transparency: entry 0's word
    std::array<bool, 256> counted{}; // entries whose pixels are transparent and keep their colour
    std::vector<std::string> notes;  // for after the output is placed
    std::string refusal;             // why the picture is refused
};

Outcome decide_palette(const RunSettings& settings, Picture& picture, const ReadFacts& facts,
                       PaletteDecision& decision) {
    decision.ownPalette = picture.palette;
    const GivenPalette* given = settings.palette.get();
    const std::size_t width = pixels_per_row(picture.geometry);
    if (given != nullptr && settings.transparency != Transparency::none)
        decision.keptAtZero = given->words[0];
    // A truecolour picture mapped to the palette as it was read.
    if (facts.missing.count > 0) {
        decision.refusal = missing_colours_note(facts.missing, width, settings.paletteFile, decision.keptAtZero);
        return Outcome::colours_not_in_palette;
    }
    std::array<bool, 256> transparent{};
    std::uint64_t transparentPixels = 0, partly = 0;
    if (settings.transparency == Transparency::none) {
        // Transparent pixels keep their colour, with a note: a truecolour picture's counted as it
        // was read, an indexed one's as its rows are written.
        if (facts.built && facts.transparentPixels > 0)
            decision.notes.push_back(transparent_kept_note(facts.transparentPixels));
        for (std::size_t i = 0; i < 256 && !facts.built; ++i)
            decision.counted[i] = facts.entryAlpha[i] < 128;
    } else if (facts.built) {
        transparentPixels = settings.transparency == Transparency::alpha ? facts.transparentPixels
                                                                          : entry_counts(picture)[0];
        partly = facts.partlyTransparentPixels;
    } else {
        const ColourWord key = key_word(settings);
        for (std::size_t i = 0; i < 256; ++i)
            transparent[i] = settings.transparency == Transparency::alpha ? facts.entryAlpha[i] < 128
                                                                          : colour_word(picture.palette[i]) == key;
        const std::array<std::uint64_t, 256> counts = entry_counts(picture);
        for (std::size_t i = 0; i < 256; ++i) {
            transparentPixels += transparent[i] ? counts[i] : 0;
            partly += settings.transparency == Transparency::alpha && facts.entryAlpha[i] - 1u < 254u ? counts[i] : 0;
        }
        if (given == nullptr) {
            const TransparentMove move = move_transparent_to_zero(picture.palette, transparent, counts);
            if (!move.fits) {
                decision.refusal = all_entries_used_note();
                return Outcome::not_256_colour;
            }
            set_index_map(picture, move.table);
        }
    }
    if (settings.transparency == Transparency::alpha && partly > 0)
        decision.notes.push_back(partly_transparent_note(partly));
    if (settings.transparency != Transparency::none && transparentPixels == 0)
        decision.notes.push_back(no_transparent_pixel_note());
    // A given palette: an indexed picture's entries are mapped now, and its rows as they are written.
    if (given != nullptr) {
        if (!facts.built) {
            decision.mapping =
                map_to_given(picture.palette, *given, settings.transparency != Transparency::none ? &transparent : nullptr);
            set_index_map(picture, decision.mapping.table);
        }
        picture.words = given->words;
    }
    return Outcome::completed;
}

Outcome convert(RunSettings& settings, std::FILE* notes, WrittenOutputs* written) {
    File in = open_the_input(settings, notes);
    if (!in)
        return Outcome::cant_open_input;
    const FileIdentity input = identity_of(in.get());
    const FileState before = state_of(in.get());

    // Every check is made here, before the output is made; the rows of a file may stay in it
    // until they are written.
    Picture picture;
    ReadFacts facts;
    const ReadStatus status = load_picture(in.get(), picture, &facts, load_options(settings));
    if (status != ReadStatus::ok) {
        const Outcome outcome = outcome_of(status);
        note(notes, settings.inputName, refusal_detail(outcome, facts));
        return outcome;
    }
    PaletteDecision palette;
    if (const Outcome decided = decide_palette(settings, picture, facts, palette); decided != Outcome::completed) {
        note(notes, settings.inputName, palette.refusal);
        return decided;
    }
    const GivenMapping& mapping = palette.mapping;
    if (!settings.quiet && settings.outputDirectory.empty() && !settings.typedOutput.empty() &&
        is_directory(settings.typedOutput))
        write_line(notes, "tilvarex", output_beside_directory_note(settings.typedOutput, settings.outputName));

    // The output replaces the old one only once it is whole, and only an output this run has not
    // written already and that tilvarex wrote (or --force).
    AtomicFile out;
    switch (out.open(settings.outputName, input)) {
    case AtomicFile::Opened::ok:
        break;
    case AtomicFile::Opened::cant_open:
        note(notes, settings.outputName, out.reason());
        return Outcome::cant_open_output;
    case AtomicFile::Opened::belongs_to_another:
        write_line(notes, "tilvarex", belongs_to_another_note(settings.outputName));
        return Outcome::cant_open_output;
    case AtomicFile::Opened::is_input:
        note(notes, settings.outputName, output_is_input_note(settings.inputName));
        return Outcome::output_is_input;
    }
    if (written != nullptr)
        if (const std::string* first = written->first_to(settings.outputName)) {
            write_line(notes, "tilvarex", written_in_this_run_note(settings.outputName, *first));
            return Outcome::cant_open_output;
        }
    if (!settings.force) {
        const FileHead head = head_of(settings.outputName, kOwnHeadBytes);
        if (head.regular && head.readable && !written_by_tilvarex(head.bytes, head.size)) {
            note(notes, settings.outputName, not_written_by_tilvarex_note());
            return Outcome::cant_open_output;
        }
    }
    // The rows are pulled from the input as the form writes them; how the reading ended tells a
    // fault of the input (a file that shrank or failed to read meanwhile) from one of the output.
    Sink sink(out.stream());
    RowReader rows(picture);
    std::array<bool, 256> watched = merge_candidates(picture.palette);
    for (std::size_t i = 0; i < watched.size(); ++i)
        watched[i] = watched[i] || mapping.missing[i];
    rows.watch(watched);
    rows.count(palette.counted);
    const std::int16_t firstLine = settings.lineNo;  // the listing advances it as it numbers
    const bool complete = write_output(sink, picture, rows, settings);
    const ReadStatus read = rows.status();
    // An input rewritten while its rows were read would give an output of two pictures.
    const bool changed = read == ReadStatus::ok && before.known && !(state_of(in.get()) == before);
    const MissingColours missing = missing_colours(palette.ownPalette, mapping.missing, rows.first_uses());
    const bool placed = out.finish(complete && read == ReadStatus::ok && !changed && missing.count == 0);
    if (read != ReadStatus::ok) {
        note(notes, settings.inputName, refusal_detail(outcome_of(read), facts));
        return outcome_of(read);
    }
    if (changed) {
        note(notes, settings.inputName, input_changed_note());
        return Outcome::input_changed;
    }
    if (missing.count > 0) {
        note(notes, settings.inputName,
             missing_colours_note(missing, pixels_per_row(picture.geometry), settings.paletteFile, palette.keptAtZero));
        return Outcome::colours_not_in_palette;
    }
    if (!placed) {
        note(notes, settings.outputName, sink.error() != 0 ? error_text(sink.error()) : out.reason());
        return Outcome::cant_write_output;
    }
    if (written != nullptr)
        written->add(settings.outputName, settings.inputName);
    // What a decoder learnt after the last row (a GIF's frames).
    if (const auto* decoded = std::get_if<DecodedRows>(&picture.rows))
        decoded->source->add_facts(facts);
    // Notes about the output, now that it is in place.
    if (!settings.quiet) {
        for (const std::string& text : gif_notes(facts, picture.geometry))
            note(notes, settings.inputName, text);
        note(notes, settings.outputName,
             numbering_warning(firstLine, settings.lineStep,
                               form_of(settings.textForm).numbered_lines(picture.geometry)));
        note(notes, settings.inputName, merge_warning(picture, palette.ownPalette, facts, rows.first_uses()));
        for (const std::string& text : palette.notes)
            note(notes, settings.inputName, text);
        if (rows.counted() > 0)
            note(notes, settings.inputName, transparent_kept_note(rows.counted()));
    }
    return Outcome::completed;
}

} // namespace

const std::string* WrittenOutputs::first_to(const std::string& output) const {
    const FileIdentity identity = identity_of_name(output);
    if (!identity.known)
        return nullptr;
    for (const auto& [file, input] : outputs_)
        if (file.device == identity.device && file.file == identity.file)
            return &input;
    return nullptr;
}

void WrittenOutputs::add(const std::string& output, const std::string& input) {
    const FileIdentity identity = identity_of_name(output);
    if (identity.known)
        outputs_.emplace_back(identity, input);
}

Outcome load_palette_file(RunSettings& settings, std::FILE* notes) {
    const std::string& name = settings.paletteFile;
    File file;
    int error = EISDIR;
    if (!is_directory(name)) {
        file.reset(open_file(name, "rb"));
        error = errno;
    }
    std::string bytes;
    if (file) {
        char chunk[1 << 16];
        std::size_t got;
        while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0 && bytes.size() <= kLargestPaletteFile)
            bytes.append(chunk, got);
        error = std::ferror(file.get()) ? (errno != 0 ? errno : EIO) : 0;
    }
    if (!file || error != 0) {
        note(notes, name, error_text(error));
        return Outcome::cant_open_palette;
    }
    const PaletteRead read = bytes.size() > kLargestPaletteFile
                                 ? PaletteRead{{}, "larger than any palette file tilvarex reads"}
                                 : read_palette(bytes, file.get());
    if (!read.problem.empty()) {
        note(notes, name, read.problem);
        return Outcome::palette_unusable;
    }
    settings.palette = std::make_shared<const GivenPalette>(read.palette);
    return Outcome::completed;
}

Outcome run_conversion(RunSettings& settings, std::FILE* notes, WrittenOutputs* written) {
    try {
        return convert(settings, notes, written);
    } catch (const std::bad_alloc&) {
        // Everything the run made is gone by now: its temporary file removed as the output closed.
        note(notes, settings.inputName, own_memory_note());
        return Outcome::out_of_memory;
    }
}

[[noreturn]] void finish_run(Outcome outcome) {
    // A console that is gone cannot take the message; the status still tells the outcome.
    std::fflush(stdout);
    std::exit(exit_status(outcome));
}

} // namespace tilvarex
