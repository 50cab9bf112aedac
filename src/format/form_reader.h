// The readers of the two forms, shared by both programs: tilvarex-view reads a whole file with
// them, and tilvarex looks at the head of an existing output with them before it replaces it.
// Both are total: any bytes give a picture or a Problem, never a read outside the bytes, and the
// memory they take is bounded by the bytes they are given.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/format.h"

namespace tilvarex {

// A picture as tilvarex wrote it. width and height are the words of the binary form's head, read
// as signed numbers (only tilvarex's fixed reading writes negative ones, which hold no pixels).
struct IndexedPicture {
    int width = 0, height = 0;
    std::array<ColourWord, 256> palette{};
    // The width x height indices, top row first, from `first` on: a binary image keeps the bytes
    // it was read from, so the pixels are never copied.
    std::string bytes;
    std::size_t first = 0;

    const std::uint8_t* pixels() const { return reinterpret_cast<const std::uint8_t*>(bytes.data()) + first; }
    std::size_t pixel_bytes() const { return bytes.size() - first; }
};

// What reading found: nothing (ok), or one English sentence saying what is wrong.
struct Problem {
    std::string what;
    explicit operator bool() const { return !what.empty(); }
};

// The pixels a picture of the head's width and height holds: none for a negative dimension.
std::size_t pixel_count(int width, int height);

// The length of a binary image whose head is the first four of these bytes (at least 4), by the
// length rule: 516 + width x height.
std::uint64_t binary_image_length(std::string_view head);

// The largest file either form can be: a binary image of 32767 x 32767, and a listing of that
// picture with every line numbered, its line ends CR LF and a byte-order mark before it.
inline constexpr std::uint64_t kLargestBinaryImage = kBinaryHeadSize + std::uint64_t(32767) * 32767;
inline constexpr std::uint64_t kLargestListing =
    3 + 1 + listing_numbered_lines(32767, 32768) * std::uint64_t(kMaxLineBytes + 1) + 2;

// Text as a listing may be: printable ASCII, tabs and line ends, after an optional UTF-8
// byte-order mark at the start of a file (atStart false: bytes from further on, where a mark is
// not text).
bool is_text(std::string_view bytes, bool atStart = true);

// A binary image's head, from its first kBinaryHeadSize bytes: the width and height, read as
// signed numbers, and the 256 colour words. The picture holds no pixels.
IndexedPicture read_binary_head(std::string_view head);

// The binary form: the head, then width x height bytes for the dimensions its head gives. The
// picture keeps the bytes.
Problem read_binary_image(std::string bytes, IndexedPicture& picture);

// The listing, read as a BASIC interpreter reads it: keywords in any case, blanks and tabs around
// items, line numbers or none, blank lines, "'" and REM comments anywhere, a leading byte-order
// mark, and LF, CR LF or CR line ends. The palette lines give 256 words, the texture title the
// dimensions, and the pixel lines must fill them. A malformed line is named by its line number in
// the file (1 for the first); the reading stops there.
Problem read_listing(std::string_view text, IndexedPicture& picture);

// The same reading of a listing that comes in pieces (a file read a window at a time): feed() the
// pieces in order, cut anywhere, then finish(). Each pixel is added to pixels() as its line is
// read, where the caller may take it away between pieces; a reader made with keepPixels false
// only counts them, to check a listing before it is read for its pixels. Memory stays one line,
// 256 colour words and the pixels not yet taken.
class ListingReader {
public:
    explicit ListingReader(bool keepPixels = true) : keep_(keepPixels) {}
    // False once a line is malformed (finish() then says which); later pieces are passed over.
    bool feed(std::string_view piece);
    // The last line, and what the whole listing lacks: nothing when it reads.
    Problem finish();

    // The texture title's dimensions (0 x 0 until one is read) and the 256 words of a listing that
    // read.
    int width() const { return width_; }
    int height() const { return height_; }
    const std::array<ColourWord, 256>& palette() const { return palette_; }
    std::string& pixels() { return pixels_; }

private:
    bool line(std::string_view text, std::size_t rest);
    bool word_item(std::string_view item);
    bool pixel_item(std::string_view item);
    bool lines(std::string_view bytes);
    bool fail(std::string what);

    enum class Section { start, palette, texture } section_ = Section::start;
    bool keep_;
    bool started_ = false;     // the byte-order mark, if any, is behind
    bool afterCr_ = false;     // the last line ended at CR: an LF next is part of that end
    bool titled_ = false;
    int width_ = 0, height_ = 0;
    std::size_t number_ = 0;   // lines read
    std::size_t words_ = 0;    // colour words read; the first 256 kept
    std::size_t needed_ = 0;   // the pixels the texture title asks for
    std::size_t got_ = 0;      // pixel values read
    std::array<ColourWord, 256> palette_{};
    std::string opening_;      // the first bytes, until a byte-order mark can be told
    std::string carry_;        // a line begun in one piece and not yet ended
    std::string pixels_;
    Problem problem_;
};

// Whether a file is one tilvarex writes, from its first bytes (the first kOwnHeadBytes at most)
// and its size: an empty file, a binary image by the length rule, or a listing that starts with
// the empty line and the three opening comment lines, numbered or not, with LF line ends.
inline constexpr std::size_t kOwnHeadBytes = 256;
bool written_by_tilvarex(std::string_view head, std::uint64_t size);

// Which form a file is, found by reading it: a file that is text and reads as a whole listing is a
// listing; otherwise one whose length is 516 + width x height is a binary image; otherwise it is
// neither, and `problem` says what each reading found.
enum class FormKind { listing, binary_image, neither };
FormKind read_form(std::string bytes, IndexedPicture& picture, Problem& problem);

} // namespace tilvarex
