/*
 * Collects a palette's entries for the format readers and chooses which reader answers a file.
 * Each reader calls add_entry once per colour, then finish_entries with the final count.
 * read_palette first tries the picture readers, which read the stream and so need the file, then
 * the program's own forms, then the text and binary readers in a fixed order, returning the first
 * answer given.
 */
#include "palette_file/palette_file.h"

namespace tilvarex {

bool add_entry(GivenPalette& palette, std::size_t& count, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    // Entries past the 256th are not stored but are still counted, so finish_entries can report
    // the true total.
    if (count < palette.words.size())
        palette.words[count] = colour_word(red, green, blue);
    ++count;
    return count <= palette.words.size();
}

PaletteRead finish_entries(GivenPalette palette, std::size_t count) {
    if (count > palette.words.size())
        return {{}, std::to_string(count) + " colours; a palette holds 256"};
    if (count == 0)
        return {{}, "no colours"};
    palette.count = count;
    return {palette, {}};
}

PaletteRead read_palette(const std::string& bytes, std::FILE* file) {
    using Reader = std::optional<PaletteRead> (*)(std::string_view);
    if (std::optional<PaletteRead> read = read_picture_palette(bytes, file))
        return *read;
    if (std::optional<PaletteRead> read = read_form_palette(bytes))
        return *read;
    // The first reader that recognises the bytes wins, so the readers with signatures go before
    // hex lines, which need no header.
    for (const Reader reader :
         {Reader(read_jasc_palette), read_gimp_palette, read_riff_palette, read_act_palette, read_hex_palette})
        if (std::optional<PaletteRead> read = reader(bytes))
            return *read;
    return {{},
            "not a palette tilvarex reads (an indexed PNG or bitmap, .0, .BAS, JASC-PAL, GIMP, RIFF, ACT or hex lines)"};
}

} // namespace tilvarex
