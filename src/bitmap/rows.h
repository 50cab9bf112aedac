// Row access: reading the stored pixels from where they start and making rows of 8-bit indices
// of them. 8-bit rows are used where they lie in the block; 1- and 4-bit rows are widened to one
// byte per pixel as they are read, so a packed picture costs its decoded size and one stored row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <vector>

#include "bitmap/head.h"
#include "picture/byte_source.h"
#include "picture/picture.h"

namespace tilvarex {

// Places height stored 8-bit rows of stride bytes each (bottom row first unless topDown), which
// start at the source's position: left in the file, with a window of about windowBytes to read
// them into, when windowBytes is not 0 and the input can tell that it holds them all; read whole
// otherwise. Sets the picture's block and rows. Answers ok, truncated, read_error or out_of_memory.
ReadStatus place_rows(ByteSource& source, std::size_t stride, std::size_t height, bool topDown,
                        std::size_t windowBytes, Picture& picture, std::uint64_t& asked);

// Widens one stored row of 1-, 2- or 4-bit indices, high bits first, to width bytes.
void widen_row(const std::uint8_t* packed, unsigned depth, std::size_t width, std::uint8_t* out);

// Reads height stored rows of storedRowBytes each (bottom row first unless topDown) and widens
// them into a new block of width x height bytes, top row first.
// Answers ok, truncated, read_error or out_of_memory.
ReadStatus read_packed_rows(ByteSource& source, unsigned depth, std::size_t width, std::size_t height,
                              std::size_t storedRowBytes, bool topDown, PixelBlock& block, std::uint64_t& asked);

// One channel of a truecolour pixel: the bits of its mask, widened to 8 bits as
// round(v * 255 / (2^n - 1)) for a mask of n bits (0 for an empty mask).
class ChannelReader {
public:
    explicit ChannelReader(std::uint32_t mask);
    std::uint8_t operator()(std::uint32_t pixel) const {
        const std::uint32_t v = pixel >> shift_ & mask_;
        return table_.empty() ? (max_ == 0 ? 0 : slow(v)) : table_[v];
    }

private:
    std::uint8_t slow(std::uint32_t v) const;

    unsigned shift_ = 0;
    std::uint32_t mask_ = 0;
    std::uint64_t max_ = 0;
    std::vector<std::uint8_t> table_;  // every value of masks up to 16 bits
};

// Turns stored 16-, 24- or 32-bit rows into 8-bit red, green and blue.
class TruecolourRows {
public:
    TruecolourRows(const ColourMasks& masks, unsigned depth);
    void to_rgb(const std::uint8_t* stored, std::size_t width, std::uint8_t* rgb) const;
    // Red, green, blue and alpha, for rows whose masks give alpha.
    void to_rgba(const std::uint8_t* stored, std::size_t width, std::uint8_t* rgba) const;
    bool has_alpha() const { return hasAlpha_; }
    // Whether stored pixels are red, green, blue and alpha bytes already, as to_rgba() gives them
    // (masks 0xFF, 0xFF00, 0xFF0000 and 0xFF000000): they are then mapped where they lie.
    bool rgba_as_stored() const { return hasAlpha_ && byteOf_ == std::array<std::uint8_t, 4>{0, 1, 2, 3}; }
    // Blue, green and red bytes as they are stored (24 bits, or 32 with the default masks): a
    // palette builder of that order takes the stored row itself.
    bool plain() const { return plain_; }

private:
    ChannelReader red_, green_, blue_, alpha_;
    bool hasAlpha_;
    // 32-bit masks of whole bytes: the byte of red, green, blue and alpha (kNoByte first when the
    // masks are anything else).
    static constexpr std::uint8_t kNoByte = 0xFF;
    std::array<std::uint8_t, 4> byteOf_{};
    unsigned depth_;
    bool plain_;  // blue, green, red bytes: no masks to apply
};

} // namespace tilvarex
