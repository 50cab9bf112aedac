#include "picture/byte_source.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace tilvarex {
namespace {

// How many bytes the stream holds from here to its end, or -1 when it cannot tell (a pipe, a
// FIFO, a file too large for ftell on the platform). The position is left where it was.
long bytes_left(std::FILE* in) {
    const long here = std::ftell(in);
    if (here < 0 || std::fseek(in, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(in);
    if (std::fseek(in, here, SEEK_SET) != 0)
        return -1;  // cannot go back: let the read that follows find the fault
    return end >= here ? end - here : -1;
}

} // namespace

std::size_t ByteSource::read(std::uint8_t* to, std::size_t n) {
    const std::size_t first = std::min(n, pendingSize_);
    if (first > 0) {
        std::memcpy(to, pending_, first);
        pending_ += first;
        pendingSize_ -= first;
    }
    return first == n ? n : first + std::fread(to + first, 1, n - first, in_);
}

std::int64_t ByteSource::left() const {
    const long rest = bytes_left(in_);
    return rest < 0 ? -1 : std::int64_t(rest) + std::int64_t(pendingSize_);
}

bool ByteSource::skip(std::uint64_t n) {
    const std::size_t first = std::size_t(std::min<std::uint64_t>(n, pendingSize_));
    pending_ += first;
    pendingSize_ -= first;
    n -= first;
    if (n == 0)
        return true;
    const std::int64_t rest = left();
    if (rest >= 0) {
        // A file: seek, in steps that any long holds.
        if (std::uint64_t(rest) < n)
            return false;
        for (constexpr std::uint64_t kStep = 1u << 30; n > 0;) {
            const std::uint64_t step = std::min(n, kStep);
            if (std::fseek(in_, long(step), SEEK_CUR) != 0)
                return false;
            n -= step;
        }
        return true;
    }
    // A pipe: read and drop.
    std::array<std::uint8_t, 1 << 16> drop;
    while (n > 0) {
        const std::size_t want = std::size_t(std::min<std::uint64_t>(n, drop.size()));
        if (std::fread(drop.data(), 1, want, in_) != want)
            return false;
        n -= want;
    }
    return true;
}

bool ByteSource::position(std::fpos_t& at) {
    if (pendingSize_ > 0 && std::fseek(in_, -long(pendingSize_), SEEK_CUR) != 0)
        return false;
    pending_ = nullptr;
    pendingSize_ = 0;
    return std::fgetpos(in_, &at) == 0;
}

bool allocate_block(PixelBlock& block, std::size_t size, bool zeroed, std::uint64_t& asked) {
    asked = size;
    const std::size_t bytes = std::max<std::size_t>(size, 1);
    block.data.reset(static_cast<std::uint8_t*>(zeroed ? std::calloc(bytes, 1) : std::malloc(bytes)));
    block.size = block.data ? size : 0;
    return block.data != nullptr;
}

ReadStatus read_pixel_block(ByteSource& source, std::size_t size, PixelBlock& block, std::uint64_t& asked) {
    block = PixelBlock{};
    // Trust the input's own length for the first allocation only when it holds the whole block;
    // otherwise grow step by step, so that memory follows what the reads deliver.
    constexpr std::size_t kFirstStep = std::size_t(1) << 20;
    const std::int64_t left = source.left();
    std::size_t capacity = (left >= 0 && std::uint64_t(left) >= size) ? size : std::min(size, kFirstStep);

    std::size_t filled = 0;
    for (;;) {
        // Never ask realloc for 0 bytes: it may answer with a null pointer.
        asked = capacity;
        auto* grown = static_cast<std::uint8_t*>(std::realloc(block.data.get(), std::max<std::size_t>(capacity, 1)));
        if (grown == nullptr)
            return ReadStatus::out_of_memory;
        block.data.release();
        block.data.reset(grown);

        const std::size_t wanted = capacity - filled;
        const std::size_t got = wanted == 0 ? 0 : source.read(grown + filled, wanted);
        filled += got;
        if (got < wanted)
            return source.shortfall();
        if (filled == size)
            break;
        capacity = size - capacity > capacity ? 2 * capacity : size;
    }
    block.size = size;
    return ReadStatus::ok;
}

} // namespace tilvarex
