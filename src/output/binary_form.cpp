#include "output/binary_form.h"

#include <algorithm>
#include <array>

#include "format/byte_order.h"
#include "format/format.h"

namespace tilvarex {

bool write_binary_palette_section(Sink& out, const Picture& picture) {
    std::array<std::uint8_t, kBinaryHeadSize> head;
    std::uint8_t* at = put_u16be(head.data() + kBinaryWidthOffset, static_cast<std::uint16_t>(picture.geometry.width));
    at = put_u16be(head.data() + kBinaryHeightOffset, static_cast<std::uint16_t>(picture.geometry.height));
    at = head.data() + kBinaryPaletteOffset;
    for (const ColourWord word : palette_words(picture))
        at = put_u16be(at, word);
    return out.write(head.data(), head.size());
}

bool write_binary_texture_section(Sink& out, RowReader& rows) {
    const std::size_t width = pixels_per_row(rows.geometry());
    if (width == 0)
        return true;
    // Each run of rows goes out in gather writes whose pieces are the rows' pixels where they lie,
    // so the filler is left out without copying anything; rows that follow each other in memory
    // are one piece.
    std::array<Piece, kMaxPieces> pieces;
    for (RowRun run; rows.next(run);) {
        if (run.step == std::ptrdiff_t(width)) {
            Piece all{run.top, run.count * width};
            if (!out.write(&all, 1))
                return false;
            continue;
        }
        for (std::size_t first = 0; first < run.count; first += pieces.size()) {
            const std::size_t count = std::min(pieces.size(), run.count - first);
            for (std::size_t i = 0; i < count; ++i)
                pieces[i] = {run.row(first + i), width};
            if (!out.write(pieces.data(), count))
                return false;
        }
    }
    return rows.status() == ReadStatus::ok;
}

} // namespace tilvarex
