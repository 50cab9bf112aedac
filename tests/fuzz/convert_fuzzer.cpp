// Fuzz target: the fuzz input is the bitmap file; the conversion runs in-process into memory, in
// both forms, and every result is checked against what the head says it must be. A broken rule
// aborts, which the fuzzer reports as a finding.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bitmap/bitmap.h"
#include "output/binary_form.h"
#include "output/text_form.h"

namespace {

void require(bool rule, const char* what) {
    if (!rule) {
        std::fprintf(stderr, "rule broken: %s\n", what);
        std::abort();
    }
}

// The status the checks must give, worked out from the bytes on their own.
tilvarex::BitmapStatus expected_status(const std::uint8_t* data, std::size_t size) {
    using tilvarex::BitmapStatus;
    std::uint8_t head[1078] = {};
    std::memcpy(head, data, size < sizeof head ? size : sizeof head);
    auto u16 = [&](std::size_t at) { return unsigned(head[at] | head[at + 1] << 8); };
    if (u16(28) != 8)
        return BitmapStatus::not_256_colour;
    const std::int64_t block = std::int64_t(std::int32_t(u16(2) | std::uint32_t(u16(4)) << 16)) - 1078;
    if (block < 0)
        return BitmapStatus::negative_block_size;
    const int width = std::int16_t(u16(18)), height = std::int16_t(u16(22));
    const unsigned stride = unsigned(width + 3) & 0xFFFC;
    if (height > 0 && width <= -4)
        return BitmapStatus::width_out_of_range;
    if (height > 0 && std::int64_t(height) * stride > block)
        return BitmapStatus::data_too_short;
    if (size < 1078 || std::int64_t(size - 1078) < block)
        return BitmapStatus::truncated;
    return BitmapStatus::ok;
}

struct Memory {
    char* data = nullptr;
    std::size_t size = 0;
    ~Memory() { std::free(data); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // fmemopen does not take an empty buffer; an empty file reads like /dev/null.
    std::FILE* in = size ? fmemopen(const_cast<std::uint8_t*>(data), size, "rb") : std::fopen("/dev/null", "rb");
    require(in != nullptr, "input stream opens");
    tilvarex::Bitmap bitmap;
    const tilvarex::BitmapStatus status = tilvarex::load_bitmap(in, bitmap);
    std::fclose(in);
    require(status == expected_status(data, size), "the checks give the status the head calls for");
    if (status != tilvarex::BitmapStatus::ok)
        return 0;  // a refusal never reaches an output

    const tilvarex::ImageGeometry& g = bitmap.geometry;
    const std::size_t rows = g.height > 0 ? std::size_t(g.height) : 0;
    const std::size_t columns = g.width > 0 ? std::size_t(g.width) : 0;

    Memory binary;
    std::FILE* out = open_memstream(&binary.data, &binary.size);
    require(tilvarex::write_binary_palette_section(out, bitmap.header, g), "binary palette written");
    require(tilvarex::write_binary_texture_section(out, bitmap.block, g), "binary texture written");
    std::fclose(out);
    require(binary.size == 516 + rows * columns, "binary form is 516 + width x height bytes");
    require(std::uint8_t(binary.data[0]) == std::uint8_t(std::uint16_t(g.width) >> 8) &&
                std::uint8_t(binary.data[3]) == std::uint8_t(g.height),
            "binary head holds the dimensions");
    if (rows > 0 && columns > 0)
        require(std::memcmp(binary.data + 516, bitmap.block.data.get() + bitmap.block.size - g.stride, columns) == 0,
                "the first row written is the last row stored");

    // The line counter comes from the reserved bytes, which the conversion never reads.
    std::int16_t lineNo = std::int16_t(size > 7 ? data[6] | data[7] << 8 : 0);
    Memory listing;
    out = open_memstream(&listing.data, &listing.size);
    require(tilvarex::write_listing_palette_section(out, bitmap.header, lineNo), "listing palette written");
    require(tilvarex::write_listing_texture_section(out, bitmap.block, g, lineNo), "listing texture written");
    std::fclose(out);
    std::size_t newlines = 0;
    for (std::size_t i = 0; i < listing.size; ++i)
        newlines += listing.data[i] == '\n';
    const std::size_t lines_per_row = (std::size_t(g.stride) + 15) / 16;
    require(listing.size > 0 && listing.data[0] == '\n', "listing opens with an empty line");
    require(newlines == 3 + 32 + 3 + rows * lines_per_row + 1, "listing has the lines its layout gives");
    return 0;
}
