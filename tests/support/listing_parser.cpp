/*
 * Reads a text listing back without using the program's writer. It skips the required empty first
 * line, then takes each line in turn: it strips an optional "%5d " number and files the rest as a
 * comment, a palette DATA line or a pixel DATA line. Any departure from the layout is reported as
 * a non-fatal test failure, and parsing carries on. hex_bytes decodes the DATA payloads, and
 * rows_of regroups the pixel lines into picture rows.
 */
#include "support/listing_parser.h"

#include <gtest/gtest.h>

namespace fixture {
namespace {

// Only upper-case hex counts, so a listing written in lower case fails the test.
bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

Bytes hex_bytes(const std::string& text) {
    Bytes bytes;
    if (text.size() % 2 != 0)
        ADD_FAILURE() << "odd number of hex digits: " << text;
    // With an odd count the failure is reported and the last digit is dropped: "0A0B0" gives
    // {0x0A, 0x0B}.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        if (!hex_digit(text[i]) || !hex_digit(text[i + 1]))
            ADD_FAILURE() << "not upper-case hex: " << text;
        bytes.push_back(std::uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

} // namespace

Listing parse_listing(const std::string& text) {
    Listing listing;
    if (text.empty() || text.front() != '\n' || text.back() != '\n') {
        ADD_FAILURE() << "a listing starts with an empty line and ends with a newline";
        return listing;
    }
    if (text.find('\r') != std::string::npos)
        ADD_FAILURE() << "carriage return in the listing";
    // Starting past the empty first line means numbers gets one entry for each line after it.
    std::size_t at = 1;
    bool in_texture = false;
    while (at < text.size()) {
        // The check above guarantees a final newline, so end is never npos here, and the loop
        // stops once at reaches the size.
        const std::size_t end = text.find('\n', at);
        std::string line = text.substr(at, end - at);
        at = end + 1;
        // "%5d ": five columns, right-aligned, then a space; a positive number only.
        if (line.size() >= 6 && line[4] >= '0' && line[4] <= '9' && line[5] == ' ') {
            // For "  100 DATA ..." the field is "  100", its digits start at index 2, and
            // std::stoi, which skips leading spaces, gives 100.
            const std::string field = line.substr(0, 5);
            const std::size_t digits = field.find_first_not_of(' ');
            if (digits == std::string::npos || field.find_first_not_of("0123456789", digits) != std::string::npos)
                ADD_FAILURE() << "bad line number field: " << line;
            listing.numbers.push_back(std::stoi(field));
            line.erase(0, 6);
        } else {
            listing.numbers.push_back(std::nullopt);
        }
        if (line.starts_with("'")) {
            listing.comments.push_back(line.substr(1));
            // The first three comment lines head the palette, so DATA lines count as pixels from
            // the fourth comment on.
            in_texture = listing.comments.size() > 3;
        } else if (line.starts_with("DATA ")) {
            const Bytes values = hex_bytes(line.substr(5));
            if (in_texture) {
                listing.pixel_lines.push_back(values);
            } else {
                ++listing.palette_lines;
                // Byte pairs form big-endian words: 7E 01 gives 0x7E01. An unpaired last byte is
                // dropped.
                for (std::size_t i = 0; i + 1 < values.size(); i += 2)
                    listing.palette.push_back(std::uint16_t(values[i] << 8 | values[i + 1]));
            }
        } else {
            ADD_FAILURE() << "line is neither a comment nor DATA: '" << line << "'";
        }
    }
    return listing;
}

Rows rows_of(const Listing& listing, std::size_t lines_per_row) {
    Rows rows;
    // Every lines_per_row pixel lines start a new row, and a final short group still makes a row.
    // lines_per_row must be at least 1.
    for (std::size_t i = 0; i < listing.pixel_lines.size(); ++i) {
        if (i % lines_per_row == 0)
            rows.emplace_back();
        rows.back().insert(rows.back().end(), listing.pixel_lines[i].begin(), listing.pixel_lines[i].end());
    }
    return rows;
}

} // namespace fixture
