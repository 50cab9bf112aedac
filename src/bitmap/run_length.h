// Run-length decoding of RLE8 and RLE4 pixel data.
//
// The stream is a series of two-byte codes, read from the pixel offset on, rows bottom-up:
//   n c        (n > 0) an encoded run of n pixels: index c in RLE8; in RLE4 the two nibbles of c
//              in turn, high first
//   0 0        end of line: the next row, from its left edge
//   0 1        end of bitmap
//   0 2 dx dy  delta: dx pixels to the right, dy rows up the picture
//   0 n        (n >= 3) an absolute run: n indices follow (RLE4: n nibbles, high first), padded to
//              a 16-bit boundary
// Pixels the stream skips (an early end of line, a delta, an early end of bitmap) are index 0.
//
// A row may be filled up to its stored length, the width rounded up to whole 32-bit words as an
// uncompressed row is stored (encoders run the padding out too); pixels past the width are dropped.
// A run or a delta that reaches past that length, or past the last row, makes the stream corrupt.
// Reaching the end of the input while rows remain makes it truncated; once every row is there, the
// end of the input may stand in for the end-of-bitmap code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "bitmap/head.h"
#include "bitmap/rows.h"

namespace tilvarex {

// Short runs are written 16 pixels at a time, whatever their length and even in a row's filler,
// and the pixels past the run are put right by whatever comes next (the next run, or zeros where
// the stream skips); each decoded row has this many bytes of room past its width for that: 16,
// and the up to 7 pixels of filler a run may start in, rounded up.
inline constexpr std::size_t kRunLengthRowSlack = 32;

// Decodes the stream into pixels: height rows of width pixels, top row first, each row
// width + kRunLengthRowSlack bytes from the next, all zero on entry. With no pixels (nullptr) the
// stream is only checked. Answers ok, data_corrupt, truncated or read_error.
ReadStatus decode_run_length(ByteSource& source, Compression compression, std::size_t width, std::size_t height,
                               std::size_t storedRowPixels, std::uint8_t* pixels);

} // namespace tilvarex
