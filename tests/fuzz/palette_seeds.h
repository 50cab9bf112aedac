// One palette in every kind of file the palette reader reads: the palette fuzzer's seeds, and the
// files its byte sweep corrupts.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "support/bitmap_writer.h"
#include "support/png_writer.h"

namespace palette_seeds {

// Builds every seed as a name and its bytes, all holding the same five colours, so a working
// reader gives matching entries from each.
inline std::vector<std::pair<std::string, std::string>> all() {
    const std::uint8_t colours[][3] = {{0, 0, 0}, {255, 0, 0}, {8, 16, 24}, {255, 255, 255}, {15, 23, 31}};
    // Gives one formatted line per colour; a line over 39 characters would be cut short.
    auto lines = [&](const char* format) {
        std::string text;
        for (const auto& c : colours) {
            char line[40];
            std::snprintf(line, sizeof line, format, c[0], c[1], c[2]);
            text += line;
        }
        return text;
    };
    fixture::Palette palette{};
    fixture::PngImage png{1, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {{4}}, {}};
    // The ACT seed starts as 768 zero bytes, 256 entries of three, so the five set below leave 251
    // black entries.
    std::string act(768, '\0'), riff;
    for (std::size_t i = 0; i < 5; ++i) {
        // The bitmap palette holds each entry as blue, green, red, then a zero byte, the reverse
        // of the colours' order.
        palette[i] = {colours[i][2], colours[i][1], colours[i][0], 0};
        png.plte.push_back({colours[i][0], colours[i][1], colours[i][2]});
        for (std::size_t c = 0; c < 3; ++c)
            act[3 * i + c] = char(colours[i][c]);
        riff += {char(colours[i][0]), char(colours[i][1]), char(colours[i][2]), 0};
    }
    // The explicit length 24 keeps the header's zero bytes, which a string built from the literal
    // alone would stop at.
    riff = std::string("RIFF\x24\0\0\0PAL data\x18\0\0\0\0\x03\x05\0", 24) + riff;
    auto text = [](const fixture::Bytes& b) { return std::string(b.begin(), b.end()); };
    return {
        {"indexed.png", text(fixture::png_file(png))},
        {"indexed.bmp", text(fixture::make_bitmap(1, 1, {{0}}, palette, {.depth = 4, .entries = 5}))},
        {"image.0", text(fixture::binary_image(1, 1, {{0}}, palette))},
        {"jasc.pal", "JASC-PAL\r\n0100\r\n5\r\n" + lines("%u %u %u\r\n")},
        {"gimp.gpl", "GIMP Palette\nName: Five\nColumns: 4\n# a comment\n" + lines("%3u %3u %3u\tName\n")},
        {"riff.pal", riff},
        {"plain.act", act},
        {"counted.act", act + std::string("\0\x05\xff\xff", 4)},
        {"colours.hex", "; hex\n" + lines("%02X%02x%02X\n") + lines("#%02x%02x%02x\r\n") + lines("FF%02x%02x%02x\n")},
    };
}

} // namespace palette_seeds
