// The GIF reader, through giflib, line by line: reads the first image of a GIF and hands over the
// decoded Picture.
//
//  - The palette is the first image's local colour table, else the global one, in order; the
//    rest black. A file with neither is data_corrupt. Indices are kept as stored, one byte each
//    (one past the table is kept: its entry is black).
//  - The picture is the logical screen, or larger where the first image reaches past it:
//    max(screen width, left + width) x max(screen height, top + height). Pixels the first image
//    does not draw take the screen's background index. Interlaced images are put in their true
//    row order.
//  - Later frames are counted, never decoded: their data is passed over block by block, and a
//    later frame that is cut or damaged, or bytes after the trailer, never refuse the file.
//
// Faults: an image width or height of 0, or a picture above 32767, is size_out_of_range; a file
// that ends before the first image's last pixel is truncated; a bad LZW code, LZW data that ends
// before the last pixel in a whole file, a minimum code size outside 2 to 8, or no image at all
// is data_corrupt. With a window in the options the rows are decoded as they are written (`in`
// must stay open until then), and a fault then ends the reading of the rows
// (RowReader::status()); without one, every row is decoded before this returns. Nothing here
// prints or ends the process.
#pragma once

#include <cstdio>

#include "picture/picture.h"

namespace tilvarex {

// True when the lead begins with "GIF87a" or "GIF89a".
bool is_gif(const Lead& lead);

// Reads a GIF whose lead was already read from `in`. The input room (input.h) clears the picture
// on any status but ok. The facts get the screen, the first image's place and, once the rows are
// read, the number of frames (RowSource::add_facts() for rows decoded as they are written).
ReadStatus load_gif(std::FILE* in, const Lead& lead, Picture& picture, ReadFacts& facts, const LoadOptions& options);

} // namespace tilvarex
