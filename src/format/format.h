// The facts of the two forms tilvarex writes, in one place: the converter writes by them and
// tilvarex-view reads by them.
//
// The binary image form (.0), every 16-bit value high byte first:
//
//   offset 0    2 bytes    width, the low 16 bits of the picture's width
//   offset 2    2 bytes    height, likewise
//   offset 4    512 bytes  the 256 colour words of palette entries 0 to 255
//   offset 516  w x h      one palette index per pixel, top row first, no row filler
//
// No signature, version or trailer.
//
// The text listing form (.BAS): BASIC-style source, upper-case hexadecimal, every line break a
// single LF. Each line is started by a newline rather than ended by one, so the listing opens with
// an empty line and closes with one newline:
//
//     (empty)
//     [  100 ]'
//     [  110 ]' PALETTE DATA (256*2 BYTES)
//     [  120 ]'
//     [  130 ]DATA 0000001F03E07C00...      32 lines of 8 four-digit colour words
//     ...'
//     ' TEXTURE DATA (width*height BYTES)   width and height as signed numbers
//     '
//     DATA 0A0B0C...                        per picture row, one line per 16 columns of the
//                                           stride, holding the pixels among those columns
//
// The bracketed line numbers ("%5d ") are written while the line counter is above 0; each
// numbered line adds the step (10 unless asked otherwise) to it in signed 16-bit arithmetic, so
// numbering that passes 32767 wraps below zero and stops for the rest of the listing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tilvarex {

// --- The binary image form ---

inline constexpr std::size_t kBinaryWidthOffset = 0;
inline constexpr std::size_t kBinaryHeightOffset = 2;
inline constexpr std::size_t kBinaryPaletteOffset = 4;
inline constexpr std::size_t kBinaryHeadSize = 516;   // where the pixels start

// --- The colour word ---

// A colour reduced to 15 bits: bits 14-10 blue, 9-5 green, 4-0 red, each the top five bits of the
// channel; bit 15 is always 0.
using ColourWord = std::uint16_t;

constexpr ColourWord colour_word(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    return static_cast<ColourWord>((blue >> 3) << 10 | (green >> 3) << 5 | red >> 3);
}

// The 8-bit red, green and blue the target shows for a colour word: each 5-bit channel widened by
// repeating its top bits (v << 3 | v >> 2), so 0 stays 0 and 31 becomes 255.
constexpr std::array<std::uint8_t, 3> widened_colour(ColourWord word) {
    auto widen = [](unsigned v) { return static_cast<std::uint8_t>(v << 3 | v >> 2); };
    return {widen(word & 31), widen(word >> 5 & 31), widen(word >> 10 & 31)};
}

// --- The text listing form ---

inline constexpr std::string_view kCommentLine = "'";
inline constexpr std::string_view kPaletteTitle = "' PALETTE DATA (256*2 BYTES)";
// The texture title is kTextureTitleOpen, width, "*", height, kTextureTitleClose.
inline constexpr std::string_view kTextureTitleOpen = "' TEXTURE DATA (";
inline constexpr std::string_view kTextureTitleClose = " BYTES)";
inline constexpr std::string_view kDataKeyword = "DATA ";

// The line counter and its step: lines are numbered while lineNo is above 0, and each numbered
// line adds step to it.
struct Numbering {
    std::int16_t lineNo = 0;
    std::int16_t step = 10;
};

inline constexpr std::size_t kWordsPerLine = 8;       // colour words on a palette line
inline constexpr std::size_t kPaletteLines = 256 / kWordsPerLine;
inline constexpr std::size_t kPixelsPerLine = 16;     // columns of the stride a pixel line covers
inline constexpr std::size_t kTitleLines = 3;         // a title and the comment lines around it
// The longest line: newline, "%5d ", "DATA ", 16 two-digit values.
inline constexpr std::size_t kMaxLineBytes = 1 + 6 + kDataKeyword.size() + 2 * kPixelsPerLine;

// Lines a picture row takes: one per 16 columns of its stride, filler included.
constexpr std::size_t listing_lines_per_row(std::size_t stride) {
    return (stride + kPixelsPerLine - 1) / kPixelsPerLine;
}

// The lines of a listing that carry a number: all but the empty first.
constexpr std::size_t listing_numbered_lines(std::size_t rows, std::size_t stride) {
    return kTitleLines + kPaletteLines + kTitleLines + rows * listing_lines_per_row(stride);
}

} // namespace tilvarex
