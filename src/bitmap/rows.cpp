#include "bitmap/rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "format/byte_order.h"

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

// The eight pixels of every byte of a 1-bit row, and the two of every byte of a 4-bit row.
constexpr auto kOneBitPixels = [] {
    std::array<std::array<std::uint8_t, 8>, 256> table{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned bit = 0; bit < 8; ++bit)
            table[v][bit] = std::uint8_t(v >> (7 - bit) & 1);
    return table;
}();
constexpr auto kTwoBitPixels = [] {
    std::array<std::array<std::uint8_t, 4>, 256> table{};
    for (unsigned v = 0; v < 256; ++v)
        for (unsigned i = 0; i < 4; ++i)
            table[v][i] = std::uint8_t(v >> (6 - 2 * i) & 3);
    return table;
}();
constexpr auto kFourBitPixels = [] {
    std::array<std::array<std::uint8_t, 2>, 256> table{};
    for (unsigned v = 0; v < 256; ++v)
        table[v] = {std::uint8_t(v >> 4), std::uint8_t(v & 15)};
    return table;
}();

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

BitmapStatus read_pixel_block(ByteSource& source, std::size_t size, PixelBlock& block, std::uint64_t& asked) {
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
            return BitmapStatus::out_of_memory;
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
    return BitmapStatus::ok;
}

BitmapStatus place_rows(ByteSource& source, std::size_t stride, std::size_t height, bool topDown,
                        std::size_t windowBytes, Picture& picture, std::uint64_t& asked) {
    const std::size_t size = stride * height;
    const std::int64_t left = windowBytes > 0 && size > 0 ? source.left() : -1;
    if (left >= 0) {
        // The file holds every row, or the picture is refused now rather than halfway through
        // writing it.
        if (std::uint64_t(left) < size)
            return BitmapStatus::truncated;
        const std::size_t rows = std::min(height, std::max<std::size_t>(1, windowBytes / stride));
        if (!allocate_block(picture.block, rows * stride, false, asked))
            return BitmapStatus::out_of_memory;
        FileRows file{source.stream(), {}, stride, rows, topDown};
        if (!source.position(file.start))
            return source.shortfall();
        picture.rows = file;
        return BitmapStatus::ok;
    }
    const BitmapStatus status = read_pixel_block(source, size, picture.block, asked);
    if (status == BitmapStatus::ok && size > 0) {
        const auto step = std::ptrdiff_t(stride);
        const std::uint8_t* first = picture.block.data.get();
        picture.rows = topDown ? MemoryRows{first, step} : MemoryRows{first + (std::ptrdiff_t(height) - 1) * step, -step};
    }
    return status;
}

namespace {

// Widens a row through a table of the N pixels of every byte value.
template <std::size_t N>
void widen_by_table(const std::uint8_t* packed, const std::array<std::array<std::uint8_t, N>, 256>& pixels,
                    std::size_t width, std::uint8_t* out) {
    const std::size_t whole = width / N;
    for (std::size_t i = 0; i < whole; ++i)
        std::memcpy(out + N * i, pixels[packed[i]].data(), N);
    if (width % N != 0)
        std::memcpy(out + N * whole, pixels[packed[whole]].data(), width % N);
}

} // namespace

void widen_row(const std::uint8_t* packed, unsigned depth, std::size_t width, std::uint8_t* out) {
    if (depth == 1)
        return widen_by_table(packed, kOneBitPixels, width, out);
    if (depth == 2)
        return widen_by_table(packed, kTwoBitPixels, width, out);
    const std::size_t whole = width / 2;
    std::size_t i = 0;
#if defined(__SSE2__)
    // 16 bytes at a time: the high and the low nibbles, interleaved back into pixel order.
    const __m128i nibble = _mm_set1_epi8(0x0F);
    for (; i + 16 <= whole; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(packed + i));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), nibble), low = _mm_and_si128(v, nibble);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), _mm_unpackhi_epi8(high, low));
    }
#endif
    for (; i < whole; ++i)
        std::memcpy(out + 2 * i, kFourBitPixels[packed[i]].data(), 2);
    if (width % 2 != 0)
        out[width - 1] = kFourBitPixels[packed[whole]][0];
}

BitmapStatus read_packed_rows(ByteSource& source, unsigned depth, std::size_t width, std::size_t height,
                              std::size_t storedRowBytes, bool topDown, PixelBlock& block, std::uint64_t& asked) {
    block = PixelBlock{};
    // Every stored row must be there before the picture is allocated, where the input can tell.
    const std::int64_t left = source.left();
    if (left >= 0 && std::uint64_t(left) < std::uint64_t(storedRowBytes) * height)
        return BitmapStatus::truncated;
    if (!allocate_block(block, width * height, false, asked))
        return BitmapStatus::out_of_memory;
    std::vector<std::uint8_t> stored(storedRowBytes);
    for (std::size_t i = 0; i < height; ++i) {
        if (source.read(stored.data(), storedRowBytes) != storedRowBytes)
            return source.shortfall();
        const std::size_t r = topDown ? i : height - 1 - i;
        widen_row(stored.data(), depth, width, block.data.get() + r * width);
    }
    return BitmapStatus::ok;
}

} // namespace tilvarex

namespace tilvarex {

ChannelReader::ChannelReader(std::uint32_t mask) {
    if (mask == 0)
        return;
    shift_ = unsigned(std::countr_zero(mask));
    mask_ = mask >> shift_;
    // A mask of n bits (from its lowest set bit to its highest; a mask with holes counts them)
    // holds values up to 2^n - 1. round(v * 255 / max), in whole numbers: (v * 510 + max) / (2 * max).
    const unsigned bits = unsigned(std::bit_width(mask_));
    const std::uint64_t max = (std::uint64_t(1) << bits) - 1;
    auto scale = [max](std::uint64_t v) { return std::uint8_t((v * 510 + max) / (2 * max)); };
    if (bits <= 16) {
        table_.resize(std::size_t(max) + 1);
        for (std::uint64_t v = 0; v <= max; ++v)
            table_[std::size_t(v)] = scale(v);
    }
    max_ = max;
}

std::uint8_t ChannelReader::slow(std::uint32_t v) const {
    return std::uint8_t((std::uint64_t(v) * 510 + max_) / (2 * max_));
}

TruecolourRows::TruecolourRows(const ColourMasks& masks, unsigned depth)
    : red_(masks.red), green_(masks.green), blue_(masks.blue), depth_(depth),
      plain_(depth == 24 || (depth == 32 && masks.red == 0xFF0000 && masks.green == 0xFF00 && masks.blue == 0xFF)) {}

void TruecolourRows::to_rgb(const std::uint8_t* stored, std::size_t width, std::uint8_t* rgb) const {
    const std::size_t bytes = depth_ / 8;
    if (plain_) {
        // Blue, green, red (and a fourth byte at 32 bits): the layout most files have.
        for (std::size_t x = 0; x < width; ++x, stored += bytes, rgb += 3) {
            rgb[0] = stored[2];
            rgb[1] = stored[1];
            rgb[2] = stored[0];
        }
        return;
    }
    for (std::size_t x = 0; x < width; ++x, stored += bytes, rgb += 3) {
        const std::uint32_t v = bytes == 2 ? read_u16le(stored) : read_u32le(stored);
        rgb[0] = red_(v);
        rgb[1] = green_(v);
        rgb[2] = blue_(v);
    }
}

} // namespace tilvarex
