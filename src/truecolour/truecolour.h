// The palette of a truecolour picture, built from its pixels: its distinct colours in the order
// they first appear, top row first and left to right, each pixel given its colour's index. A
// picture of more than 256 colours has no such palette; its colours are still counted, exactly,
// so that the refusal can say how many there are.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "picture/picture.h"

namespace tilvarex {

class PaletteBuilder {
public:
    explicit PaletteBuilder(Palette& palette) : palette_(palette) {}

    // Gives each of n pixels (8-bit red, green, blue each) its colour's index in out. A colour seen
    // first gets the next index; past 256 colours the pixels get index 0 and are only counted.
    // False when the count needed memory that could not be had.
    bool map(const std::uint8_t* rgb, std::size_t n, std::uint8_t* out);

    // The memory the count of colours past 256 takes: one bit per 24-bit colour.
    static constexpr std::size_t kCountingBytes = (std::size_t(1) << 24) / 8;

    std::uint64_t colours() const { return colours_; }
    bool fits() const { return colours_ <= 256; }

private:
    std::uint8_t add(std::uint32_t colour);
    // Fibonacci hashing of a key into the slots; the table is probed linearly from there.
    static std::size_t slot_of(std::uint32_t key) { return std::size_t((key * 2654435769u) >> 22); }

    static constexpr std::size_t kSlots = 1024;  // a quarter full at most: 256 colours
    Palette& palette_;
    std::array<std::uint32_t, kSlots> keys_{};   // colour + 1; 0 is an empty slot
    std::array<std::uint8_t, kSlots> indices_{};
    std::vector<std::uint64_t> seen_;            // one bit per 24-bit colour, once past 256
    std::uint64_t colours_ = 0;
    std::uint32_t lastKey_ = 0;
    std::uint8_t lastIndex_ = 0;
};

// Gives the indices of a picture new numbers in the order they first appear in its rows (top row
// first, left to right), and its palette the same order; entries no pixel uses keep their place
// after the used ones. For a picture whose palette was built in another order than the rows'.
void number_in_order_of_appearance(std::uint8_t* pixels, std::size_t width, std::size_t height, Palette& palette);

} // namespace tilvarex
