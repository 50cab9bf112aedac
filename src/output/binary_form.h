// The binary image form (its layout: format/format.h). The palette section is the head and the 256
// colour words; the texture section the rows, top row first, without filler.
#pragma once

#include "picture/picture.h"
#include "system/sink.h"

namespace tilvarex {

// False when a write to the sink failed.
bool write_binary_palette_section(Sink& out, const Picture& picture);
// False when a write to the sink failed, or when the reader stopped on a failed read of the input
// (rows.status() then says why).
bool write_binary_texture_section(Sink& out, RowReader& rows);

} // namespace tilvarex
