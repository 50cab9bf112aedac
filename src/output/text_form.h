// The text listing form (its layout: format/format.h). The palette section is the opening comment
// lines and the 32 palette lines; the texture section the texture comment lines, the pixel lines
// of every row and the closing newline. Both number their lines from the numbering, which they
// advance.
#pragma once

#include <cstdint>

#include "format/format.h"
#include "picture/picture.h"
#include "system/sink.h"

namespace tilvarex {

// Starts a line at `at`: "\n", then the line number while it is above 0, which it advances by the
// step.
// Writes at most 7 bytes and returns the end of what it wrote.
char* begin_line(char* at, Numbering& numbering);

// False when a write to the sink failed.
bool write_listing_palette_section(Sink& out, const std::array<ColourWord, 256>& words, Numbering& numbering);
// False when a write to the sink failed, or when the reader stopped on a failed read of the input
// (rows.status() then says why).
bool write_listing_texture_section(Sink& out, RowReader& rows, Numbering& numbering);

} // namespace tilvarex
