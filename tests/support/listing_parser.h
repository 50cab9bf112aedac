// A reader of the text listing, independent of the program's writer, for round-trip checks.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/bitmap_fixture.h"

namespace fixture {

struct Listing {
    std::vector<std::optional<int>> numbers;  // each line's number, after the empty first line
    std::vector<std::string> comments;        // text after "'" on each comment line
    std::vector<std::uint16_t> palette;       // the colour words, in order
    std::vector<Bytes> pixel_lines;           // the values of each pixel DATA line
    std::size_t palette_lines = 0;
};

// Fails the current test on anything that is not exactly the listing's layout: a first line that
// is not empty, a missing final newline, a CR, a number not in "%5d " form, lower-case or odd hex.
Listing parse_listing(const std::string& text);

// Groups pixel lines into rows of `width` pixels, given how many lines each row takes.
Rows rows_of(const Listing& listing, std::size_t lines_per_row);

} // namespace fixture
