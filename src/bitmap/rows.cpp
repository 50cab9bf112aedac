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

ReadStatus place_rows(ByteSource& source, std::size_t stride, std::size_t height, bool topDown,
                        std::size_t windowBytes, Picture& picture, std::uint64_t& asked) {
    const std::size_t size = stride * height;
    const std::int64_t left = windowBytes > 0 && size > 0 ? source.left() : -1;
    if (left >= 0) {
        // The file holds every row, or the picture is refused now rather than halfway through
        // writing it.
        if (std::uint64_t(left) < size)
            return ReadStatus::truncated;
        const std::size_t rows = std::min(height, std::max<std::size_t>(1, windowBytes / stride));
        if (!allocate_block(picture.block, rows * stride, false, asked))
            return ReadStatus::out_of_memory;
        FileRows file{source.stream(), {}, stride, rows, topDown};
        if (!source.position(file.start))
            return source.shortfall();
        picture.rows = file;
        return ReadStatus::ok;
    }
    const ReadStatus status = read_pixel_block(source, size, picture.block, asked);
    if (status == ReadStatus::ok && size > 0) {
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

ReadStatus read_packed_rows(ByteSource& source, unsigned depth, std::size_t width, std::size_t height,
                              std::size_t storedRowBytes, bool topDown, PixelBlock& block, std::uint64_t& asked) {
    block = PixelBlock{};
    // Every stored row must be there before the picture is allocated, where the input can tell.
    const std::int64_t left = source.left();
    if (left >= 0 && std::uint64_t(left) < std::uint64_t(storedRowBytes) * height)
        return ReadStatus::truncated;
    if (!allocate_block(block, width * height, false, asked))
        return ReadStatus::out_of_memory;
    std::vector<std::uint8_t> stored(storedRowBytes);
    for (std::size_t i = 0; i < height; ++i) {
        if (source.read(stored.data(), storedRowBytes) != storedRowBytes)
            return source.shortfall();
        const std::size_t r = topDown ? i : height - 1 - i;
        widen_row(stored.data(), depth, width, block.data.get() + r * width);
    }
    return ReadStatus::ok;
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

namespace {

// The byte of a 32-bit pixel that an 8-bit mask on a byte boundary selects, or -1.
int byte_of(std::uint32_t mask) {
    for (int k = 0; k < 4; ++k)
        if (mask == std::uint32_t(0xFF) << (8 * k))
            return k;
    return -1;
}

} // namespace

TruecolourRows::TruecolourRows(const ColourMasks& masks, unsigned depth)
    : red_(masks.red), green_(masks.green), blue_(masks.blue), alpha_(masks.alpha), hasAlpha_(masks.alpha != 0),
      depth_(depth),
      plain_(depth == 24 || (depth == 32 && masks.red == 0xFF0000 && masks.green == 0xFF00 && masks.blue == 0xFF)) {
    // Masks of whole bytes, in any order, are only a byte order: each channel is one byte.
    const std::array<int, 4> bytes = {byte_of(masks.red), byte_of(masks.green), byte_of(masks.blue),
                                      masks.alpha == 0 ? 0 : byte_of(masks.alpha)};
    if (depth == 32 && std::find(bytes.begin(), bytes.end(), -1) == bytes.end())
        for (std::size_t c = 0; c < 4; ++c)
            byteOf_[c] = std::uint8_t(bytes[c]);
    else
        byteOf_[0] = kNoByte;
}

void TruecolourRows::to_rgba(const std::uint8_t* stored, std::size_t width, std::uint8_t* rgba) const {
    const std::size_t bytes = depth_ / 8;
    if (byteOf_[0] != kNoByte) {
        const std::size_t r = byteOf_[0], g = byteOf_[1], b = byteOf_[2], a = byteOf_[3];
        for (std::size_t x = 0; x < width; ++x, stored += 4, rgba += 4) {
            rgba[0] = stored[r];
            rgba[1] = stored[g];
            rgba[2] = stored[b];
            rgba[3] = stored[a];
        }
        return;
    }
    for (std::size_t x = 0; x < width; ++x, stored += bytes, rgba += 4) {
        const std::uint32_t v = bytes == 2 ? read_u16le(stored) : read_u32le(stored);
        rgba[0] = red_(v);
        rgba[1] = green_(v);
        rgba[2] = blue_(v);
        rgba[3] = alpha_(v);
    }
}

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
    if (byteOf_[0] != kNoByte) {
        const std::size_t r = byteOf_[0], g = byteOf_[1], b = byteOf_[2];
        for (std::size_t x = 0; x < width; ++x, stored += 4, rgb += 3) {
            rgb[0] = stored[r];
            rgb[1] = stored[g];
            rgb[2] = stored[b];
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
