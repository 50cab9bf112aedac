// tilvarex-view: turns what tilvarex wrote - a binary image file (.0) or a text listing (.BAS),
// both laid out as format/format.h says - back into a picture, in the colours the target shows
// (widened_colour()).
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

#include "format/format.h"

namespace tilvarex::view {

// A picture as tilvarex wrote it. width and height are the words of the binary form's head, read
// as signed numbers (only tilvarex's fixed reading writes negative ones, which hold no pixels).
struct IndexedPicture {
    int width = 0, height = 0;
    std::array<ColourWord, 256> palette{};
    // The width x height indices, top row first, from `first` on: a binary image keeps the bytes
    // it was read from, so the pixels are never copied.
    std::string bytes;
    std::size_t first = 0;

    const std::uint8_t* pixels() const { return reinterpret_cast<const std::uint8_t*>(bytes.data()) + first; }
    std::size_t pixel_bytes() const { return bytes.size() - first; }
};

// What reading an input found: nothing (ok), or one English sentence saying what is wrong.
struct Problem {
    std::string what;
    explicit operator bool() const { return !what.empty(); }
};

// What a file is, told by its length first: a binary image when it is exactly 516 + width x
// height bytes long by its first four bytes; else a Windows bitmap ("BM") or a PNG by their
// signatures; else a listing when it is text (printable ASCII, tabs and line ends); else unknown.
enum class InputKind { binary_image, listing, windows_bitmap, png, unknown };
InputKind input_kind(std::string_view bytes);

// The binary form: the head, then width x height bytes for the dimensions its head gives. The picture keeps
// the bytes.
Problem read_binary_image(std::string bytes, IndexedPicture& picture);

// The listing, read as a BASIC interpreter reads it: keywords in any case, blanks and tabs around
// items, line numbers or none, blank lines, and "'" and REM comments anywhere. The palette lines
// give 256 words, the texture title the dimensions, and the pixel lines must fill them. A
// malformed line is named by its line number in the file (1 for the first).
Problem read_listing(std::string_view text, IndexedPicture& picture);

// The largest file a bitmap's 32-bit size fields can describe.
inline constexpr std::uint64_t kLargestBmp = 0xFFFFFFFFu;

// The size of the bitmap write_bmp() writes for the picture at the scale.
std::uint64_t bmp_file_size(const IndexedPicture& picture, int scale);

// An 8-bit bitmap with a 40-byte head that describes itself ("BM", 256 palette entries of the
// widened colours, rows bottom-up padded to 4 bytes), each pixel scale x scale. False when a
// write failed, or when the bitmap would pass kLargestBmp.
bool write_bmp(std::FILE* out, const IndexedPicture& picture, int scale);

// An RGB PNG of the widened colours, each pixel scale x scale, written a row at a time through
// libpng, so that memory stays a few rows at any size; the picture must hold pixels. False when
// a write failed.
bool write_png(std::FILE* out, const IndexedPicture& picture, int scale);

} // namespace tilvarex::view
