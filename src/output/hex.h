// Upper-case hexadecimal digits, written into a buffer a value at a time, a run at a time, or 16
// bytes at once: what a listing is mostly made of. Each writer returns the end of what it wrote.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tilvarex {

// The two upper-case hexadecimal digits of every byte value.
inline constexpr std::array<std::array<char, 2>, 256> kHexPairs = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> pairs{};
    for (unsigned v = 0; v < 256; ++v)
        pairs[v] = {digits[v >> 4], digits[v & 15]};
    return pairs;
}();

inline char* put_hex(char* at, std::uint8_t value) {
    std::memcpy(at, kHexPairs[value].data(), 2);
    return at + 2;
}

inline char* put_hex_run(char* at, const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        at = put_hex(at, bytes[i]);
    return at;
}

// 16 values as 32 digits: a full line of a listing, most of what a large one holds.
inline char* put_hex16(char* at, const std::uint8_t* bytes) {
#if defined(__SSE2__)
    // Split every byte into its two nibbles, turn each into its digit ('0' + n, and 7 more past 9),
    // and interleave high and low digits back into byte order.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i high = _mm_and_si128(_mm_srli_epi16(v, 4), nibble);
    const __m128i low = _mm_and_si128(v, nibble);
    auto digits = [](__m128i n) {
        const __m128i past_nine = _mm_and_si128(_mm_cmpgt_epi8(n, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
        return _mm_add_epi8(_mm_add_epi8(n, _mm_set1_epi8('0')), past_nine);
    };
    const __m128i h = digits(high), l = digits(low);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_unpacklo_epi8(h, l));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), _mm_unpackhi_epi8(h, l));
    return at + 32;
#else
    return put_hex_run(at, bytes, 16);
#endif
}

} // namespace tilvarex
