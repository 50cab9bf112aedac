#include "output/binary_form.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>

#include "output/colour_word.h"

namespace tilvarex {
namespace {

std::uint8_t* put_u16be(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value);
    return at + 2;
}

} // namespace

bool write_binary_palette_section(std::FILE* out, const Picture& picture) {
    std::array<std::uint8_t, kBinaryHeadSize> head;
    std::uint8_t* at = put_u16be(head.data(), static_cast<std::uint16_t>(picture.geometry.width));
    at = put_u16be(at, static_cast<std::uint16_t>(picture.geometry.height));
    for (const PaletteEntry& entry : picture.palette)
        at = put_u16be(at, colour_word(entry));
    return std::fwrite(head.data(), 1, head.size(), out) == head.size();
}

bool write_binary_texture_section(std::FILE* out, const Picture& picture) {
    const std::size_t rows = row_count(picture.geometry), width = pixels_per_row(picture.geometry);
    if (width == 0 || rows == 0)
        return true;
    // Rows are gathered into large pieces before they are written: a write call per row costs far
    // more than copying the row when rows are a few kilobytes, as most are.
    constexpr std::size_t kPieceBytes = std::size_t(1) << 20;
    const std::size_t rows_per_piece = std::max<std::size_t>(1, kPieceBytes / width);
    const std::unique_ptr<std::uint8_t[]> piece(new (std::nothrow) std::uint8_t[std::min(rows, rows_per_piece) * width]);
    if (!piece) {
        for (std::size_t r = 0; r < rows; ++r)
            if (std::fwrite(picture.row(r), 1, width, out) != width)
                return false;
        return true;
    }
    for (std::size_t first = 0; first < rows; first += rows_per_piece) {
        const std::size_t count = std::min(rows_per_piece, rows - first);
        for (std::size_t i = 0; i < count; ++i)
            std::memcpy(piece.get() + i * width, picture.row(first + i), width);
        if (std::fwrite(piece.get(), 1, count * width, out) != count * width)
            return false;
    }
    return true;
}

} // namespace tilvarex
