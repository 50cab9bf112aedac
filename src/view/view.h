// tilvarex-view: turns what tilvarex wrote - a binary image file (.0) or a text listing (.BAS),
// both laid out as format/format.h says and read by format/form_reader.h - back into a picture,
// in the colours the target shows (widened_colour()).
//
// The routines here work on memory and on streams they are given; the program's main() reads the
// command line, prints and ends the process.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "format/form_reader.h"
#include "format/format.h"

namespace tilvarex::view {

// The largest file a bitmap's 32-bit size fields can describe.
inline constexpr std::uint64_t kLargestBmp = 0xFFFFFFFFu;

// How many bytes of rows the writers ask for at a time (at least one row).
inline constexpr std::size_t kWindowBytes = std::size_t(2) << 20;
inline std::size_t rows_per_window(std::size_t width) {
    return std::max<std::size_t>(1, kWindowBytes / std::max<std::size_t>(width, 1));
}

// A picture's rows as the writers take them: the head's dimensions (signed, as the forms read
// them; a negative one holds no pixels), the 256 colour words, and the rows, width bytes each.
class Rows {
public:
    Rows(int width, int height, const std::array<ColourWord, 256>& palette)
        : width_(width), height_(height), palette_(palette) {}
    virtual ~Rows() = default;

    int width() const { return width_; }
    int height() const { return height_; }
    const std::array<ColourWord, 256>& palette() const { return palette_; }
    // Rows first to first + count - 1, one after another, valid until the next call; nullptr when
    // they could not be read (failure() says why). A source that reads in order takes only rows at
    // or below those it gave last.
    virtual const std::uint8_t* get(std::size_t first, std::size_t count) = 0;
    virtual bool in_order() const = 0;
    virtual std::string failure() const { return {}; }

private:
    int width_, height_;
    std::array<ColourWord, 256> palette_;
};

// The rows of a picture in memory.
class PictureRows final : public Rows {
public:
    explicit PictureRows(const IndexedPicture& picture)
        : Rows(picture.width, picture.height, picture.palette), pixels_(picture.pixels()) {}
    const std::uint8_t* get(std::size_t first, std::size_t) override {
        return pixels_ + first * std::size_t(std::max(width(), 0));
    }
    bool in_order() const override { return false; }

private:
    const std::uint8_t* pixels_;
};

// The size of the bitmap write_bmp() writes for a picture of width x height at the scale.
std::uint64_t bmp_file_size(int width, int height, int scale);
inline std::uint64_t bmp_file_size(const IndexedPicture& picture, int scale) {
    return bmp_file_size(picture.width, picture.height, scale);
}

// An 8-bit bitmap with a 40-byte head that describes itself ("BM", 256 palette entries of the
// widened colours, rows bottom-up padded to 4 bytes), each pixel scale x scale. Its rows go
// straight from the source's window to the output's file, a window at a time from the bottom (a
// source read in order is asked for all its rows at once). False when a write or a read failed,
// or when the bitmap would pass kLargestBmp.
bool write_bmp(std::FILE* out, Rows& rows, int scale);

// A palette PNG (colour type 3) of the widened colours, each pixel scale x scale, written a row at a
// time through libpng, so that memory stays a window of rows at any size; tilvarex reads it back
// to the same binary image. The picture must hold pixels. False when a write or a read failed.
bool write_png(std::FILE* out, Rows& rows, int scale);

// The picture for a terminal of 24-bit colour, two pixel rows to a line of text: each character
// cell is U+2580 (upper half block) with the upper pixel as its foreground colour and the lower as
// its background (ESC[38;2;R;G;Bm, ESC[48;2;R;G;Bm), the colours widened as for the PNG. Each line
// ends with ESC[0m and a newline; an odd last row leaves its lower half the default background
// (ESC[49m). Every `step`-th pixel across and down is shown, each `scale` times across and down.
// Written a line at a time. False when a write or a read failed.
bool write_term(std::FILE* out, Rows& rows, int scale, int step);

// The same for a picture in memory.
inline bool write_bmp(std::FILE* out, const IndexedPicture& picture, int scale) {
    PictureRows rows(picture);
    return write_bmp(out, rows, scale);
}
inline bool write_png(std::FILE* out, const IndexedPicture& picture, int scale) {
    PictureRows rows(picture);
    return write_png(out, rows, scale);
}
inline bool write_term(std::FILE* out, const IndexedPicture& picture, int scale, int step) {
    PictureRows rows(picture);
    return write_term(out, rows, scale, step);
}

// The smallest step (every step-th pixel shown) at which `width` pixels, each `scale` columns
// wide, fit in `columns` columns: 1 when they fit whole.
int term_step(int width, int scale, int columns);

} // namespace tilvarex::view
