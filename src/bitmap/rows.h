// Row access: reading the stored pixels from where they start and making rows of 8-bit indices
// of them. 8-bit rows are used where they lie in the block; 1- and 4-bit rows are widened to one
// byte per pixel as they are read, so a packed picture costs its decoded size and one stored row.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <vector>

#include "bitmap/head.h"
#include "picture/picture.h"

namespace tilvarex {

// The input from some position on: first the bytes that were already read with the head and lie
// past that position, then the stream.
class ByteSource {
public:
    ByteSource(std::FILE* in, const std::uint8_t* pending, std::size_t pendingSize)
        : in_(in), pending_(pending), pendingSize_(pendingSize) {}

    // Reads up to n bytes; fewer only at the end of the input or on a read error.
    std::size_t read(std::uint8_t* to, std::size_t n);
    bool failed() const { return std::ferror(in_) != 0; }
    // Why a read or a skip came up short: read_error or truncated.
    BitmapStatus shortfall() const { return short_read(in_); }
    // How many bytes are left, or -1 when the stream cannot tell (a pipe, a FIFO).
    std::int64_t left() const;
    // Passes over n bytes; false when the input ends (or fails) first.
    bool skip(std::uint64_t n);
    // Where the stream is at this source's position, for a stream that can seek: the bytes still
    // pending were the last ones read from it.
    bool position(std::fpos_t& at);
    std::FILE* stream() const { return in_; }

private:
    std::FILE* in_;
    const std::uint8_t* pending_;
    std::size_t pendingSize_;
};

// Each routine below that allocates records in `asked` the size of every allocation it asks for,
// so that after out_of_memory it holds the one that failed.

// Gives the block size bytes of memory (at least one byte, never a null pointer for 0), zeroed
// when asked; false when they could not be had. The block then holds nothing.
bool allocate_block(PixelBlock& block, std::size_t size, bool zeroed, std::uint64_t& asked);

// Reads exactly size bytes into a new block. The input's size is only a hint for how much to
// allocate at first: an input that says it is huge but holds little is found truncated before any
// large allocation is made. Answers ok, truncated, read_error or out_of_memory.
BitmapStatus read_pixel_block(ByteSource& source, std::size_t size, PixelBlock& block, std::uint64_t& asked);

// Places height stored 8-bit rows of stride bytes each (bottom row first unless topDown), which
// start at the source's position: left in the file, with a window of about windowBytes to read
// them into, when windowBytes is not 0 and the input can tell that it holds them all; read whole
// otherwise. Sets the picture's block and rows. Answers ok, truncated, read_error or out_of_memory.
BitmapStatus place_rows(ByteSource& source, std::size_t stride, std::size_t height, bool topDown,
                        std::size_t windowBytes, Picture& picture, std::uint64_t& asked);

// Widens one stored row of 1-, 2- or 4-bit indices, high bits first, to width bytes.
void widen_row(const std::uint8_t* packed, unsigned depth, std::size_t width, std::uint8_t* out);

// Reads height stored rows of storedRowBytes each (bottom row first unless topDown) and widens
// them into a new block of width x height bytes, top row first.
// Answers ok, truncated, read_error or out_of_memory.
BitmapStatus read_packed_rows(ByteSource& source, unsigned depth, std::size_t width, std::size_t height,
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
    // Blue, green and red bytes as they are stored (24 bits, or 32 with the default masks): a
    // palette builder of that order takes the stored row itself.
    bool plain() const { return plain_; }

private:
    ChannelReader red_, green_, blue_;
    unsigned depth_;
    bool plain_;  // blue, green, red bytes: no masks to apply
};

} // namespace tilvarex
