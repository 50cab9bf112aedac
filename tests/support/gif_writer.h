// GIF files for the tests, the fuzz seeds and the benchmark, written with giflib's own encoder.
#pragma once

#include <vector>

#include "support/bitmap_writer.h"
#include "support/png_writer.h"

namespace fixture {

struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<Colour> local;  // a local colour table (a power of two, 2 to 256 entries), or none
    int transparent = -1;       // a graphic control block with this transparent index, or none
    Rows rows;                  // top row first, whatever the order they are stored in
};

struct GifImage {
    int screenWidth = 0, screenHeight = 0;
    std::vector<Colour> global;  // the global colour table, or none
    int background = 0;
    std::vector<GifFrame> frames;
};

// The file giflib's encoder writes (GIF89a).
Bytes gif_file(const GifImage& image);

// A table of `count` colours, each its own (count a power of two).
std::vector<Colour> gif_table(int count, unsigned seed = 1);

} // namespace fixture
