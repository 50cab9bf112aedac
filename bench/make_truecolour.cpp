// Benchmark input: a 24-bit bitmap of 256 colours (or 300 in 150 words), with the test side's
// bitmap writer.
//
//   make_truecolour WIDTH HEIGHT KIND OUT.bmp
//
// random: 256 random colours at random places. colliding: 256 colours chosen so that a palette
// table hashed by a fixed multiplier (Fibonacci hashing, 2654435769, into 4096 slots) puts them all
// in one slot: what a crafted file can do to a table it can aim at. sprites: a sprite sheet, long
// runs of one colour (runs of 4 to 64 pixels of 16 colours). words: 300 colours in 150 colour words.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/bitmap_writer.h"

namespace {

std::uint64_t state = 0x9E3779B97F4A7C15ULL;
std::uint32_t next() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return std::uint32_t((state * 0x2545F4914F6CDD1DULL) >> 32);
}

// 24-bit colours as the writer takes them (blue in the low byte), whose key (the stored bytes
// blue, green, red from the low bits up, shifted up a byte) hashes to one slot.
std::vector<std::uint32_t> colliding() {
    std::vector<std::uint32_t> found;
    for (std::uint32_t c = 0; c < (1u << 24) && found.size() < 256; ++c)
        if ((((c << 8) * 2654435769u) >> 20) == 1234)
            found.push_back(c);
    return found;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_truecolour WIDTH HEIGHT random|colliding|sprites|words OUT.bmp\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const std::string kind = argv[3];
    std::vector<std::uint32_t> colours;
    if (kind == "colliding") {
        colours = colliding();
    } else if (kind == "words") {
        for (std::uint32_t k = 0; k < 150; ++k)  // each word in two colours
            for (std::uint32_t low : {0u, 0x070707u})
                colours.push_back(((k % 32) * 8 | (k / 32) * 8 << 8) | low);
    } else {
        for (int i = 0; i < (kind == "sprites" ? 16 : 256); ++i)
            colours.push_back(next() & 0xFFFFFF);
    }
    std::vector<std::vector<std::uint32_t>> pixels(static_cast<std::size_t>(height),
                                                   std::vector<std::uint32_t>(static_cast<std::size_t>(width)));
    for (auto& row : pixels) {
        for (std::size_t x = 0; x < row.size();) {
            const std::size_t run = kind == "sprites" ? 4 + next() % 61 : 1;
            const std::uint32_t colour = colours[next() % colours.size()];
            for (std::size_t end = std::min(row.size(), x + run); x < end; ++x)
                row[x] = colour;
        }
    }
    const fixture::Bytes file = fixture::make_truecolour_bitmap(width, height, pixels, {});
    std::FILE* out = std::fopen(argv[4], "wb");
    const bool written = out != nullptr && std::fwrite(file.data(), 1, file.size(), out) == file.size();
    return out != nullptr && std::fclose(out) == 0 && written ? 0 : 1;
}
