// The binary image form, every 16-bit value high byte first:
//
//   offset 0    2 bytes    width, the low 16 bits of the geometry's width
//   offset 2    2 bytes    height, likewise
//   offset 4    512 bytes  the 256 colour words of palette entries 0 to 255
//   offset 516  w x h      one palette index per pixel, top row first, no row filler
//
// No signature, version or trailer. Each routine returns false when a write to the stream failed;
// the caller still has to flush and close the stream and look at those results.
#pragma once

#include <cstdio>

#include "bitmap/bitmap.h"

namespace tilvarex {

inline constexpr std::size_t kBinaryHeadSize = 516;

bool write_binary_palette_section(std::FILE* out, const Picture& picture);
bool write_binary_texture_section(std::FILE* out, const Picture& picture);

} // namespace tilvarex
