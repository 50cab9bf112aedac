// The input side as the driver sees it: reads whatever picture the file holds and hands over the
// decoded Picture. The content decides the reader, never the name: the PNG signature is read as
// PNG, anything else as a bitmap (bitmap.h), which itself tells a head that describes itself from
// the fixed reading.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "picture/picture.h"

namespace tilvarex {

// Reads, checks and decodes the whole input; every check that can refuse it is made before it
// returns. On any status but ok, picture holds nothing that may be written out.
BitmapStatus load_picture(std::FILE* in, Picture& picture, BitmapFacts* facts = nullptr, LoadOptions options = {});

// Two palette entries that differ at 8 bits but give the same colour word, so the picture loses
// the difference between them.
struct ColourMerge {
    std::uint8_t first = 0, later = 0;  // palette indices
};

// The entries that share their colour word with an entry of another colour: the only ones whose
// use can merge colours.
std::array<bool, 256> merge_candidates(const Palette& palette);

// The colours the picture uses that merge, from where each entry is first used (kNotUsed for an
// entry no pixel uses): for every colour word that k used colours share, k - 1 pairs, each later
// colour (by its first pixel) with the first. An entry of the same colour as one before it is the
// same colour, and no pair.
std::vector<ColourMerge> colour_merges(const Palette& palette, const FirstUses& firstUse);

} // namespace tilvarex
