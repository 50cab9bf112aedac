#include "view/view.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <png.h>

#include "format/byte_order.h"
#include "system/sink.h"

namespace tilvarex::view {
namespace {

// Room a scaled row needs past its last pixel: scale_row() writes 8 or 16 bytes a pixel.
constexpr std::size_t kScaleSlack = 16;

// One row scaled across: each pixel repeated scale times (at most 16). Each pixel is stored as 8
// or 16 bytes of its value, which the next pixel partly overwrites, so `out` must have kScaleSlack
// bytes of room past width x scale; what lies there afterwards is not the row's.
void scale_row(const std::uint8_t* row, std::size_t width, int scale, std::uint8_t* out) {
    const auto step = std::size_t(scale);
    for (std::size_t x = 0; x < width; ++x, out += step) {
        const std::uint64_t repeated = row[x] * 0x0101010101010101u;
        std::memcpy(out, &repeated, 8);
        if (step > 8)
            std::memcpy(out + 8, &repeated, 8);
    }
}

// Where libpng's writer puts its bytes, and whether a write failed. Plain data only: libpng
// leaves a fault by longjmp, past any destructor.
struct PngWriting {
    std::FILE* out;
    bool failed = false;
};

extern "C" void write_bytes(png_structp png, png_bytep data, png_size_t size) {
    auto* writing = static_cast<PngWriting*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, size, writing->out) != size) {
        writing->failed = true;
        png_error(png, "a write failed");
    }
}

extern "C" void flush_nothing(png_structp) {}

extern "C" void on_write_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

extern "C" void on_write_warning(png_structp, png_const_charp) {}

using Colours = std::array<std::array<std::uint8_t, 3>, 256>;

// Every row of the scaled picture through libpng, one at a time: a palette picture (colour type 3)
// whose PLTE is the 256 widened colours and whose rows are the indices, filtered "none" (a palette
// picture gains nothing from the other filters) and deflated at zlib's quickest level. Only the
// row in `row` is held. Plain data in this frame, for libpng's longjmp.
bool write_png_rows(png_structp png, png_infop info, Rows& rows, int scale, const Colours& colours,
                    std::uint8_t* row) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    const std::size_t source_width = std::size_t(rows.width()), height = std::size_t(rows.height());
    const std::size_t width = source_width * std::size_t(scale);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height) * png_uint_32(scale), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::array<png_color, 256> plte;
    for (std::size_t i = 0; i < plte.size(); ++i)
        plte[i] = {colours[i][0], colours[i][1], colours[i][2]};
    png_set_PLTE(png, info, plte.data(), int(plte.size()));
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_write_info(png, info);
    const std::size_t per_window = rows_per_window(source_width);
    for (std::size_t first = 0; first < height; first += per_window) {
        const std::size_t count = std::min(per_window, height - first);
        const std::uint8_t* window = rows.get(first, count);
        if (window == nullptr)
            return false;
        for (std::size_t y = 0; y < count; ++y) {
            const std::uint8_t* source = window + y * source_width;
            if (scale > 1)
                scale_row(source, source_width, scale, row);
            const std::uint8_t* out = scale > 1 ? row : source;
            for (int copy = 0; copy < scale; ++copy)
                png_write_row(png, const_cast<std::uint8_t*>(out));
        }
    }
    png_write_end(png, nullptr);
    return true;
}

struct PngWriteHandles {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriteHandles() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

} // namespace

std::uint64_t bmp_file_size(int width, int height, int scale) {
    const std::uint64_t across = std::uint64_t(std::max(width, 0)) * std::uint64_t(scale);
    const std::uint64_t down = std::uint64_t(std::max(height, 0)) * std::uint64_t(scale);
    return 14 + 40 + 256 * 4 + ((across + 3) & ~std::uint64_t(3)) * down;
}

bool write_bmp(std::FILE* out, Rows& rows, int scale) {
    if (scale < 1 || bmp_file_size(rows.width(), rows.height(), scale) > kLargestBmp)
        return false;
    const std::size_t source_width = std::size_t(std::max(rows.width(), 0));
    const std::size_t source_height = std::size_t(std::max(rows.height(), 0));
    const std::size_t width = source_width * std::size_t(scale), height = source_height * std::size_t(scale);
    const std::size_t stride = (width + 3) & ~std::size_t(3);
    // File header, 40-byte information header, 256 palette entries of blue, green, red, reserved.
    constexpr std::size_t kPaletteAt = 14 + 40, kPixelsAt = kPaletteAt + 256 * 4;
    std::uint8_t head[kPixelsAt] = {'B', 'M'};
    put_u32le(head + 2, std::uint32_t(kPixelsAt + stride * height));  // file size
    put_u32le(head + 10, kPixelsAt);                                   // where the pixels start
    put_u32le(head + 14, 40);                                          // information header size
    put_u32le(head + 18, std::uint32_t(width));
    put_u32le(head + 22, std::uint32_t(height));                       // positive: rows bottom-up
    put_u16le(head + 26, 1);                                           // planes
    put_u16le(head + 28, 8);                                           // bits per pixel
    put_u32le(head + 34, std::uint32_t(stride * height));              // pixel bytes
    put_u32le(head + 38, 2835);                                        // 72 dpi, across and down
    put_u32le(head + 42, 2835);
    put_u32le(head + 46, 256);                                         // colours used
    for (std::size_t i = 0; i < 256; ++i) {
        const auto [red, green, blue] = widened_colour(rows.palette()[i]);
        head[kPaletteAt + 4 * i] = blue;
        head[kPaletteAt + 4 * i + 1] = green;
        head[kPaletteAt + 4 * i + 2] = red;
    }
    Sink sink(out);
    if (!sink.write(head, sizeof head))
        return false;
    if (stride == 0)
        return true;  // rows without pixels take no bytes
    // Windows of rows from the bottom up, each window's rows last first. Unscaled rows go out
    // where they lie in the window, with their filler; scaled ones are scaled across once, into
    // slots of `scaled`, and written scale times from there.
    const std::size_t per_window = rows.in_order() ? source_height : rows_per_window(source_width);
    const std::size_t slots = scale == 1 ? 0 : std::clamp<std::size_t>(kWindowBytes / 2 / stride, 1, kMaxPieces / std::size_t(scale));
    std::vector<std::uint8_t> scaled(slots * stride + kScaleSlack, 0);
    static constexpr std::uint8_t kFiller[4] = {};
    std::vector<Piece> pieces;
    pieces.reserve(kMaxPieces);
    std::size_t used = 0;  // slots of `scaled` that pieces point at
    const auto write_pieces = [&] {
        const bool written = sink.write(pieces.data(), pieces.size());
        pieces.clear();
        used = 0;
        return written;
    };
    for (std::size_t end = source_height; end > 0;) {
        const std::size_t count = std::min(per_window, end), first = end - count;
        const std::uint8_t* window = rows.get(first, count);
        if (window == nullptr)
            return false;
        for (std::size_t r = count; r-- > 0;) {
            const std::uint8_t* source = window + r * source_width;
            if (scale == 1) {
                pieces.push_back({source, width});
                if (stride > width)
                    pieces.push_back({kFiller, stride - width});
            } else {
                std::uint8_t* slot = scaled.data() + used++ * stride;
                scale_row(source, source_width, scale, slot);
                std::fill(slot + width, slot + stride, std::uint8_t(0));  // the filler, past the row's slack
                for (int copy = 0; copy < scale; ++copy)
                    pieces.push_back({slot, stride});
            }
            // Out when the pieces of one more row might not fit, or every slot is taken (which, as
            // slots are counted, comes first for scaled rows).
            const bool full = scale == 1 ? pieces.size() + 2 > kMaxPieces : used == slots;
            if (full && !write_pieces())
                return false;
        }
        // The window's bytes go out before the next window takes its place.
        if (!pieces.empty() && !write_pieces())
            return false;
        end = first;
    }
    return true;
}

bool write_png(std::FILE* out, Rows& rows, int scale) {
    if (rows.width() <= 0 || rows.height() <= 0 || scale < 1)
        return false;
    Colours colours;
    for (std::size_t i = 0; i < 256; ++i)
        colours[i] = widened_colour(rows.palette()[i]);
    const std::size_t width = std::size_t(rows.width()) * std::size_t(scale);
    std::vector<std::uint8_t> row(width + kScaleSlack);
    PngWriting writing{out};
    PngWriteHandles h;
    h.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &writing, on_write_error, on_write_warning);
    if (h.png == nullptr)
        return false;
    h.info = png_create_info_struct(h.png);
    if (h.info == nullptr)
        return false;
    png_set_write_fn(h.png, &writing, write_bytes, flush_nothing);
    // A preview is written fast: zlib's quickest level costs a few percent of size on pixel art
    // and a quarter of the time on noise.
    png_set_compression_level(h.png, 1);
    return write_png_rows(h.png, h.info, rows, scale, colours, row.data()) && !writing.failed;
}

int term_step(int width, int scale, int columns) {
    if (width <= 0 || scale < 1 || columns < 1)
        return 1;
    int step = 1;
    // The shown pixels: ceil(width / step), each scale columns wide.
    while (step < width && (width + step - 1) / step * scale > columns)
        ++step;
    return step;
}

bool write_term(std::FILE* out, Rows& rows, int scale, int step) {
    if (rows.width() <= 0 || rows.height() <= 0 || scale < 1 || step < 1)
        return true;  // nothing to show
    // Each colour's two escapes, made once: foreground for an upper pixel, background for a lower.
    std::array<std::string, 256> upper, lower;
    for (std::size_t i = 0; i < 256; ++i) {
        const auto [red, green, blue] = widened_colour(rows.palette()[i]);
        const std::string rgb = std::to_string(red) + ";" + std::to_string(green) + ";" + std::to_string(blue) + "m";
        upper[i] = "\x1b[38;2;" + rgb;
        lower[i] = "\x1b[48;2;" + rgb;
    }
    constexpr std::string_view kHalfBlock = "\xE2\x96\x80", kEnd = "\x1b[0m\n", kDefaultBelow = "\x1b[49m";
    const std::size_t width = std::size_t(rows.width()), height = std::size_t(rows.height());
    // The shown rows, each scale times, top first.
    std::vector<std::size_t> shown;
    for (std::size_t y = 0; y < height; y += std::size_t(step))
        for (int copy = 0; copy < scale; ++copy)
            shown.push_back(y);
    std::vector<std::uint8_t> top(width);
    std::string line;
    for (std::size_t pair = 0; pair < shown.size(); pair += 2) {
        line.clear();
        // The upper row is kept while the lower one is read.
        const std::uint8_t* upper_row = rows.get(shown[pair], 1);
        if (upper_row == nullptr)
            return false;
        std::copy(upper_row, upper_row + width, top.begin());
        const std::uint8_t* bottom = pair + 1 < shown.size() ? rows.get(shown[pair + 1], 1) : nullptr;
        if (pair + 1 < shown.size() && bottom == nullptr)
            return false;
        for (std::size_t x = 0; x < width; x += std::size_t(step))
            for (int copy = 0; copy < scale; ++copy) {
                line += upper[top[x]];
                line += bottom ? std::string_view(lower[bottom[x]]) : kDefaultBelow;
                line += kHalfBlock;
            }
        line += kEnd;
        if (std::fwrite(line.data(), 1, line.size(), out) != line.size())
            return false;
    }
    return true;
}

} // namespace tilvarex::view
