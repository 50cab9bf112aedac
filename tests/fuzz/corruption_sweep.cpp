// A deterministic corruption sweep beside the fuzzer: a few pictures, every byte of their head and
// palette inverted, zeroed, set to 0xFF and each of its bits flipped, then every cut of the whole
// file, each run through the fuzz target. The target's oracle works out on its own what every
// such file must give (the status of the checks, the palette, the rows, both forms) and aborts on
// the first rule broken, so every case asserts its result.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/bitmap_writer.h"
#include "support/gif_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using fixture::Bytes;
using fixture::Encoding;
using fixture::Layout;

Bytes picture(int width, int height, const Layout& layout = {}) {
    const unsigned colours = layout.entries ? unsigned(*layout.entries) : 1u << layout.depth;
    fixture::Rows rows = fixture::random_rows(width, height, unsigned(width * 17 + height), colours);
    for (std::size_t x = 0; x < rows[0].size(); ++x)  // a row of runs, for the run-length encoders
        rows[0][x] = std::uint8_t(x / 4 % colours);
    return fixture::make_bitmap(width, height, rows, fixture::distinct_palette(), layout);
}

// Where the pixels of a bitmap start: what comes before is head and palette.
std::size_t pixel_offset(const Bytes& file) {
    return std::size_t(file[10] | file[11] << 8 | file[12] << 16 | std::uint32_t(file[13]) << 24);
}

// A GIF whose whole file is its head: every byte is swept.
Bytes gif() {
    fixture::GifImage image;
    image.screenWidth = 7;
    image.screenHeight = 9;
    image.global = fixture::gif_table(8, 5);
    image.background = 2;
    fixture::GifFrame first, second;
    first.left = 1;
    first.width = 5;
    first.height = 9;
    first.interlaced = true;
    first.transparent = 3;
    first.rows = fixture::random_rows(5, 9, 6, 8);
    second.width = second.height = 2;
    second.rows = {{1, 2}, {3, 4}};
    image.frames = {first, second};
    return fixture::gif_file(image);
}

} // namespace

int main() {
    const struct {
        const char* name;
        Bytes file;
        std::size_t head;  // the bytes swept one at a time
    } seeds[] = {
        {"fixed reading", fixture::undescribed(picture(5, 3)), 1078},
        {"8 bits, 40-byte head", picture(7, 3, {.entries = 12}), 0},
        {"4 bits, OS/2 head", picture(9, 3, {.infoSize = 12, .depth = 4}), 0},
        {"1 bit, top-down, 124-byte head", picture(11, 2, {.infoSize = 124, .depth = 1, .topDown = true}), 0},
        {"RLE8", picture(12, 3, {.encoding = Encoding::rle8, .entries = 6}), 0},
        {"RLE4", picture(13, 3, {.depth = 4, .encoding = Encoding::rle4}), 0},
        {"GIF, interlaced, two frames", gif(), 0},
    };
    std::size_t cases = 0;
    for (const auto& seed : seeds) {
        const Bytes& file = seed.file;
        const bool whole = file.size() >= 3 && file[0] == 'G' && file[1] == 'I' && file[2] == 'F';
        const std::size_t head = whole ? file.size() : seed.head ? seed.head : pixel_offset(file);
        std::fprintf(stderr, "%s: %zu bytes, head and palette %zu\n", seed.name, file.size(), head);
        Bytes changed = file;
        auto run = [&] {
            LLVMFuzzerTestOneInput(changed.data(), changed.size());
            ++cases;
        };
        for (std::size_t at = 0; at < head && at < file.size(); ++at) {
            const std::uint8_t original = file[at];
            std::vector<std::uint8_t> values = {std::uint8_t(~original), 0x00, 0xFF};
            for (unsigned bit = 0; bit < 8; ++bit)
                values.push_back(std::uint8_t(original ^ (1u << bit)));
            for (const std::uint8_t v : values) {
                changed[at] = v;
                run();
            }
            changed[at] = original;
        }
        for (std::size_t cut = 0; cut < file.size(); ++cut) {
            changed.assign(file.begin(), file.begin() + std::ptrdiff_t(cut));
            run();
        }
    }
    // Reached only when the oracle held for every case.
    std::printf("%zu passed, 0 failed\n", cases);
    return 0;
}
