// Bitmap input: reads an indexed Windows bitmap and hands out the decoded Picture (picture.h).
// What the file's head looked like, and whether its pixels were packed or run-length encoded, ends
// here.
//
// Two readings of the head (head.h):
//  - a head that describes itself ("BM" and a known information header size) is read as it says:
//    1, 4 or 8 bits per pixel, uncompressed or run-length encoded, its own palette and pixel offset;
//  - any other head is read in the one fixed layout: 14 + 40 bytes, 256 palette entries, 8-bit rows
//    found from the end of a pixel block whose size the file-size field gives (only the rows are
//    kept).
//
// Uncompressed 8-bit rows of a file whose size the system gives may be left in the file and read
// a window at a time as they are written; everything else is read or decoded whole.
//
// Nothing here prints or ends the process. load_bitmap() makes every check before it returns ok,
// and after it the rows of the picture cannot reach outside the memory they point into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "bitmap/head.h"
#include "picture/picture.h"

namespace tilvarex {

// Reads the head, checks it and reads or decodes every pixel: the whole input side of a
// conversion. On any status but ok, picture holds nothing that may be written out.
BitmapStatus load_bitmap(std::FILE* in, Picture& picture, BitmapFacts* facts = nullptr, LoadOptions options = {});

// The same for an input whose first bytes were already read into the header (`delivered` of
// them; fewer than its size only where the input ended).
BitmapStatus load_bitmap(std::FILE* in, const BitmapHeader& header, std::size_t delivered, Picture& picture,
                         BitmapFacts* facts = nullptr, LoadOptions options = {});

} // namespace tilvarex
