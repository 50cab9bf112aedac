// The converter's forms as the tests drive them: the way the driver does (one sink for the output,
// one row reader for the picture), into any stream; and a picture's rows read back through a
// reader.
#pragma once

#include <cstdint>
#include <cstdio>

#include "front/front.h"
#include "output/binary_form.h"
#include "output/text_form.h"
#include "picture/picture.h"
#include "support/bitmap_writer.h"

namespace fixture {

inline bool write_binary(std::FILE* out, tilvarex::Picture& picture) {
    tilvarex::Sink sink(out);
    tilvarex::RowReader rows(picture);
    return tilvarex::write_binary_palette_section(sink, picture) && tilvarex::write_binary_texture_section(sink, rows);
}

// The listing numbered from lineNo by step, which it advances as the listing does.
inline bool write_listing(std::FILE* out, tilvarex::Picture& picture, std::int16_t& lineNo, std::int16_t step = 10) {
    tilvarex::Sink sink(out);
    tilvarex::RowReader rows(picture);
    tilvarex::Numbering numbering{lineNo, step};
    const bool written = tilvarex::write_listing_palette_section(sink, tilvarex::palette_words(picture), numbering) &&
                         tilvarex::write_listing_texture_section(sink, rows, numbering);
    lineNo = numbering.lineNo;
    return written;
}

// The form the settings choose, through the driver's own write_output().
inline bool write_output(std::FILE* out, tilvarex::Picture& picture, tilvarex::RunSettings& settings) {
    tilvarex::Sink sink(out);
    tilvarex::RowReader rows(picture);
    return tilvarex::write_output(sink, picture, rows, settings);
}

// Every row of the picture, top first, its pixels without filler.
inline Rows rows_of(tilvarex::Picture& picture) {
    Rows rows;
    tilvarex::RowReader reader(picture);
    const std::size_t width = tilvarex::pixels_per_row(picture.geometry);
    for (tilvarex::RowRun run; reader.next(run);)
        for (std::size_t r = 0; r < run.count; ++r)
            rows.emplace_back(run.row(r), run.row(r) + width);
    return rows;
}

} // namespace fixture
