// A picture loaded in-process and its rows read through, for the reader tests of every kind.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "input/input.h"
#include "support/bitmap_fixture.h"
#include "support/png_writer.h"

namespace fixture {

struct Loaded {
    tilvarex::ReadStatus status = tilvarex::ReadStatus::read_error;
    tilvarex::Picture picture;
    tilvarex::ReadFacts facts;
    fixture::Rows rows;
};

// The picture and its rows, read whole, or with a window of `window` bytes (a PNG stored top
// row first with one byte a pixel is then decoded as its rows are read, and a fault that the rows
// find is the status).
inline Loaded load(const Bytes& file, std::size_t window = 0) {
    Loaded l;
    File in(fixture::stream_of(file));
    l.status = tilvarex::load_picture(in.get(), l.picture, &l.facts, {window});
    if (l.status != tilvarex::ReadStatus::ok)
        return l;
    tilvarex::RowReader reader(l.picture);
    const std::size_t width = tilvarex::pixels_per_row(l.picture.geometry);
    for (tilvarex::RowRun run; reader.next(run);)
        for (std::size_t r = 0; r < run.count; ++r)
            l.rows.emplace_back(run.row(r), run.row(r) + width);
    l.status = reader.status();
    return l;
}

inline Colour colour_of(const tilvarex::PaletteEntry& e) { return {e.red, e.green, e.blue}; }

// Checks that every pixel shows the expected colour, that the palette lists the colours in the
// order they first appear (for truecolour), and that the rest of the palette is black.
inline void expect_truecolour(const Loaded& l, const std::vector<std::vector<Colour>>& expected) {
    ASSERT_EQ(l.status, tilvarex::ReadStatus::ok);
    ASSERT_EQ(l.rows.size(), expected.size());
    std::size_t next = 0;
    for (std::size_t y = 0; y < expected.size(); ++y)
        for (std::size_t x = 0; x < expected[y].size(); ++x) {
            const std::uint8_t index = l.rows[y][x];
            EXPECT_EQ(colour_of(l.picture.palette[index]), expected[y][x]) << x << ", " << y;
            EXPECT_LE(index, next) << "first appearance order at " << x << ", " << y;
            next += index == next;
        }
    for (std::size_t i = next; i < 256; ++i)
        EXPECT_EQ(colour_of(l.picture.palette[i]), (Colour{0, 0, 0}));
}

} // namespace fixture
