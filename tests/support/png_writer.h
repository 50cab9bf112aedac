// PNGs for the tests, the fuzz seeds and the benchmark, written with libpng's own writer (kept
// apart from the program's reader): every colour type and depth, plain or Adam7, any PLTE (indices
// past it included), and a tEXt chunk, so that every file holds an ancillary chunk.
#pragma once

#include <cstdint>
#include <vector>

#include <png.h>

#include "support/bitmap_writer.h"

namespace fixture {

struct Colour {
    std::uint8_t red, green, blue;
    bool operator==(const Colour&) const = default;
};

// A picture as the PNG stores it: `samples` per pixel of `depth` bits, rows top first.
struct PngImage {
    int width = 0, height = 0, colourType = PNG_COLOR_TYPE_PALETTE, depth = 8;
    bool interlaced = false;
    std::vector<std::vector<std::uint16_t>> samples;  // each row: width x channels values
    std::vector<Colour> plte;                          // type 3
    std::vector<std::uint8_t> trnsAlpha = {};          // tRNS of type 3: each entry's alpha
    std::vector<std::uint16_t> trnsColour = {};        // tRNS of types 0 and 2: a grey, or red, green, blue
};

int channels_of(int colourType);

// False when libpng refused the picture.
bool write_png(const PngImage& s, Bytes& out);
// The same, throwing where libpng refuses.
Bytes png_file(const PngImage& s);

} // namespace fixture
