#include "output/binary_form.h"

#include <array>

#include "output/colour_word.h"

namespace tilvarex {
namespace {

std::uint8_t* put_u16be(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
    return at + 2;
}

} // namespace

bool write_binary_palette_section(std::FILE* out, const BitmapHeader& header, const ImageGeometry& geometry) {
    std::array<std::uint8_t, kBinaryHeadSize> head;
    std::uint8_t* at = put_u16be(head.data(), static_cast<std::uint16_t>(geometry.width));
    at = put_u16be(at, static_cast<std::uint16_t>(geometry.height));
    for (unsigned i = 0; i < 256; ++i)
        at = put_u16be(at, colour_word(header, i));
    return std::fwrite(head.data(), 1, head.size(), out) == head.size();
}

bool write_binary_texture_section(std::FILE* out, const PixelBlock& block, const ImageGeometry& geometry) {
    const std::size_t rows = row_count(geometry), width = pixels_per_row(geometry);
    if (width == 0)
        return true;
    for (std::size_t r = 0; r < rows; ++r) {
        if (std::fwrite(picture_row(block, geometry, r), 1, width, out) != width)
            return false;
    }
    return true;
}

} // namespace tilvarex
