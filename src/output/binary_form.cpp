#include "output/binary_form.h"

#include <algorithm>
#include <array>
#include "output/colour_word.h"
#include "output/sink.h"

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
    return Sink(out).write(head.data(), head.size());
}

bool write_binary_texture_section(std::FILE* out, const Picture& picture) {
    const std::size_t width = pixels_per_row(picture.geometry);
    if (width == 0)
        return true;
    // Each run of rows goes out in gather writes whose pieces are the rows' pixels where they lie,
    // so the filler is left out without copying anything; rows that follow each other in memory
    // are one piece.
    Sink sink(out);
    RowReader reader(picture);
    std::array<Piece, kMaxPieces> pieces;
    for (RowRun run; reader.next(run);) {
        if (run.step == std::ptrdiff_t(width)) {
            Piece all{run.top, run.count * width};
            if (!sink.write(&all, 1))
                return false;
            continue;
        }
        for (std::size_t first = 0; first < run.count; first += pieces.size()) {
            const std::size_t count = std::min(pieces.size(), run.count - first);
            for (std::size_t i = 0; i < count; ++i)
                pieces[i] = {run.row(first + i), width};
            if (!sink.write(pieces.data(), count))
                return false;
        }
    }
    return reader.status() == BitmapStatus::ok;
}

} // namespace tilvarex
