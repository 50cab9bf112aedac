// Fuzz target: the fuzz input is the bitmap file; the conversion runs in-process into memory, in
// both forms, and every result is checked against what the head says it must be, worked out here
// on its own: the status of the checks, the palette, every row of an uncompressed picture, and for
// a run-length picture that its re-encoding decodes to the same picture. A broken rule aborts,
// which the fuzzer reports as a finding.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap/bitmap.h"
#include "input/input.h"
#include "support/bitmap_writer.h"
#include "support/forms.h"

#if defined(TILVAREX_HAVE_STB_IMAGE)
#include <stb_image.h>
#endif

namespace {

using tilvarex::ReadStatus;

void require(bool rule, const char* what) {
    if (!rule) {
        std::fprintf(stderr, "rule broken: %s\n", what);
        std::abort();
    }
}

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    unsigned u8(std::size_t at) const { return at < size ? data[at] : 0; }
    unsigned u16(std::size_t at) const { return u8(at) | u8(at + 1) << 8; }
    std::uint32_t u32(std::size_t at) const { return u16(at) | std::uint32_t(u16(at + 2)) << 16; }
};

// The fixed reading's status, from the bytes on their own.
ReadStatus fixed_status(const Input& in) {
    if (in.u16(28) != 8)
        return ReadStatus::not_256_colour;
    const std::int64_t block = std::int64_t(std::int32_t(in.u32(2))) - 1078;
    if (block < 0)
        return ReadStatus::negative_block_size;
    const int width = std::int16_t(in.u16(18)), height = std::int16_t(in.u16(22));
    const unsigned stride = unsigned(width + 3) & 0xFFFC;
    if (height > 0 && width <= -4)
        return ReadStatus::width_out_of_range;
    if (height > 0 && std::int64_t(height) * stride > block)
        return ReadStatus::data_too_short;
    if (in.size < 1078 || std::int64_t(in.size - 1078) < block)
        return ReadStatus::truncated;
    return ReadStatus::ok;
}

// A head that describes itself, read on its own.
struct Described {
    bool os2 = false;       // the 12-byte head
    unsigned depth = 0, compression = 0;
    std::int64_t width = 0, height = 0;
    std::size_t entries = 0, entrySize = 4, paletteStart = 0, pixelStart = 0, rowBytes = 0;
    std::uint32_t masks[3] = {};  // truecolour: red, green, blue
};

bool windows_head(std::uint32_t info) { return info == 40 || info == 52 || info == 56 || info == 108 || info == 124; }

bool describes_itself(const Input& in) {
    const std::uint32_t info = in.u32(14);
    const bool os2_cut_short = info == 16 || info == 20 || info == 24 || info == 28 || info == 32 || info == 36 ||
                               info == 44 || info == 46 || info == 48 || info == 50 || info == 60;
    return in.u8(0) == 'B' && in.u8(1) == 'M' && (info == 12 || info == 64 || windows_head(info) || os2_cut_short);
}

bool truecolour(unsigned depth) { return depth == 16 || depth == 24 || depth == 32; }

ReadStatus described_status(const Input& in, Described& d) {
    const std::uint32_t info = in.u32(14);
    d.os2 = info == 12;
    // Fields past a head cut short are zero.
    auto field = [&](std::size_t at) { return at + 4 <= 14 + info ? in.u32(at) : 0u; };
    d.depth = d.os2 ? in.u16(24) : in.u16(28);
    d.compression = d.os2 ? 0 : field(30);
    d.width = d.os2 ? std::int64_t(in.u16(18)) : std::int64_t(std::int32_t(in.u32(18)));
    d.height = d.os2 ? std::int64_t(in.u16(20)) : std::int64_t(std::int32_t(in.u32(22)));
    if (d.depth != 1 && d.depth != 2 && d.depth != 4 && d.depth != 8 && !truecolour(d.depth))
        return ReadStatus::not_256_colour;
    const bool masks = (d.compression == 3 || d.compression == 6) && windows_head(info) &&
                       (d.depth == 16 || d.depth == 32);
    const bool fits = d.compression == 0 || (d.compression == 1 && d.depth == 8) ||
                      (d.compression == 2 && d.depth == 4) || masks;
    if (!fits || ((d.compression == 1 || d.compression == 2) && d.height < 0))
        return ReadStatus::compression_not_supported;
    if (d.width < 0 || d.width > 32767 || d.height < -32767 || d.height > 32767)
        return ReadStatus::size_out_of_range;
    const std::uint32_t used = d.os2 ? 0 : field(46), offset = in.u32(10);
    d.entrySize = d.os2 ? 3 : 4;
    d.paletteStart = 14 + info;
    std::size_t masks_end = 0;
    if (masks) {
        for (int c = 0; c < 3; ++c)
            d.masks[c] = in.u32(54 + 4 * std::size_t(c));
        if (info == 40)
            d.paletteStart = masks_end = 54 + (d.compression == 6 ? 16 : 12);
    } else if (d.depth == 16) {
        d.masks[0] = 0x7C00, d.masks[1] = 0x03E0, d.masks[2] = 0x001F;
    } else if (truecolour(d.depth)) {
        d.masks[0] = 0xFF0000, d.masks[1] = 0xFF00, d.masks[2] = 0xFF;
    }
    d.entries = truecolour(d.depth) ? 0 : used >= 1 && used <= (1u << d.depth) ? used : 1u << d.depth;
    const std::size_t end = d.paletteStart + d.entries * d.entrySize;
    d.pixelStart = offset < d.paletteStart ? end : offset;
    if (offset >= d.paletteStart && offset < end)
        d.entries = (offset - d.paletteStart) / d.entrySize;
    if (in.size < d.paletteStart + d.entries * d.entrySize || in.size < d.pixelStart || in.size < masks_end)
        return ReadStatus::truncated;
    d.rowBytes = (std::size_t(d.width) * d.depth + 31) / 32 * 4;
    if ((d.compression == 0 || masks) && in.size - d.pixelStart < d.rowBytes * std::size_t(std::abs(d.height)))
        return ReadStatus::truncated;
    return ReadStatus::ok;  // run-length streams: told by the re-encoding below
}

unsigned pixel_at(const Input& in, const Described& d, std::size_t stored_row, std::size_t x) {
    const std::size_t at = d.pixelStart + stored_row * d.rowBytes;
    if (d.depth == 8)
        return in.u8(at + x);
    if (d.depth == 16)
        return in.u16(at + 2 * x);
    if (d.depth == 24)
        return in.u8(at + 3 * x) | in.u8(at + 3 * x + 1) << 8 | in.u8(at + 3 * x + 2) << 16;
    if (d.depth == 32)
        return in.u32(at + 4 * x);
    const std::size_t per_byte = 8 / d.depth;
    return in.u8(at + x / per_byte) >> (8 - d.depth * (x % per_byte + 1)) & ((1u << d.depth) - 1);
}

struct Memory {
    char* data = nullptr;
    std::size_t size = 0;
    ~Memory() { std::free(data); }
};

ReadStatus load(const std::uint8_t* data, std::size_t size, tilvarex::Picture& picture) {
    // fmemopen does not take an empty buffer; an empty file reads like /dev/null.
    std::FILE* in = size ? fmemopen(const_cast<std::uint8_t*>(data), size, "rb") : std::fopen("/dev/null", "rb");
    require(in != nullptr, "input stream opens");
    const ReadStatus status = tilvarex::load_picture(in, picture);
    std::fclose(in);
    return status;
}

// The same file loaded with its rows left in it (or decoded as they are written), read through
// windows of `window` bytes, once for each form: the status, and both forms, must be the whole
// read's. A fault that only the writing finds (a PNG decoded as it goes) counts as the status.
// Empty outputs for a refusal.
ReadStatus load_streamed(const std::uint8_t* data, std::size_t size, std::size_t window, Memory& binary,
                           Memory& listing, std::int16_t lineNo) {
    ReadStatus status = ReadStatus::ok;
    for (Memory* form : {&binary, &listing}) {
        std::FILE* in = size ? fmemopen(const_cast<std::uint8_t*>(data), size, "rb") : std::fopen("/dev/null", "rb");
        require(in != nullptr, "input stream opens");
        tilvarex::Picture picture;
        const ReadStatus loaded = tilvarex::load_picture(in, picture, nullptr, {window});
        if (loaded == ReadStatus::ok) {
            std::FILE* out = open_memstream(&form->data, &form->size);
            tilvarex::Sink sink(out);
            tilvarex::RowReader rows(picture);
            tilvarex::Numbering numbering{lineNo, 10};
            const bool written =
                form == &binary
                    ? tilvarex::write_binary_palette_section(sink, picture) &&
                          tilvarex::write_binary_texture_section(sink, rows)
                    : tilvarex::write_listing_palette_section(sink, tilvarex::palette_words(picture), numbering) &&
                          tilvarex::write_listing_texture_section(sink, rows, numbering);
            std::fclose(out);
            require(written || rows.status() != ReadStatus::ok, "only a fault of the input stops a form");
            status = rows.status();
        } else {
            status = loaded;
        }
        std::fclose(in);
        if (status != ReadStatus::ok)
            break;
    }
    return status;
}

// One channel of a truecolour pixel at 8 bits: round(v * 255 / (2^n - 1)) for its mask of n bits.
std::uint8_t channel(std::uint32_t pixel, std::uint32_t mask) {
    if (mask == 0)
        return 0;
    unsigned shift = 0;
    while (!(mask >> shift & 1))
        ++shift;
    const std::uint64_t max = std::uint64_t(mask) >> shift, v = (std::uint64_t(pixel) & mask) >> shift;
    std::uint64_t full = 1;  // 2^n - 1 for the bit length n of the shifted mask
    while (full < max)
        full = full * 2 + 1;
    return std::uint8_t((v * 255 * 2 + full) / (2 * full));
}

// A truecolour picture against the file: every pixel's palette entry is the pixel's own colour,
// and the palette lists the colours as they first appear, top row first, the rest black.
void check_truecolour(const Input& in, const Described& d, tilvarex::Picture& picture) {
    const std::size_t width = std::size_t(d.width), height = std::size_t(std::abs(d.height));
    const fixture::Rows rows = fixture::rows_of(picture);
    std::size_t next = 0;
    for (std::size_t r = 0; r < height && width > 0; ++r)
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint32_t v = pixel_at(in, d, d.height < 0 ? r : height - 1 - r, x);
            const tilvarex::PaletteEntry& e = picture.palette[rows[r][x]];
            require(e.red == channel(v, d.masks[0]) && e.green == channel(v, d.masks[1]) &&
                        e.blue == channel(v, d.masks[2]),
                    "a truecolour pixel's entry is its own colour");
            require(rows[r][x] <= next, "a truecolour palette is in the order its colours first appear");
            next += rows[r][x] == next;
        }
    for (std::size_t i = next; i < 256; ++i)
        require(tilvarex::colour_word(picture.palette[i]) == 0, "entries past a truecolour picture's colours are black");
}

// Checks a described picture against the file: the palette, and the rows.
void check_described(const Input& in, const Described& d, tilvarex::Picture& picture) {
    const std::size_t width = std::size_t(d.width), height = std::size_t(std::abs(d.height));
    require(picture.geometry.width == std::int16_t(width) && picture.geometry.height == std::int16_t(height),
            "the picture has the head's dimensions, height made positive");
    if (truecolour(d.depth))
        return check_truecolour(in, d, picture);
    for (std::size_t i = 0; i < 256; ++i) {
        const std::size_t at = d.paletteStart + i * d.entrySize;
        const tilvarex::PaletteEntry expected =
            i < d.entries ? tilvarex::PaletteEntry{std::uint8_t(in.u8(at)), std::uint8_t(in.u8(at + 1)), std::uint8_t(in.u8(at + 2))}
                          : tilvarex::PaletteEntry{};
        require(tilvarex::colour_word(picture.palette[i]) == tilvarex::colour_word(expected),
                "the palette holds the file's entries, then black");
    }
    const fixture::Rows rows = fixture::rows_of(picture);
    if (d.compression == 0) {
        for (std::size_t r = 0; r < height && width > 0; ++r)
            for (std::size_t x = 0; x < width; ++x)
                require(rows[r][x] == pixel_at(in, d, d.height < 0 ? r : height - 1 - r, x),
                        "every pixel is the one stored, rows in picture order");
        return;
    }
    // The decoded picture, encoded again and decoded, is the same picture.
    const auto encoding = d.compression == 1 ? fixture::Encoding::rle8 : fixture::Encoding::rle4;
    for (const auto& row : rows)
        for (const std::uint8_t pixel : row)
            require(pixel < (1u << d.depth), "a decoded index fits the depth");
    fixture::Bytes again(in.data, in.data + d.pixelStart);
    const fixture::Bytes stream = fixture::encode_run_length(rows, int(width), encoding);
    again.insert(again.end(), stream.begin(), stream.end());
    tilvarex::Picture second;
    require(load(again.data(), again.size(), second) == ReadStatus::ok, "the re-encoding decodes");
    require(fixture::rows_of(second) == rows, "the re-encoding decodes to the same picture");
}

// --- PNG ---

bool is_png(const Input& in) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return in.size >= 8 && std::memcmp(in.data, kSignature, 8) == 0;
}
std::uint32_t u32be(const Input& in, std::size_t at) { return in.u8(at) << 24 | in.u8(at + 1) << 16 | in.u8(at + 2) << 8 | in.u8(at + 3); }
bool has_ihdr(const Input& in) { return in.size >= 29 && std::memcmp(in.data + 12, "IHDR", 4) == 0; }

// How many PLTE entries the file gives, from the first PLTE chunk.
std::size_t plte_entries(const Input& in) {
    for (std::size_t at = 8; at + 8 <= in.size;) {
        const std::uint32_t length = u32be(in, at);
        if (std::memcmp(in.data + at + 4, "PLTE", 4) == 0)
            return std::min<std::size_t>(length / 3, 256);
        if (length > in.size)
            break;
        at += 12 + std::size_t(length);
    }
    return 0;
}

// A PNG picture against the file's IHDR and a second decoder (stb's, where it is built): its size,
// and every pixel's palette entry is the colour stb decodes there (an indexed pixel past PLTE:
// black); a truecolour picture's palette is in the order its colours first appear.
void check_png(const Input& in, ReadStatus status, tilvarex::Picture& picture) {
    if (has_ihdr(in)) {
        const std::uint32_t width = u32be(in, 16), height = u32be(in, 20);
        const bool out_of_range = width == 0 || width > 32767 || height == 0 || height > 32767;
        require(out_of_range == (status == ReadStatus::size_out_of_range), "a PNG's size is checked first");
    }
    require(status == ReadStatus::ok || status == ReadStatus::truncated || status == ReadStatus::data_corrupt ||
                status == ReadStatus::size_out_of_range || status == ReadStatus::too_many_colours,
            "a PNG is converted or refused for its size, its colours, a cut or a fault");
    if (status != ReadStatus::ok)
        return;
    const int type = int(in.u8(25));
    const fixture::Rows rows = fixture::rows_of(picture);
    require(has_ihdr(in) && std::uint32_t(picture.geometry.width) == u32be(in, 16) &&
                std::uint32_t(picture.geometry.height) == u32be(in, 20),
            "a PNG's picture has its IHDR's size");
    if (type == 2 || type == 6) {
        std::size_t next = 0;
        for (const auto& row : rows)
            for (const std::uint8_t index : row) {
                require(index <= next, "a truecolour palette is in the order its colours first appear");
                next += index == next;
            }
    }
#if defined(TILVAREX_HAVE_STB_IMAGE)
    int w = 0, h = 0, n = 0;
    stbi_uc* rgb = stbi_load_from_memory(in.data, int(in.size), &w, &h, &n, 3);
    if (rgb == nullptr)
        return;  // stb refuses some files libpng reads
    const std::size_t entries = type == 3 ? plte_entries(in) : 256;
    for (std::size_t y = 0; y < rows.size() && int(y) < h; ++y)
        for (std::size_t x = 0; x < rows[y].size() && int(x) < w; ++x) {
            const tilvarex::PaletteEntry& e = picture.palette[rows[y][x]];
            const stbi_uc* c = rgb + 3 * (y * std::size_t(w) + x);
            if (rows[y][x] >= entries)
                require(e.red == 0 && e.green == 0 && e.blue == 0, "an index past PLTE is black");
            else
                require(e.red == c[0] && e.green == c[1] && e.blue == c[2],
                        "every PNG pixel's entry is the colour a second decoder gives");
        }
    stbi_image_free(rgb);
#endif
}

// --- GIF ---

bool is_gif(const Input& in) {
    return in.size >= 6 && (std::memcmp(in.data, "GIF87a", 6) == 0 || std::memcmp(in.data, "GIF89a", 6) == 0);
}

// The first image of a GIF, read on its own: the screen, the table in force, the transparent index
// of a graphic control block before it, and where the image stands. ok is false where the file
// ends before the first image's descriptor and tables.
struct GifFirstImage {
    bool ok = false;
    std::uint32_t screenWidth = 0, screenHeight = 0, left = 0, top = 0, width = 0, height = 0;
    std::size_t entries = 0;  // of the table in force
    int transparent = -1;
};

GifFirstImage gif_first_image(const Input& in) {
    GifFirstImage g;
    if (in.size < 13)
        return g;
    g.screenWidth = in.u16(6);
    g.screenHeight = in.u16(8);
    std::size_t at = 13;
    if (in.u8(10) & 0x80) {
        g.entries = std::size_t(2) << (in.u8(10) & 7);
        at += 3 * g.entries;
    }
    while (at < in.size && in.u8(at) == 0x21) {
        const std::size_t label = in.u8(at + 1);
        at += 2;
        if (label == 0xF9 && at + 5 <= in.size && in.u8(at) == 4 && (in.u8(at + 1) & 1))
            g.transparent = int(in.u8(at + 4));
        while (at < in.size && in.u8(at) != 0)
            at += in.u8(at) + std::size_t(1);
        ++at;
    }
    if (at + 10 > in.size || in.u8(at) != 0x2C)
        return g;
    g.left = in.u16(at + 1);
    g.top = in.u16(at + 3);
    g.width = in.u16(at + 5);
    g.height = in.u16(at + 7);
    const std::uint8_t flags = in.u8(at + 9);
    if (flags & 0x80) {
        g.entries = std::size_t(2) << (flags & 7);
        if (at + 10 + 3 * g.entries > in.size)
            return g;
    }
    g.ok = true;
    return g;
}

// The pixels a GIF's picture holds, from its first image's place (0 where that is not known).
std::uint64_t gif_pixels(const Input& in) {
    const GifFirstImage g = gif_first_image(in);
    return g.ok ? std::uint64_t(std::max(g.screenWidth, g.left + g.width)) * std::max(g.screenHeight, g.top + g.height)
                : 0;
}

// A GIF picture against the file's own first image and a second decoder (stb's, where it is
// built): its size, and every pixel the first image draws is the colour stb decodes there (but
// where stb leaves it transparent, or an index past the table: black).
void check_gif(const Input& in, ReadStatus status, tilvarex::Picture& picture) {
    require(status == ReadStatus::ok || status == ReadStatus::truncated || status == ReadStatus::data_corrupt ||
                status == ReadStatus::size_out_of_range || status == ReadStatus::read_error,
            "a GIF is converted or refused for its size, a cut or a fault");
    const GifFirstImage g = gif_first_image(in);
    if (status != ReadStatus::ok)
        return;
    require(g.ok, "a converted GIF has its first image");
    require(std::uint32_t(picture.geometry.width) == std::max(g.screenWidth, g.left + g.width) &&
                std::uint32_t(picture.geometry.height) == std::max(g.screenHeight, g.top + g.height),
            "a GIF's picture is its screen, or as far as its first image reaches");
#if defined(TILVAREX_HAVE_STB_IMAGE)
    int w = 0, h = 0, n = 0;
    stbi_uc* rgb = stbi_load_from_memory(in.data, int(in.size), &w, &h, &n, 3);
    if (rgb == nullptr)
        return;  // stb refuses some files giflib reads
    const fixture::Rows rows = fixture::rows_of(picture);
    for (std::uint32_t y = g.top; y < g.top + g.height && int(y) < h; ++y)
        for (std::uint32_t x = g.left; x < g.left + g.width && int(x) < w; ++x) {
            const std::uint8_t index = rows[y][x];
            if (int(index) == g.transparent)
                continue;
            const tilvarex::PaletteEntry& e = picture.palette[index];
            const stbi_uc* c = rgb + 3 * (std::size_t(y) * std::size_t(w) + x);
            if (index >= g.entries)
                require(e.red == 0 && e.green == 0 && e.blue == 0, "an index past the table is black");
            else
                require(e.red == c[0] && e.green == c[1] && e.blue == c[2],
                        "every drawn GIF pixel's entry is the colour a second decoder gives");
        }
    stbi_image_free(rgb);
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input input{data, size};
    // A PNG a few kilobytes long may stand for a picture of hundreds of megabytes; the fuzzer keeps
    // to pictures it can check many times a second.
    if (is_png(input) && has_ihdr(input) && std::uint64_t(u32be(input, 16)) * u32be(input, 20) > (1u << 22))
        return 0;
    if (is_gif(input) && gif_pixels(input) > (1u << 22))
        return 0;
    // A few bytes of run-length data may stand for a picture of 1 GiB, which the program converts;
    // the fuzzer keeps to pictures it can check many times a second.
    constexpr std::int64_t kLargestRunLengthPicture = std::int64_t(1) << 18;
    if (describes_itself(input) && input.u32(14) != 12 && (input.u32(30) == 1 || input.u32(30) == 2) &&
        std::abs(std::int64_t(std::int32_t(input.u32(18))) * std::int32_t(input.u32(22))) > kLargestRunLengthPicture)
        return 0;
    tilvarex::Picture picture;
    const ReadStatus status = load(data, size, picture);
    Described described;
    if (is_png(input)) {
        check_png(input, status, picture);
    } else if (is_gif(input)) {
        check_gif(input, status, picture);
    } else if (describes_itself(input)) {
        const ReadStatus expected = described_status(input, described);
        const bool run_length = expected == ReadStatus::ok && (described.compression == 1 || described.compression == 2);
        const bool many_colours = expected == ReadStatus::ok && truecolour(described.depth) &&
                                  status == ReadStatus::too_many_colours;
        require(status == expected || many_colours ||
                    (run_length && (status == ReadStatus::data_corrupt || status == ReadStatus::truncated)),
                "the checks of a described head give the status it calls for");
        if (status == ReadStatus::ok)
            check_described(input, described, picture);
    } else {
        require(status == fixed_status(input), "the checks of the fixed reading give the status the head calls for");
        if (status == ReadStatus::ok) {
            const tilvarex::ImageGeometry& g = picture.geometry;
            const std::size_t block = std::size_t(std::int32_t(input.u32(2))) - 1078;
            if (row_count(g) > 0 && pixels_per_row(g) > 0)
                require(std::memcmp(fixture::rows_of(picture)[0].data(), data + 1078 + block - g.stride,
                                    pixels_per_row(g)) == 0,
                        "the first row is the last row stored");
        }
    }
    Memory streamed_binary, streamed_listing;
    const ReadStatus streamed = load_streamed(data, size, 1 + size % 97, streamed_binary, streamed_listing,
                                                std::int16_t(input.u16(6)));
    require(streamed == status, "rows left in the file are checked as a whole read checks them");
    if (status != ReadStatus::ok)
        return 0;  // a refusal never reaches an output

    const tilvarex::ImageGeometry& g = picture.geometry;
    const std::size_t rows = tilvarex::row_count(g), columns = tilvarex::pixels_per_row(g);

    Memory binary;
    std::FILE* out = open_memstream(&binary.data, &binary.size);
    require(fixture::write_binary(out, picture), "binary form written");
    std::fclose(out);
    require(binary.size == 516 + rows * columns, "binary form is 516 + width x height bytes");
    require(std::uint8_t(binary.data[0]) == std::uint8_t(std::uint16_t(g.width) >> 8) &&
                std::uint8_t(binary.data[3]) == std::uint8_t(g.height),
            "binary head holds the dimensions");
    const fixture::Rows picture_rows = fixture::rows_of(picture);
    for (std::size_t r = 0; r < rows && columns > 0; ++r)
        require(std::memcmp(binary.data + 516 + r * columns, picture_rows[r].data(), columns) == 0,
                "the binary form holds the rows in order");

    // The line counter comes from the reserved bytes, which the conversion never reads.
    std::int16_t lineNo = std::int16_t(input.u16(6));
    Memory listing;
    out = open_memstream(&listing.data, &listing.size);
    require(fixture::write_listing(out, picture, lineNo), "listing written");
    std::fclose(out);
    const std::size_t newlines = std::size_t(std::count(listing.data, listing.data + listing.size, '\n'));
    const std::size_t lines_per_row = (std::size_t(g.stride) + 15) / 16;
    require(listing.size > 0 && listing.data[0] == '\n', "listing opens with an empty line");
    require(newlines == 3 + 32 + 3 + rows * lines_per_row + 1, "listing has the lines its layout gives");
    require(streamed_binary.size == binary.size && std::memcmp(streamed_binary.data, binary.data, binary.size) == 0,
            "the binary form from windows is the whole read's");
    require(streamed_listing.size == listing.size &&
                std::memcmp(streamed_listing.data, listing.data, listing.size) == 0,
            "the listing from windows is the whole read's");
    return 0;
}
