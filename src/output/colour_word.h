// A palette entry reduced to 15 bits: bits 14-10 blue, 9-5 green, 4-0 red, each the top five bits
// of the channel; bit 15 is always 0. Both output forms write it high byte first.
#pragma once

#include <cstdint>

#include "bitmap/bitmap.h"

namespace tilvarex {

using ColourWord = std::uint16_t;

inline ColourWord colour_word(const PaletteEntry& entry) {
    const unsigned blue = entry.blue >> 3, green = entry.green >> 3, red = entry.red >> 3;
    return static_cast<ColourWord>(blue << 10 | green << 5 | red);
}

} // namespace tilvarex
