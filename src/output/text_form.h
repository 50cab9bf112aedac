// The text listing form: the palette and the pixels as lines of BASIC-style source, upper-case
// hexadecimal, every line break a single LF. The listing opens with an empty line, because each
// line is started by a newline rather than ended by one:
//
//     (empty)
//     [  100 ]'
//     [  110 ]' PALETTE DATA (256*2 BYTES)
//     [  120 ]'
//     [  130 ]DATA 0000001F03E07C00...      32 lines of 8 four-digit colour words
//     ...'
//     ' TEXTURE DATA (width*height BYTES)   width and height as signed numbers
//     '
//     DATA 0A0B0C...                        per picture row, ceil(stride / 16) lines of up to 16
//                                           two-digit indices; filler columns write nothing
//
// and a final newline. The bracketed line numbers ("%5d ") are written while lineNo is above 0;
// each numbered line adds 10 in signed 16-bit arithmetic, so numbering that passes 32767 wraps
// below zero and stops for the rest of the listing.
//
// Each routine returns false when a write to the stream failed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "bitmap/bitmap.h"

namespace tilvarex {

// Starts a line at `at`: "\n", then the line number while lineNo is above 0, which it advances.
// Writes at most 7 bytes and returns the end of what it wrote.
char* begin_line(char* at, std::int16_t& lineNo);

bool write_listing_palette_section(std::FILE* out, const Palette& palette, std::int16_t& lineNo);
bool write_listing_texture_section(std::FILE* out, const Picture& picture, std::int16_t& lineNo);

} // namespace tilvarex
