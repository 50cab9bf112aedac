// Bitmaps built in code for the tests, and a reader of the binary image form to check results by
// round trip rather than against stored blobs.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace fixture {

using Bytes = std::vector<std::uint8_t>;
using Rows = std::vector<Bytes>;  // top row first, each row exactly width pixels

// 256 entries of blue, green, red, reserved.
using Palette = std::array<std::array<std::uint8_t, 4>, 256>;

// Every entry has different blue, green and red, so that swapped channels or entries show.
Palette distinct_palette();

// A well-formed bitmap of the accepted layout: rows stored bottom-up, each padded to a multiple of
// four with 0xEE filler bytes (which must never appear in an output), file-size field exact.
Bytes make_bitmap(int width, int height, const Rows& rows_top_down, const Palette& palette = distinct_palette());

// width x height indices from a fixed seed.
Rows random_rows(int width, int height, unsigned seed);

// An F-shaped picture, with no symmetry, so flipped rows or columns are caught.
Rows letter_f(int width, int height);

void put_u16le(Bytes& bytes, std::size_t at, std::uint16_t value);
void put_u32le(Bytes& bytes, std::size_t at, std::uint32_t value);

// The 15-bit colour word the program must write for a palette entry.
std::uint16_t expected_word(const std::array<std::uint8_t, 4>& entry);

struct CloseFile {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, CloseFile>;

// A temporary stream holding the bytes, positioned at the start; closed by the caller.
std::FILE* stream_of(const Bytes& bytes);
// Everything written to a stream so far.
Bytes contents_of(std::FILE* stream);

// The binary image form, read back.
struct BinaryImage {
    std::uint16_t width = 0, height = 0;
    std::array<std::uint16_t, 256> palette{};
    Bytes pixels;
};
// Fails the current test (and returns what it could read) when the bytes are not one whole image.
BinaryImage read_binary_image(const Bytes& bytes);

Bytes flatten(const Rows& rows);

// The binary image form the program must write for a picture made by make_bitmap.
Bytes binary_image(int width, int height, const Rows& rows_top_down, const Palette& palette = distinct_palette());

} // namespace fixture
