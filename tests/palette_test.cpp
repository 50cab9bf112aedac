// The palette stage in-process: which colours merge in the colour words, and where the row reader
// finds them first used.

#include <gtest/gtest.h>

#include "input/input.h"
#include "palette/palette.h"
#include "support/bitmap_fixture.h"

namespace {

using fixture::Bytes;
using fixture::File;
using tilvarex::ReadStatus;

// Colours that merge: k used colours of one word give k - 1 pairs, each later one (by its first
// pixel) with the first; unused entries and repeats of one colour give none.
TEST(ColourMerges, PairsByFirstUse) {
    tilvarex::Palette palette{};
    palette[0] = {8, 8, 8};    // word of (1, 1, 1)
    palette[1] = {9, 9, 9};    // the same word, another colour
    palette[2] = {15, 15, 15}; // again
    palette[3] = {8, 8, 8};    // the colour of entry 0: no pair
    palette[4] = {10, 10, 10}; // the same word but never used
    palette[5] = {200, 0, 0};  // a word of its own
    const auto candidates = tilvarex::merge_candidates(palette);
    EXPECT_TRUE(candidates[0] && candidates[1] && candidates[2] && candidates[3] && candidates[4]);
    EXPECT_FALSE(candidates[5]);
    EXPECT_FALSE(candidates[6]);  // the black rest: one colour, one word
    tilvarex::FirstUses firstUse;
    firstUse.fill(tilvarex::kNotUsed);
    firstUse[2] = 5;  // the first of the word to appear
    firstUse[0] = 9;
    firstUse[1] = 12;
    firstUse[3] = 20;
    firstUse[5] = 1;
    const std::vector<tilvarex::ColourMerge> merges = tilvarex::colour_merges(palette, firstUse);
    ASSERT_EQ(merges.size(), 2u);
    EXPECT_EQ(merges[0].first, 2);
    EXPECT_EQ(merges[0].later, 0);
    EXPECT_EQ(merges[1].first, 2);
    EXPECT_EQ(merges[1].later, 1);

    // The reader finds the first uses of the marked entries, in a picture read a window at a time.
    fixture::Rows rows(4, Bytes(5, 5));
    rows[1][3] = 2;
    rows[3][0] = 1;
    fixture::Palette file_palette{};
    for (std::size_t i = 0; i < 6; ++i)
        file_palette[i] = {palette[i].blue, palette[i].green, palette[i].red, 0};
    const Bytes file = fixture::make_bitmap(5, 4, rows, file_palette);
    File in(fixture::stream_of(file));
    tilvarex::Picture picture;
    ASSERT_EQ(tilvarex::load_picture(in.get(), picture, nullptr, {8}), ReadStatus::ok);
    tilvarex::RowReader reader(picture);
    reader.watch(tilvarex::merge_candidates(picture.palette));
    for (tilvarex::RowRun run; reader.next(run);) {
    }
    EXPECT_EQ(reader.first_uses()[2], 1u * 5 + 3);
    EXPECT_EQ(reader.first_uses()[1], 3u * 5 + 0);
    EXPECT_EQ(reader.first_uses()[0], tilvarex::kNotUsed);
    EXPECT_EQ(tilvarex::colour_merges(picture.palette, reader.first_uses()).size(), 1u);
}

} // namespace
