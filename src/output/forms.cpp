/*
 * Fills the table of output forms that form_of() indexes: row 0 is the binary image, row 1 the
 * listing. The binary row wraps the binary section writers and ignores the numbering; the listing
 * row derives the palette words and the numbered-line count from the picture before calling the
 * listing writers.
 */
#include "output/forms.h"

#include "format/format.h"
#include "output/binary_form.h"
#include "output/text_form.h"

namespace tilvarex {
namespace {

// The binary form has no line numbers.
bool binary_palette(Sink& out, const Picture& picture, Numbering&) {
    return write_binary_palette_section(out, picture);
}
bool binary_texture(Sink& out, RowReader& rows, Numbering&) { return write_binary_texture_section(out, rows); }

bool listing_palette(Sink& out, const Picture& picture, Numbering& numbering) {
    return write_listing_palette_section(out, palette_words(picture), numbering);
}

std::size_t no_numbers(const ImageGeometry&) { return 0; }
std::size_t listing_lines(const ImageGeometry& g) { return listing_numbered_lines(row_count(g), g.stride); }

} // namespace

const std::array<Form, 2> kForms = {{
    {"0", binary_palette, binary_texture, no_numbers},
    {"BAS", listing_palette, write_listing_texture_section, listing_lines},
}};

} // namespace tilvarex
