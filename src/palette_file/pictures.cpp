// Palettes of pictures (an indexed PNG or bitmap, read by the picture readers) and of the
// program's own forms (read by the forms' readers).
#include <cstring>

#include "format/form_reader.h"
#include "input/input.h"
#include "palette_file/palette_file.h"

namespace tilvarex {

std::optional<PaletteRead> read_picture_palette(const std::string& bytes, std::FILE* file) {
    static constexpr unsigned char kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const bool png = bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0;
    const bool bitmap = bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M';
    if (!png && !bitmap)
        return std::nullopt;
    if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0)
        return PaletteRead{{}, "the file could not be read again from its start"};
    // Only the table is wanted: a bitmap's rows, and an indexed PNG's stored top row first (which
    // stay in the decoder), are never read.
    Picture picture;
    ReadFacts facts;
    LoadOptions options{kRowWindowBytes};
    options.tableOnly = true;
    const ReadStatus status = load_picture(file, picture, &facts, options);
    if (status != ReadStatus::ok || facts.gif)
        return PaletteRead{{}, std::string(png ? "a PNG" : "a bitmap") + " that cannot be read as a picture"};
    if (facts.paletteEntries == 0)
        return PaletteRead{{}, png ? "a PNG without a palette" : "a truecolour bitmap, which has no palette"};
    PaletteRead read;
    for (std::size_t i = 0; i < facts.paletteEntries; ++i)
        read.palette.words[i] = colour_word(picture.palette[i]);
    read.palette.count = facts.paletteEntries;
    return read;
}

std::optional<PaletteRead> read_form_palette(const std::string& bytes) {
    IndexedPicture picture;
    bool found = false;
    if (bytes.size() >= 4 && binary_image_length(bytes) == bytes.size())
        found = !read_binary_image(bytes, picture);
    if (!found && is_text(bytes))
        found = !read_listing(bytes, picture);
    if (!found)
        return std::nullopt;
    PaletteRead read;
    read.palette.words = picture.palette;
    read.palette.count = picture.palette.size();
    return read;
}

} // namespace tilvarex
