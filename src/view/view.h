// tilvarex-view: turns what tilvarex wrote - a binary image file (.0) or a text listing (.BAS),
// both laid out as format/format.h says and read by format/form_reader.h - back into a picture,
// in the colours the target shows (widened_colour()).
//
// The routines here work on memory and on streams they are given; the program's main() reads the
// command line, prints and ends the process.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "format/form_reader.h"
#include "format/format.h"

namespace tilvarex::view {

// The largest file a bitmap's 32-bit size fields can describe.
inline constexpr std::uint64_t kLargestBmp = 0xFFFFFFFFu;

// The size of the bitmap write_bmp() writes for the picture at the scale.
std::uint64_t bmp_file_size(const IndexedPicture& picture, int scale);

// An 8-bit bitmap with a 40-byte head that describes itself ("BM", 256 palette entries of the
// widened colours, rows bottom-up padded to 4 bytes), each pixel scale x scale. False when a
// write failed, or when the bitmap would pass kLargestBmp.
bool write_bmp(std::FILE* out, const IndexedPicture& picture, int scale);

// A palette PNG (colour type 3) of the widened colours, each pixel scale x scale, written a row at a
// time through libpng, so that memory stays a few rows at any size; tilvarex reads it back to the
// same binary image. The picture must hold pixels. False when a write failed.
bool write_png(std::FILE* out, const IndexedPicture& picture, int scale);

// The picture for a terminal of 24-bit colour, two pixel rows to a line of text: each character
// cell is U+2580 (upper half block) with the upper pixel as its foreground colour and the lower as
// its background (ESC[38;2;R;G;Bm, ESC[48;2;R;G;Bm), the colours widened as for the PNG. Each line
// ends with ESC[0m and a newline; an odd last row leaves its lower half the default background
// (ESC[49m). Every `step`-th pixel across and down is shown, each `scale` times across and down.
// Written a line at a time. False when a write failed.
bool write_term(std::FILE* out, const IndexedPicture& picture, int scale, int step);

// The smallest step (every step-th pixel shown) at which `width` pixels, each `scale` columns
// wide, fit in `columns` columns: 1 when they fit whole.
int term_step(int width, int scale, int columns);

} // namespace tilvarex::view
