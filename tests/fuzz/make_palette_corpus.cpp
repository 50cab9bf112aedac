// Writes the palette fuzzer's seeds: one palette in every kind of palette file.

#include <filesystem>
#include <fstream>

#include "palette_seeds.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::filesystem::create_directories(argv[1]);
    for (const auto& [name, bytes] : palette_seeds::all())
        std::ofstream(std::filesystem::path(argv[1]) / name, std::ios::binary) << bytes;
    return 0;
}
