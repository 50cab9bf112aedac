// Writes the fuzzer's seed corpus into a directory: well-formed pictures of assorted sizes, the
// widest row, a block with surplus bytes, and heads made hostile one field at a time.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

Bytes bitmap(int width, int height) {
    const std::size_t stride = (std::size_t(width) + 3) & ~std::size_t(3);
    Bytes b(1078 + stride * std::size_t(height));
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, std::uint32_t(b.size()));
    put32(b, 10, 1078);
    put32(b, 14, 40);
    put32(b, 18, std::uint32_t(width));
    put32(b, 22, std::uint32_t(height));
    b[26] = 1;
    b[28] = 8;
    for (std::size_t i = 54; i < 1078; ++i)
        b[i] = std::uint8_t(i * 7);
    for (std::size_t i = 1078; i < b.size(); ++i)
        b[i] = std::uint8_t(i * 13 + i / 7);
    return b;
}

Bytes with(Bytes b, std::size_t at, std::uint32_t v) {
    put32(b, at, v);
    return b;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_corpus DIRECTORY\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    Bytes surplus = bitmap(3, 2);
    surplus.push_back(0x77);
    surplus.push_back(0x88);
    put32(surplus, 2, std::uint32_t(surplus.size()));
    const Bytes small = bitmap(5, 3);
    const std::vector<std::pair<std::string, Bytes>> seeds = {
        {"1x1", bitmap(1, 1)},
        {"3x2", bitmap(3, 2)},
        {"16x4", bitmap(16, 4)},
        {"17x5", bitmap(17, 5)},
        {"64x9", bitmap(64, 9)},
        {"0x3", bitmap(0, 3)},
        {"32767x1", bitmap(32767, 1)},
        {"surplus", surplus},
        {"top-down", with(small, 22, 0xFFFFFFFD)},
        {"width-minus-1", with(small, 18, 0xFFFFFFFF)},
        {"width-minus-4", with(small, 18, 0xFFFFFFFC)},
        {"bits-24", with(small, 26, 0x00180001)},
        {"size-0", with(small, 2, 0)},
        {"size-1077", with(small, 2, 1077)},
        {"size-max", with(small, 2, 0x7FFFFFFF)},
        {"size-negative", with(small, 2, 0x80000000)},
        {"short-rows", with(small, 2, std::uint32_t(small.size() - 1))},
        {"truncated", Bytes(small.begin(), small.end() - 1)},
        {"head-only", Bytes(small.begin(), small.begin() + 1078)},
        {"29-bytes", Bytes(small.begin(), small.begin() + 29)},
    };
    for (const auto& [name, bytes] : seeds)
        std::ofstream(dir / (name + ".bmp"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return 0;
}
