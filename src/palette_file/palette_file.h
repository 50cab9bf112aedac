// Palette files: a palette the user gives, read from any of the files such palettes live in. The
// kind is told by the content, in this order: an indexed PNG (its PLTE), an indexed bitmap (its
// colour table, the entries its head gives), a binary image (by the length rule) and a listing
// (their 256 words), JASC-PAL, GIMP, RIFF PAL, Adobe ACT, and lines of hex colours. Each family
// has its file: pictures.cpp (pictures and the program's own forms), text.cpp (JASC-PAL, GIMP,
// hex lines), binary.cpp (RIFF, ACT). An 8-bit entry becomes its colour word as a picture's does;
// words of the program's own forms are taken as they are.
#pragma once

#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "picture/picture.h"

namespace tilvarex {

// A palette file's entries, or why it is not one tilvarex reads (one English sentence, naming
// the line where a line is wrong).
struct PaletteRead {
    GivenPalette palette;
    std::string problem;
};

// The largest palette file read: a binary image of the largest picture (a listing of a large one
// is larger still, and read whole as well).
inline constexpr std::uint64_t kLargestPaletteFile = std::uint64_t(1) << 32;

// Reads a palette from `bytes`, the whole file; `file` holds the same bytes, for the picture
// readers (which read a stream), and is read from its start.
PaletteRead read_palette(const std::string& bytes, std::FILE* file);

// The families, each an answer when the bytes are of its kind, or nothing when they are not.
std::optional<PaletteRead> read_picture_palette(const std::string& bytes, std::FILE* file);
std::optional<PaletteRead> read_form_palette(const std::string& bytes);
std::optional<PaletteRead> read_jasc_palette(std::string_view text);
std::optional<PaletteRead> read_gimp_palette(std::string_view text);
std::optional<PaletteRead> read_riff_palette(std::string_view bytes);
std::optional<PaletteRead> read_act_palette(std::string_view bytes);
std::optional<PaletteRead> read_hex_palette(std::string_view text);

// A colour as a hex line gives it: "RRGGBB", "#RRGGBB" or "AARRGGBB" (the alpha not used), hex
// digits in either case, as red, green and blue; false for anything else.
bool read_hex_colour(std::string_view text, std::array<std::uint8_t, 3>& rgb);

// For the readers: puts an 8-bit colour in as the next entry; false past 256 (the count still
// rises, for the message).
bool add_entry(GivenPalette& palette, std::size_t& count, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// The answer for `count` entries read: the palette, or too many.
PaletteRead finish_entries(GivenPalette palette, std::size_t count);

} // namespace tilvarex
