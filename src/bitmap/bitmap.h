// Bitmap input: reads an indexed Windows bitmap and hands out the decoded picture - its geometry,
// its 256 palette entries and its rows of 8-bit palette indices from the top down. What the file's
// head looked like, and whether its pixels were packed or run-length encoded, ends here: the output
// forms see only a Picture.
//
// Two readings of the head (head.h):
//  - a head that describes itself ("BM" and a known information header size) is read as it says:
//    1, 4 or 8 bits per pixel, uncompressed or run-length encoded, its own palette and pixel offset;
//  - any other head is read in the one fixed layout: 14 + 40 bytes, 256 palette entries, 8-bit rows
//    found from the end of a pixel block whose size the file-size field gives (only the rows are
//    kept).
//
// Uncompressed 8-bit rows of a file whose size the system gives may be left in the file and read
// a window at a time as they are written (RowReader), so that memory does not grow with the
// picture; everything else is read or decoded whole.
//
// Nothing here prints or ends the process. load_bitmap() makes every check before it returns ok,
// and after it the rows of the picture cannot reach outside the memory they point into.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tilvarex {

// width and height as the output forms write them. Under the fixed reading they are the low halves
// of the 32-bit fields read as signed 16-bit values, so either may be negative (no pixels then);
// stride is the stored row length, width rounded up to a multiple of four within 16 bits: 0 for
// widths -1 to -3, 32768 for 32765 to 32767. A self-describing head gives 0 to 32767 for both.
// The listing gives each picture row one line per 16 columns of the stride.
struct ImageGeometry {
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::uint16_t stride = 0;
};

inline ImageGeometry geometry_of(std::int16_t width, std::int16_t height) {
    return {width, height, static_cast<std::uint16_t>((width + 3) & 0xFFFC)};
}

// Rows and pixels a picture holds: none for a height of 0 or less, none for a negative width.
inline std::size_t row_count(const ImageGeometry& g) { return g.height > 0 ? std::size_t(g.height) : 0; }
inline std::size_t pixels_per_row(const ImageGeometry& g) { return g.width > 0 ? std::size_t(g.width) : 0; }

struct PaletteEntry {
    std::uint8_t blue = 0, green = 0, red = 0;
};
using Palette = std::array<PaletteEntry, 256>;

struct FreeBytes {
    void operator()(std::uint8_t* p) const noexcept { std::free(p); }
};

// The bytes a picture's rows point into: the rows as the file stores them, filler and all, or the
// rows as they were decoded.
struct PixelBlock {
    std::unique_ptr<std::uint8_t[], FreeBytes> data;
    std::size_t size = 0;
};

// What load_bitmap found. Checks are made in a fixed order, and the first that fails is answered.
enum class BitmapStatus {
    ok,
    read_error,          // the input could not be read (not an end of file)
    not_256_colour,      // a depth the program does not read (the fixed reading: anything but 8)
    // The fixed reading only:
    negative_block_size, // the file-size field is below 1078
    width_out_of_range,  // rows to walk, but the width is -4 or less so the stride wrapped
    data_too_short,      // height x stride is more than the block holds
    // A self-describing head only:
    compression_not_supported, // not none, RLE8 with 8 bits or RLE4 with 4; or compressed top-down
    size_out_of_range,   // width not 0 to 32767, or height not -32767 to 32767
    data_corrupt,        // a run-length stream that runs past a row or past the last row
    // Both:
    truncated,           // the file ends before its head, palette or pixels do
    out_of_memory,       // the pixels could not be allocated
};

// Rows left in the input file: where the stored rows start, how long each is, and in which order
// they lie. They are read a window of rowsPerWindow rows at a time into the picture's block.
struct FileRows {
    std::FILE* in = nullptr;        // must stay open while the picture is written
    std::fpos_t start{};            // the first stored row: the bottom row unless topDown
    std::size_t stride = 0;
    std::size_t rowsPerWindow = 0;
    bool topDown = false;
    // Set by a RowReader whose read failed: the run can then tell a fault of its input from a
    // fault of its output.
    mutable BitmapStatus failure = BitmapStatus::ok;
};

// A decoded picture. Row r (0 at the top) starts at top + r * step; its first pixels_per_row()
// bytes are palette indices from left to right. step is negative where the file stores its rows
// bottom-up and the rows are used where they lie, without a copy.
//
// When file.in is set, the rows are still in the file and block is the window they are read into:
// row() and top are not usable, and the rows are had through RowReader.
struct Picture {
    ImageGeometry geometry;
    Palette palette;      // entries the file does not give are black
    PixelBlock block;
    const std::uint8_t* top = nullptr;
    std::ptrdiff_t step = 0;
    FileRows file;

    bool rows_in_memory() const { return file.in == nullptr; }
    const std::uint8_t* row(std::size_t r) const { return top + std::ptrdiff_t(r) * step; }
};


// How load_bitmap reads rows that could stay in the file. With windowBytes 0 every row is read
// now; otherwise, where the input is a file whose size the system gives, uncompressed 8-bit rows
// are left there and read in windows of about windowBytes (at least one row) as they are written.
// Either way every check that can refuse the file is made before load_bitmap returns.
struct LoadOptions {
    std::size_t windowBytes = 0;
};
inline constexpr std::size_t kRowWindowBytes = std::size_t(1) << 20;

// What the head said, for a refusal whose message names no reason.
struct BitmapFacts {
    bool fixedLayout = false;        // the head does not describe itself
    std::size_t headBytes = 0;       // how much of the 1078-byte head the file holds
    unsigned depth = 0;              // bits per pixel
    std::int64_t fileSizeField = 0;  // signed, as the fixed reading takes it
    std::uint64_t bytesWanted = 0;   // the memory the head's pixels call for
};

// Reads the head, checks it and reads or decodes every pixel: the whole input side of a
// conversion. On any status but ok, picture holds nothing that may be written out.
BitmapStatus load_bitmap(std::FILE* in, Picture& picture, BitmapFacts* facts = nullptr, LoadOptions options = {});

// Consecutive rows of a picture, top first: row i of the run starts at top + i * step.
struct RowRun {
    const std::uint8_t* top = nullptr;
    std::ptrdiff_t step = 0;
    std::size_t count = 0;

    const std::uint8_t* row(std::size_t i) const { return top + std::ptrdiff_t(i) * step; }
};

// Hands out a picture's rows from the top down, as runs: all rows at once when they are in
// memory, else one window of the file at a time (the run then lives until the next call). The
// picture may be read through again by a new reader.
class RowReader {
public:
    explicit RowReader(const Picture& picture) : picture_(picture) {}

    // The next run; false when every row has been handed out, or when a read failed.
    bool next(RowRun& run);
    // ok, or why a read of the file failed: the file ended early (it shrank since it was
    // checked) or could not be read.
    BitmapStatus status() const { return status_; }

private:
    const Picture& picture_;
    std::size_t done_ = 0;
    BitmapStatus status_ = BitmapStatus::ok;
};

} // namespace tilvarex
