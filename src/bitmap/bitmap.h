// The bitmap reader: reads an indexed or truecolour Windows bitmap and hands over the decoded
// Picture (picture.h). What the file's head looked like, and whether its pixels were packed or
// run-length encoded, ends here.
//
// Two readings of the head (head.h):
//  - a head that describes itself ("BM" and a known information header size) is read as it says:
//    1, 2, 4 or 8 bits per pixel, uncompressed or run-length encoded, or 16, 24 or 32 bits of
//    truecolour, its own palette and pixel offset;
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

#include <cstdio>

#include "picture/picture.h"

namespace tilvarex {

// Whether the lead is a bitmap whose head describes itself ("BM" and a head size that is read):
// a file that surely is a bitmap, whatever its name.
bool is_described_bitmap(const Lead& lead);

// Reads a bitmap whose lead was already read from `in`: checks the head and reads or decodes every
// pixel. The input room (input.h) calls it for any file no other reader recognises, and clears the
// picture on any status but ok.
ReadStatus load_bitmap(std::FILE* in, const Lead& lead, Picture& picture, ReadFacts& facts,
                       const LoadOptions& options);

} // namespace tilvarex
