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

// True when the bytes are a listing: text whose lines are empty, comments or DATA lines, with or
// without line numbers, LF or CRLF.
bool looks_like_listing(std::string_view bytes);

// The binary form: the head, then width x height bytes for the dimensions its head gives. The picture keeps
// the bytes.
Problem read_binary_image(std::string bytes, IndexedPicture& picture);

// The listing: the palette lines give 256 words, the texture title the dimensions, and the pixel
// lines must fill them. A malformed line is named by its line number in the file (1 for the first).
Problem read_listing(std::string_view text, IndexedPicture& picture);

// An 8-bit bitmap in tilvarex's fixed layout (14 + 40-byte head, "BM", 256 palette entries of the
// widened colours, rows bottom-up padded to 4 bytes), each pixel scale x scale. False when a
// write failed.
bool write_bmp(std::FILE* out, const IndexedPicture& picture, int scale);

// An RGB PNG of the widened colours, each pixel scale x scale; the picture must hold pixels.
bool write_png(std::FILE* out, const IndexedPicture& picture, int scale);

} // namespace tilvarex::view
