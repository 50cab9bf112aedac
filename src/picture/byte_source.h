// What every reader reads through: the input from some position on, first the bytes that were
// read before the reader was chosen, then the stream; and the blocks the pixels are kept in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "picture/picture.h"

namespace tilvarex {

class ByteSource {
public:
    ByteSource(std::FILE* in, const std::uint8_t* pending, std::size_t pendingSize)
        : in_(in), pending_(pending), pendingSize_(pendingSize) {}

    // Reads up to n bytes; fewer only at the end of the input or on a read error.
    std::size_t read(std::uint8_t* to, std::size_t n);
    bool failed() const { return std::ferror(in_) != 0; }
    // Why a read or a skip came up short: read_error or truncated.
    ReadStatus shortfall() const { return short_read(in_); }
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
ReadStatus read_pixel_block(ByteSource& source, std::size_t size, PixelBlock& block, std::uint64_t& asked);

} // namespace tilvarex
