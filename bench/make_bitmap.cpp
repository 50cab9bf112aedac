// Benchmark input: writes a large canonical 256-colour bitmap from a seed, fast, and optionally the
// binary form and the listing that tilvarex must make of it, so that a benchmark run also proves
// the outputs right. Written apart from the program's own code on purpose.
//
//   make_bitmap WIDTH HEIGHT SEED OUT.bmp [--binary OUT.0] [--listing FIRST_LINE OUT.BAS]

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(v >> (8 * i));
}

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
    std::uint64_t state;
    std::uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1DULL;
    }
};

struct Listing {
    std::string text;
    int line;
    void begin_line() {
        text += '\n';
        if (line > 0) {
            char field[16];
            std::snprintf(field, sizeof field, "%5d ", line);
            text += field;
            line = std::int16_t(std::uint16_t(line + 10));
        }
    }
    void hex(unsigned v) {
        static const char digits[] = "0123456789ABCDEF";
        text += digits[v >> 4];
        text += digits[v & 15];
    }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: make_bitmap WIDTH HEIGHT SEED OUT.bmp [--binary OUT.0] [--listing FIRST OUT.BAS]\n");
        return 2;
    }
    const long width = std::strtol(argv[1], nullptr, 10), height = std::strtol(argv[2], nullptr, 10);
    if (width < 0 || width > 32767 || height < 0 || height > 32767) {
        std::fprintf(stderr, "make_bitmap: width and height must be 0 to 32767\n");
        return 2;
    }
    Random random{std::strtoull(argv[3], nullptr, 10) * 0x9E3779B97F4A7C15ULL + 1};
    const std::size_t stride = (std::size_t(width) + 3) & ~std::size_t(3);
    const std::size_t w = std::size_t(width), h = std::size_t(height);

    Bytes file(1078 + stride * h);
    file[0] = 'B';
    file[1] = 'M';
    put32(&file[2], std::uint32_t(file.size()));
    put32(&file[10], 1078);
    put32(&file[14], 40);
    put32(&file[18], std::uint32_t(width));
    put32(&file[22], std::uint32_t(height));
    file[26] = 1;
    file[28] = 8;
    put32(&file[34], std::uint32_t(stride * h));
    for (std::size_t i = 0; i < 1024; i += 8) {
        const std::uint64_t v = random.next();
        std::memcpy(&file[54 + i], &v, 8);
    }
    // Pixels row by row, bottom row first as stored, filler zero.
    for (std::size_t r = 0; r < h; ++r) {
        std::uint8_t* row = &file[1078 + r * stride];
        for (std::size_t x = 0; x < w; x += 8) {
            const std::uint64_t v = random.next();
            std::memcpy(row + x, &v, std::min<std::size_t>(8, w - x));
        }
    }
    if (!write_file(argv[4], file.data(), file.size()))
        return 1;

    auto colour = [&](std::size_t i) {
        const std::uint8_t* e = &file[54 + 4 * i];
        return unsigned((e[0] >> 3) << 10 | (e[1] >> 3) << 5 | (e[2] >> 3));
    };
    auto top_row = [&](std::size_t r) { return &file[1078 + (h - 1 - r) * stride]; };

    for (int i = 5; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--binary") == 0) {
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
            l.text.reserve(600 + h * ((stride + 15) / 16) * 44);
            for (const char* title : {"'", "' PALETTE DATA (256*2 BYTES)", "'"}) {
                l.begin_line();
                l.text += title;
            }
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
