// The output room's chief header: the forms tilvarex writes, one row each in one table, indexed by
// the form the user asked for (RunSettings::textForm: 0 the binary image, 1 the listing). A new
// form is one row here and one file of its own beside binary_form.cpp and text_form.cpp.
//
// Every form sees the decoded picture and its row reader, never a file's head, and writes to the
// sink it is given. It is written in two sections: the palette section (its head and the 256
// colours), then the texture section (the rows and its end), which pulls the rows through the
// reader as it writes them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "format/format.h"
#include "picture/picture.h"
#include "system/sink.h"

namespace tilvarex {

struct Form {
    std::string_view extension;  // the output name's fixed extension
    // Each answers false when a write to the sink failed; the texture section also when the
    // reader stopped on a failed read of the input (rows.status() then says why). The numbering
    // is the listing's line counter and step; a numbered form advances the counter, the others
    // leave it alone.
    bool (*palette_section)(Sink& out, const Picture& picture, Numbering& numbering);
    bool (*texture_section)(Sink& out, RowReader& rows, Numbering& numbering);
    // The lines that carry a number in the form of a picture of this geometry: 0 for a form
    // without line numbers.
    std::size_t (*numbered_lines)(const ImageGeometry& geometry);
};

extern const std::array<Form, 2> kForms;

// The row of the form asked for.
inline const Form& form_of(std::uint16_t textForm) { return kForms[textForm != 0 ? 1 : 0]; }

} // namespace tilvarex
