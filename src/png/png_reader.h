// PNG input, through libpng: reads a PNG file and hands over the decoded Picture.
//
//  - Indexed (colour type 3, 1, 2, 4 or 8 bits): the palette is PLTE in order, the rest black; the
//    indices as stored, one byte each (an index past PLTE is kept: its entry is black).
//  - Grey (types 0 and 4): the index is the stored grey value (16 bits: its high byte); entry v is
//    the grey v * 255 / (2^bits - 1), or v at 16 bits.
//  - Truecolour (types 2 and 6, 8 or 16 bits): each pixel's red, green and blue (16 bits: the high
//    bytes), given a palette of its colours in the order they first appear (palette.h); more
//    than 256 colours are refused as too_many_colours, with the count in the facts.
// Alpha and tRNS never change a colour. Adam7 interlacing is read; ancillary chunks are ignored,
// a bad CRC in one too; a missing IEND is accepted once every row was read.
//
// Faults: a file that ends before its last row is truncated; a bad CRC in a critical chunk, a
// zlib error (a wrong Adler-32 included), a bad filter byte, or a type-3 file without PLTE is
// data_corrupt; a width or height of 0 or above 32767 is size_out_of_range.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "picture/picture.h"

namespace tilvarex {

inline constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// True when the lead begins with the PNG signature.
bool is_png(const Lead& lead);

// Reads a PNG whose lead was already read from `in`. With a window in the options, a PNG stored
// top row first with one byte a pixel (indexed or grey, not interlaced) is decoded as its rows are
// written, a window at a time (`in` must stay open until then), and a fault of its data ends the
// reading of the rows (RowReader::status()); any other is decoded whole, one byte a pixel, and
// checked to its end before this returns. The input room (input.h) clears the picture on any
// status but ok. Nothing here prints or ends the process.
ReadStatus load_png(std::FILE* in, const Lead& lead, Picture& picture, ReadFacts& facts, const LoadOptions& options);

} // namespace tilvarex
