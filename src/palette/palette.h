// The palette stage: what is decided about a picture's colours, whichever reader read it.
//
//  - The palette of a truecolour picture, built from its pixels (builder.cpp): its distinct
//    colours in the order they first appear, top row first and left to right, each pixel given its
//    colour's index. A picture of more than 256 colours has no such palette; its colours are still
//    counted, exactly, so that the refusal can say how many there are.
//  - The colours that merge in the colour words (merges.cpp): which entries can, and which pairs
//    of the colours a picture uses do.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/picture.h"

namespace tilvarex {

class PaletteBuilder {
public:
    // The order of a pixel's bytes: red, green, blue (PNG), or blue, green, red (a bitmap's own).
    enum class Order { rgb, bgr };
    explicit PaletteBuilder(Palette& palette, Order order = Order::rgb);

    // Gives each of n pixels its colour's index in out: 8-bit channels in the builder's order,
    // three bytes a pixel, or four with map4 (the fourth ignored). A colour seen first gets the
    // next index; past 256 colours the pixels are only counted. With map, the pixels must be
    // readable for kSlack bytes past the last one. False when the count needed memory that could
    // not be had.
    bool map(const std::uint8_t* pixels, std::size_t n, std::uint8_t* out);
    bool map4(const std::uint8_t* pixels, std::size_t n, std::uint8_t* out);
    static constexpr std::size_t kSlack = 1;

    // The memory the count of colours past 256 takes: one bit per 24-bit colour.
    static constexpr std::size_t kCountingBytes = (std::size_t(1) << 24) / 8;

    std::uint64_t colours() const { return colours_; }
    bool fits() const { return colours_ <= 256; }

private:
    template <std::size_t Step>
    bool map_pixels(const std::uint8_t* pixels, std::size_t n, std::uint8_t* out);
    // The index of a colour not found in its own slot, by its key: found further on, or new.
    std::uint8_t add(std::uint32_t key);
    // A colour's key: the colour shifted up a byte (so that a load of four bytes, shifted, is the
    // key of its first three), and its slot by Fibonacci hashing; the table is probed linearly
    // from there.
    static constexpr std::uint32_t key_of(std::uint32_t colour) { return colour << 8; }
    static constexpr std::size_t slot_of(std::uint32_t key) { return std::size_t((key * 2654435769u) >> 20); }

    static constexpr std::size_t kSlots = 4096;  // a sixteenth full at most: 256 colours
    Palette& palette_;
    Order order_;
    // Each slot: a colour's key and its index. An empty slot holds a key that does not hash to
    // it, so that a colour found in its own slot needs no other test.
    std::array<std::uint32_t, kSlots> slotKeys_{};
    std::array<std::uint8_t, kSlots> slotIndices_{};
    std::array<bool, kSlots> used_{};
    std::vector<std::uint64_t> seen_;            // one bit per 24-bit colour, once past 256
    std::uint64_t colours_ = 0;
};

// Gives the indices of a picture new numbers in the order they first appear in its rows (top row
// first, left to right), and its palette the same order; entries no pixel uses keep their place
// after the used ones. For a picture whose palette was built in another order than the rows';
// `used` is how many entries its pixels use (256 when not known).
void number_in_order_of_appearance(std::uint8_t* pixels, std::size_t width, std::size_t height, Palette& palette,
                                  std::size_t used = 256);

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
