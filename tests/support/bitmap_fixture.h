// What the tests share beside the bitmap writer: temporary streams, and a reader of the binary
// image form to check results by round trip rather than against stored blobs.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "support/bitmap_writer.h"

namespace fixture {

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

} // namespace fixture
