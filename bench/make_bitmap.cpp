// Benchmark input: writes a large bitmap from a seed with the test side's bitmap writer, and
// optionally the binary form and the listing that tilvarex must make of it, worked out from the
// picture rather than from the file, so that a benchmark run also proves the outputs right.
//
//   make_bitmap WIDTH HEIGHT SEED OUT.bmp [--layout plain|rle8|4bit] [--binary OUT.0]
//               [--listing FIRST_LINE OUT.BAS]
//
// plain: 8 bits, uncompressed, every pixel random. rle8: 8 bits, run-length encoded, runs of 1 to
// 8 pixels (so the stream mixes encoded and absolute runs). 4bit: 4 bits, uncompressed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/bitmap_writer.h"

namespace {

using fixture::Bytes;

// Writes the whole buffer and reports a failure once on stderr, whether it came from opening,
// writing or closing.
bool write_file(const char* path, const void* data, std::size_t size) {
    std::FILE* f = std::fopen(path, "wb");
    bool ok = f && std::fwrite(data, 1, size, f) == size;
    if (f)
        ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::fprintf(stderr, "make_bitmap: cannot write %s\n", path);
    return ok;
}

// xorshift64*: fast and reproducible, one call per eight pixels.
struct Random {
    // xorshift64* state; a zero state would stay zero, which the seeding avoids for ordinary seeds
    // by multiplying and adding one.
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1DULL;
    }
};

// Text of a numbered listing; `line` is the number the next line gets, and numbering stops once it
// is zero or negative.
struct Listing {
    std::string text;
    int line;
    // Each line starts with its newline, so the text opens with an empty line and the final
    // newline is added by the caller.
    void begin_line() {
        text += '\n';
        if (line > 0) {
            char field[16];
            std::snprintf(field, sizeof field, "%5d ", line);
            text += field;
            // Steps by 10 with 16-bit wraparound: 32765 gives 32775, read back as -32761, so every
            // later line is unnumbered.
            line = std::int16_t(std::uint16_t(line + 10));
        }
    }
    // Two uppercase hex digits; v must be below 256 or the high digit reads past the table.
    void hex(unsigned v) {
        static const char digits[] = "0123456789ABCDEF";
        text += digits[v >> 4];
        text += digits[v & 15];
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: make_bitmap WIDTH HEIGHT SEED OUT.bmp [--layout plain|rle8|4bit] [--binary OUT.0] "
                             "[--listing FIRST OUT.BAS] [--colours N]\n");
        return 2;
    }
    // Text that is not a number parses as 0, which passes the range check and makes an empty
    // picture.
    const long width = std::strtol(argv[1], nullptr, 10), height = std::strtol(argv[2], nullptr, 10);
    if (width < 0 || width > 32767 || height < 0 || height > 32767) {
        std::fprintf(stderr, "make_bitmap: width and height must be 0 to 32767\n");
        return 2;
    }
    Random random{std::strtoull(argv[3], nullptr, 10) * 0x9E3779B97F4A7C15ULL + 1};
    // Row length rounded up to a multiple of four, as stored in the bitmap: 17 gives 20. Only the
    // listing uses it.
    const std::size_t stride = (std::size_t(width) + 3) & ~std::size_t(3);
    const std::size_t w = std::size_t(width), h = std::size_t(height);

    std::string layout_name = "plain";
    unsigned colours = 256;  // indices below this: --colours N, for pictures of few colours
    // A first pass picks out the layout and colour count before the picture is made; the second
    // pass below skips them.
    for (int i = 5; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--layout") == 0)
            layout_name = argv[i + 1];
        if (std::strcmp(argv[i], "--colours") == 0)
            colours = unsigned(std::clamp(std::atoi(argv[i + 1]), 1, 256));
    }
    fixture::Layout layout;
    if (layout_name == "rle8") {
        layout.encoding = fixture::Encoding::rle8;
    } else if (layout_name == "4bit") {
        layout.depth = 4;
    } else if (layout_name != "plain") {
        std::fprintf(stderr, "make_bitmap: unknown layout %s\n", layout_name.c_str());
        return 2;
    }

    fixture::Palette palette;
    for (auto& entry : palette) {
        const std::uint64_t v = random.next();
        // Each palette entry takes the first four bytes of one random word in memory order.
        std::memcpy(entry.data(), &v, 4);
    }
    fixture::Rows rows(h, Bytes(w));
    for (Bytes& row : rows) {
        if (layout_name == "rle8") {
            for (std::size_t x = 0; x < w;) {
                const std::uint64_t v = random.next();
                // Bits 8 and up pick a run of 1 to 8 and the low byte picks the index; the run is
                // cut at the row's end.
                const std::size_t run = std::min<std::size_t>(1 + (v >> 8) % 8, w - x);
                std::memset(row.data() + x, int(v & 0xFF), run);
                x += run;
            }
            continue;
        }
        // One random word fills eight pixels; the last piece copies only what is left, so a width
        // of 20 ends with 4.
        for (std::size_t x = 0; x < w; x += 8) {
            std::uint64_t v = random.next();
            if (layout.depth == 4)
                v &= 0x0F0F0F0F0F0F0F0FULL;
            std::memcpy(row.data() + x, &v, std::min<std::size_t>(8, w - x));
        }
        if (colours < 256)
            for (std::uint8_t& p : row)
                p = std::uint8_t(p % colours);
    }
    {
        // The file bytes are scoped here so they are released before the other outputs are built.
        const Bytes file = fixture::make_bitmap(int(width), int(height), rows, palette, layout);
        if (!write_file(argv[4], file.data(), file.size()))
            return 1;
    }
    const std::size_t entries = std::size_t(1) << layout.depth;
    // Indices past the depth's palette, 16 for 4-bit, count as colour 0; only the low 16 bits of a
    // colour are written.
    auto colour = [&](std::size_t i) { return i < entries ? unsigned(fixture::expected_word(palette[i])) : 0u; };
    auto top_row = [&](std::size_t r) { return rows[r].data(); };

    for (int i = 5; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--layout") == 0 || std::strcmp(argv[i], "--colours") == 0) {
            ++i;
        } else if (std::strcmp(argv[i], "--binary") == 0) {
            // Width and height as 16-bit big-endian values, then 256 two-byte palette words high
            // byte first, then w*h pixels without filler.
            Bytes out = {std::uint8_t(width >> 8), std::uint8_t(width), std::uint8_t(height >> 8), std::uint8_t(height)};
            for (std::size_t c = 0; c < 256; ++c) {
                out.push_back(std::uint8_t(colour(c) >> 8));
                out.push_back(std::uint8_t(colour(c)));
            }
            out.reserve(out.size() + w * h);
            for (std::size_t r = 0; r < h; ++r)
                out.insert(out.end(), top_row(r), top_row(r) + w);
            if (!write_file(argv[++i], out.data(), out.size()))
                return 1;
        } else if (std::strcmp(argv[i], "--listing") == 0 && i + 2 < argc) {
            Listing l{{}, std::atoi(argv[++i])};
            // About 600 bytes of heading and palette, plus roughly 44 characters per 16-byte pixel
            // line.
            l.text.reserve(600 + h * ((stride + 15) / 16) * 44);
            for (const char* title : {"'", "' PALETTE DATA (256*2 BYTES)", "'"}) {
                l.begin_line();
                l.text += title;
            }
            // Eight palette words per DATA line, four hex digits each, with no separators.
            for (std::size_t c = 0; c < 256; ++c) {
                if (c % 8 == 0) {
                    l.begin_line();
                    l.text += "DATA ";
                }
                l.hex(colour(c) >> 8);
                l.hex(colour(c) & 0xFF);
            }
            const std::string title = "' TEXTURE DATA (" + std::to_string(width) + "*" + std::to_string(height) + " BYTES)";
            for (const std::string& t : {std::string("'"), title, std::string("'")}) {
                l.begin_line();
                l.text += t;
            }
            // Filler positions still count towards the 16 a line holds but print nothing, so width
            // 17 (stride 20) gives a line of 16 pixels and one of 1. Because stride is the first
            // multiple of four at or above w, no line holds filler alone.
            for (std::size_t r = 0; r < h; ++r)
                for (std::size_t c = 0; c < stride; ++c) {
                    if (c % 16 == 0) {
                        l.begin_line();
                        l.text += "DATA ";
                    }
                    if (c < w)
                        l.hex(top_row(r)[c]);
                }
            l.text += '\n';
            if (!write_file(argv[++i], l.text.data(), l.text.size()))
                return 1;
        } else {
            std::fprintf(stderr, "make_bitmap: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    return 0;
}
