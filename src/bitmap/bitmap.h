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

#include "picture/picture.h"

namespace tilvarex {

// How load_bitmap reads rows that could stay in the file. With windowBytes 0 every row is read
// now; otherwise, where the input is a file whose size the system gives, uncompressed 8-bit rows
// are left there and read in windows of about windowBytes (at least one row) as they are written.
// Either way every check that can refuse the file is made before load_bitmap returns.
struct LoadOptions {
    std::size_t windowBytes = 0;
};
inline constexpr std::size_t kRowWindowBytes = std::size_t(1) << 20;

// What the checks found, filled in as they run, for a refusal whose message names no reason.
struct BitmapFacts {
    bool fixedLayout = false;        // the head does not describe itself
    std::size_t headBytes = 0;       // how much of the 1078-byte head the file holds
    unsigned depth = 0;              // bits per pixel
    std::int64_t fileSizeField = 0;  // signed, as the fixed reading takes it
    std::uint64_t bytesAsked = 0;    // the allocation that failed, when one did
};

// Reads the head, checks it and reads or decodes every pixel: the whole input side of a
// conversion. On any status but ok, picture holds nothing that may be written out.
BitmapStatus load_bitmap(std::FILE* in, Picture& picture, BitmapFacts* facts = nullptr, LoadOptions options = {});

} // namespace tilvarex
