// The decoded picture every reader hands over and both forms write: its geometry, its 256 palette
// entries and its rows of 8-bit palette indices from the top down. What kind of file it came from,
// and how its pixels were stored there, ends with the reader.
//
// The rows come from one of two places: a block in memory (the rows as the file stored them, or
// as they were decoded), or the input file itself, read a window at a time into the picture's
// block as they are written, so that memory does not grow with the picture. A RowReader hands them
// out the same way from either.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "format/format.h"

namespace tilvarex {

// width and height as the output forms write them. Under the fixed reading of a bitmap they are
// the low halves of its 32-bit fields read as signed 16-bit values, so either may be negative (no
// pixels then); stride is the stored row length, width rounded up to a multiple of four within 16
// bits: 0 for widths -1 to -3, 32768 for 32765 to 32767. A self-describing head gives 0 to 32767
// for both. The listing gives each picture row one line per 16 columns of the stride.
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

inline ColourWord colour_word(const PaletteEntry& entry) { return colour_word(entry.red, entry.green, entry.blue); }

// A palette the user gives (a palette file): its colour words in order, `count` of them; the
// words past the count are 0000 and no pixel takes them.
struct GivenPalette {
    std::array<ColourWord, 256> words{};
    std::size_t count = 0;
};

// Which pixels are transparent and take index 0: none (the default), those of alpha below 128,
// or those of one colour word (the key).
enum class Transparency { none, alpha, key };

// A colour of the picture and its first pixel, y * width + x (top row first, left to right).
struct ColourAt {
    std::uint8_t red = 0, green = 0, blue = 0;
    std::uint64_t at = 0;
};

// Orders colours by their first pixels.
inline bool first_pixel_before(const ColourAt& a, const ColourAt& b) { return a.at < b.at; }

// Two colours of the picture that differ at 8 bits but give the same colour word: the first of
// that word (by its first pixel), and a later one.
struct MergedColours {
    ColourAt first, later;
};

// The colours of a picture mapped to a given palette whose words are in no usable entry: how many
// there are, and the first few, in the order they first appear.
struct MissingColours {
    static constexpr std::size_t kShown = 8;
    std::uint64_t count = 0;
    std::vector<ColourAt> first;  // at most kShown, by their first pixel
};

// What reading a picture found, whatever its reader. Checks are made in a fixed order, and the
// first that fails is answered. (The console names these faults after bitmaps, as it always has.)
enum class ReadStatus {
    ok,
    read_error,          // the input could not be read (not an end of file)
    not_256_colour,      // a depth the program does not read (the fixed reading: anything but 8)
    too_many_colours,    // a truecolour picture of more than 256 colours
    // The fixed reading of a bitmap only:
    negative_block_size, // the file-size field is below 1078
    width_out_of_range,  // rows to walk, but the width is -4 or less so the stride wrapped
    data_too_short,      // height x stride is more than the block holds
    // A self-describing bitmap head, or a PNG:
    compression_not_supported, // a compression the head's kind of pixels does not take
    size_out_of_range,   // width not 0 to 32767, or height not -32767 to 32767 (a PNG: 1 to 32767)
    data_corrupt,        // a run-length stream that runs past a row or past the last row; a PNG
                         // chunk, zlib stream or filter that is wrong
    // All:
    truncated,           // the file ends before its head, palette or pixels do
    out_of_memory,       // the pixels could not be allocated
};

// The one answer to a read that delivered less than it asked for: a read error when the stream
// says so, else the file ended early.
inline ReadStatus short_read(std::FILE* in) {
    return std::ferror(in) ? ReadStatus::read_error : ReadStatus::truncated;
}

struct FreeBytes {
    void operator()(std::uint8_t* p) const noexcept { std::free(p); }
};

// Bytes on the heap, with their size.
struct PixelBlock {
    std::unique_ptr<std::uint8_t[], FreeBytes> data;
    std::size_t size = 0;
};

// Rows in memory: row r (0 at the top) starts at top + r * step. step is negative where the file
// stores its rows bottom-up and the rows are used where they lie, without a copy.
struct MemoryRows {
    const std::uint8_t* top = nullptr;
    std::ptrdiff_t step = 0;

    const std::uint8_t* row(std::size_t r) const { return top + std::ptrdiff_t(r) * step; }
};

// Rows left in the input file: where the stored rows start, how long each is, and in which order
// they lie. They are read rowsPerWindow rows at a time into the picture's block.
struct FileRows {
    std::FILE* in = nullptr;        // must stay open while the picture is written
    std::fpos_t start{};            // the first stored row: the bottom row unless topDown
    std::size_t stride = 0;
    std::size_t rowsPerWindow = 0;
    bool topDown = false;
};

// What a reader's checks found, filled in as they run, for a refusal whose message names no
// reason.
struct ReadFacts {
    bool fixedLayout = false;        // a bitmap head that does not describe itself
    std::size_t headBytes = 0;       // how much of the lead the file holds
    unsigned depth = 0;              // bits per pixel
    std::int64_t fileSizeField = 0;  // signed, as the fixed reading of a bitmap takes it
    std::uint64_t bytesAsked = 0;    // the allocation that failed, when one did
    std::uint64_t colours = 0;       // the distinct colours of a truecolour picture
    std::uint64_t words = 0;         // and their distinct colour words
    std::uint64_t coloursHeld = 256; // how many a palette holds: 255 beside transparent pixels
    bool built = false;              // a truecolour picture, its palette built as it was read
    bool truecolourMapped = false;   // numbered by words or to a given palette as it was read
    // Alpha the file gives: each entry's (an indexed picture: tRNS), or, of a truecolour picture
    // with an alpha channel or mask, how many pixels have alpha below 128 and how many 1 to 254.
    std::array<std::uint8_t, 256> entryAlpha = [] {
        std::array<std::uint8_t, 256> opaque;
        opaque.fill(255);
        return opaque;
    }();
    bool alphaChannel = false;
    std::uint64_t transparentPixels = 0, partlyTransparentPixels = 0;
    std::size_t paletteEntries = 0;  // the entries an indexed picture's table holds (0: none)
    // Of a truecolour picture numbered by colour words or mapped to a given palette: the colours
    // that merge, and those the palette lacks.
    std::vector<MergedColours> merges;
    MissingColours missing;
    const char* foreign = nullptr;   // a refused file's kind, when its signature shows one no reader reads
    // A GIF: its logical screen, the first image's place on it, and how many images it holds
    // (known once the rows are read).
    bool gif = false;
    std::uint32_t screenWidth = 0, screenHeight = 0;
    std::uint32_t imageLeft = 0, imageTop = 0, imageWidth = 0, imageHeight = 0;
    std::uint8_t background = 0;
    std::uint64_t frames = 0;
};

// The first bytes of an input, read before its reader is chosen: every reader's signature, and the
// whole head of a bitmap in the fixed layout. Zero past `size`, where a short file ended.
inline constexpr std::size_t kLeadSize = 1078;
struct Lead {
    std::array<std::uint8_t, kLeadSize> bytes{};
    std::size_t size = 0;
};

// A decoder that hands over its rows as they are decoded, top row first (a PNG stored top row
// first). fill() decodes the next `count` rows into `rows`, each `stride` bytes apart; anything
// but ok (the file ended: truncated; a fault of the data: data_corrupt; read_error;
// out_of_memory) ends the picture. The fill that gives the last row also checks what follows it,
// so that a fault after the last row (a wrong checksum) still fails.
class RowSource {
public:
    virtual ~RowSource() = default;
    virtual ReadStatus fill(std::uint8_t* rows, std::size_t count, std::size_t stride) = 0;
    // What the decoder learnt after the last row (a GIF's later frames), for the notes.
    virtual void add_facts(ReadFacts&) const {}
};

// Rows that a decoder delivers, rowsPerWindow at a time, into the picture's block. They can be
// read through once only.
struct DecodedRows {
    std::unique_ptr<RowSource> source;
    std::size_t stride = 0;
    std::size_t rowsPerWindow = 0;
};

struct Picture {
    ImageGeometry geometry;
    Palette palette;      // entries the file does not give are black
    // The words written for the palette when they are given as such (a palette file); otherwise
    // each entry's colour word.
    std::optional<std::array<ColourWord, 256>> words;
    // New indices for the rows' own (to a given palette), put in as the rows are handed out, after
    // their first uses are noted: a window each time it is filled, rows in memory once. Set only
    // when some index changes.
    std::optional<std::array<std::uint8_t, 256>> indexMap;
    // Where the rows come from, and the memory they are in: the rows themselves, the window that
    // rows left in the file are read into, or the window a decoder fills.
    std::variant<MemoryRows, FileRows, DecodedRows> rows;
    PixelBlock block;
};

// How a reader reads rows that could stay in the file. With windowBytes 0 every row is read now;
// otherwise rows are handed over in windows of about windowBytes (at least one row) as they are
// written: uncompressed 8-bit bitmap rows of a file whose size the system gives are left in the
// file, and every check that can refuse it is made before the reader returns; the rows of a PNG
// stored top row first with one byte a pixel (indexed or grey, not interlaced) are decoded as
// they are written, and a fault of its data ends the reading of its rows (RowReader::status()).
//
// A truecolour picture's palette is its colours in the order they first appear; with byWords, its
// colour words in that order (for more than 256 colours in at most 256 words); with a given
// palette, that palette's words, each pixel taking the lowest entry of its word (from entry
// `firstEntry` up) and the colours of no entry counted in the facts.
//
// With transparency, a truecolour picture's transparent pixels take index 0 and its palette is
// numbered from 1 (entry 0: black, or the key colour); an indexed picture's transparent entries
// are only told (entryAlpha), for the palette stage to move.
struct LoadOptions {
    std::size_t windowBytes = 0;
    bool byWords = false;
    const GivenPalette* given = nullptr;
    std::size_t firstEntry = 0;
    Transparency transparency = Transparency::none;
    ColourWord key = 0;  // the key colour's word
    std::array<std::uint8_t, 3> keyColour{};  // and the colour itself, red, green, blue
    // Only the palette table is wanted (a picture given as a palette file): a bitmap's rows are
    // then not read at all, whatever their layout.
    bool tableOnly = false;
};
inline constexpr std::size_t kRowWindowBytes = std::size_t(1) << 20;

// The words a picture's palette section holds: the given words, or each entry's word.
inline std::array<ColourWord, 256> palette_words(const Picture& picture) {
    if (picture.words)
        return *picture.words;
    std::array<ColourWord, 256> words;
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = colour_word(picture.palette[i]);
    return words;
}

// Consecutive rows of a picture, top first: row i of the run starts at top + i * step.
struct RowRun {
    const std::uint8_t* top = nullptr;
    std::ptrdiff_t step = 0;
    std::size_t count = 0;

    const std::uint8_t* row(std::size_t i) const { return top + std::ptrdiff_t(i) * step; }
};

// Where each palette entry is first used: y * width + x of its first pixel, top row first and left
// to right, or kNotUsed.
using FirstUses = std::array<std::uint64_t, 256>;
inline constexpr std::uint64_t kNotUsed = ~std::uint64_t(0);

// Hands out a picture's rows from the top down, as runs: all rows at once when they are in
// memory, else one window of the file or of the decoder at a time (the run then lives until the
// next call, and the window is the picture's block). A picture whose rows are in memory or in the
// file may be read through again by a new reader; a decoder's rows only once.
class RowReader {
public:
    explicit RowReader(Picture& picture) : picture_(picture) {}

    const ImageGeometry& geometry() const { return picture_.geometry; }
    // The next run; false when every row has been handed out, or when a read failed.
    bool next(RowRun& run);
    // ok, or why a read of the file failed: the file ended early (it shrank since it was
    // checked, or a decoder found it cut short: truncated), could not be read (read_error), or
    // a decoder found its data wrong (data_corrupt) or had no memory (out_of_memory).
    ReadStatus status() const { return status_; }

    // Notes, as the rows go out, where each of the marked entries is first used (first_uses()).
    // Costs nothing when no entry is marked.
    void watch(const std::array<bool, 256>& entries);
    const FirstUses& first_uses() const { return firstUse_; }
    // Counts, as the rows go out, the pixels of the marked entries (counted()).
    void count(const std::array<bool, 256>& entries);
    std::uint64_t counted() const { return counted_; }

private:
    // What every run goes through on its way out: its first uses noted and its pixels counted
    // (from the rows as the file holds them), then its indices mapped.
    void pass_on(const RowRun& run);
    void look_for_first_uses(const RowRun& run);
    void map_indices(const RowRun& run);
    void count_pixels(const RowRun& run);

    Picture& picture_;
    std::size_t done_ = 0;
    ReadStatus status_ = ReadStatus::ok;
    std::array<bool, 256> watched_{};
    std::vector<std::uint8_t> watchedList_;  // the same entries, in order
    std::size_t unseen_ = 0;  // watched entries not found yet
    std::optional<std::array<bool, 256>> counting_;
    std::uint64_t counted_ = 0;
    FirstUses firstUse_ = [] {
        FirstUses none;
        none.fill(kNotUsed);
        return none;
    }();
};

} // namespace tilvarex
