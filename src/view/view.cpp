#include "view/view.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include <png.h>

#include "format/byte_order.h"

namespace tilvarex::view {
namespace {

unsigned hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return unsigned(c - '0');
    if (c >= 'A' && c <= 'F')
        return unsigned(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return unsigned(c - 'a' + 10);
    return 16;
}

// One line of a listing, its number taken off.
struct Line {
    enum class Kind { empty, comment, data, malformed } kind = Kind::malformed;
    std::string_view rest;  // the comment after "'" or "REM", or the items after "DATA"
};

constexpr std::string_view kBlanks = " \t";

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Whether text starts with the keyword, in any case.
bool starts_with_keyword(std::string_view text, std::string_view keyword) {
    if (text.size() < keyword.size())
        return false;
    for (std::size_t i = 0; i < keyword.size(); ++i)
        if ((text[i] | 0x20) != (keyword[i] | 0x20))
            return false;
    return true;
}

// A line as a BASIC interpreter reads it: blanks and tabs around anything, an optional line
// number, then nothing, a comment ("'" or REM) or DATA, its keywords in any case.
Line classify(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    line = trimmed(line);
    const std::size_t digits_end = std::min(line.find_first_not_of("0123456789"), line.size());
    line = trimmed(line.substr(digits_end));
    if (line.empty())
        return {Line::Kind::empty, {}};
    if (line.front() == '\'')
        return {Line::Kind::comment, line.substr(1)};
    if (starts_with_keyword(line, "REM"))
        return {Line::Kind::comment, line.substr(3)};
    if (starts_with_keyword(line, trimmed(kDataKeyword)))
        return {Line::Kind::data, trimmed(line.substr(trimmed(kDataKeyword).size()))};
    return {};
}

bool is_text(std::string_view bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b >= 0x20 && b < 0x7F) || b == '\n' || b == '\r' || b == '\t';
    });
}

// A comment line's text after its "'".
constexpr std::string_view after_quote(std::string_view title) { return title.substr(kCommentLine.size()); }

// "W*H" from the texture title, as signed numbers.
bool texture_title(std::string_view comment, int& width, int& height) {
    const std::string_view kOpen = trimmed(after_quote(kTextureTitleOpen)), kClose = kTextureTitleClose;
    if (!comment.starts_with(kOpen) || !comment.ends_with(kClose))
        return false;
    comment = comment.substr(kOpen.size(), comment.size() - kOpen.size() - kClose.size());
    const std::size_t star = comment.find('*');
    if (star == std::string_view::npos)
        return false;
    auto number = [](std::string_view text, int& value) {
        const bool negative = text.starts_with('-');
        if (negative)
            text.remove_prefix(1);
        if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        value = 0;
        for (const char c : text)
            value = value * 10 + (c - '0');
        value = negative ? -value : value;
        return value >= -32768 && value <= 32767;
    };
    return number(comment.substr(0, star), width) && number(comment.substr(star + 1), height);
}

// The pixels a picture of the head's width and height holds: none for a negative dimension.
std::size_t pixel_count(int width, int height) {
    return std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0));
}

std::size_t pixel_count(const IndexedPicture& p) { return pixel_count(p.width, p.height); }

// One row scaled across: each pixel repeated scale times.
void scale_row(const std::uint8_t* row, std::size_t width, int scale, std::uint8_t* out) {
    for (std::size_t x = 0; x < width; ++x)
        std::memset(out + x * std::size_t(scale), row[x], std::size_t(scale));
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

// Every row of the scaled picture through libpng, one at a time: only the row in `rgb` is held.
// Plain data in this frame, for libpng's longjmp.
bool write_png_rows(png_structp png, png_infop info, const IndexedPicture& picture, int scale, const Colours& colours,
                    std::uint8_t* rgb) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    const std::size_t source_width = std::size_t(picture.width), width = source_width * std::size_t(scale);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(picture.height) * png_uint_32(scale), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::size_t y = 0; y < std::size_t(picture.height); ++y) {
        // The row's colours, each pixel scale times across.
        std::uint8_t* at = rgb;
        for (const std::uint8_t* p = picture.pixels() + y * source_width; at < rgb + 3 * width; ++p)
            for (int copy = 0; copy < scale; ++copy, at += 3)
                std::memcpy(at, colours[*p].data(), 3);
        // A scaled row's copies repeat the row above: filtered "up" they are zeros, which deflate
        // takes at once; only the first copy is worth libpng's choice of filter.
        for (int copy = 0; copy < scale; ++copy) {
            if (scale > 1)
                png_set_filter(png, PNG_FILTER_TYPE_BASE, copy == 0 ? PNG_ALL_FILTERS : PNG_FILTER_UP);
            png_write_row(png, rgb);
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

InputKind input_kind(std::string_view bytes) {
    if (bytes.size() >= kBinaryHeadSize) {
        const auto* head = reinterpret_cast<const std::uint8_t*>(bytes.data());
        const int width = std::int16_t(read_u16be(head + kBinaryWidthOffset));
        const int height = std::int16_t(read_u16be(head + kBinaryHeightOffset));
        if (bytes.size() == kBinaryHeadSize + pixel_count(width, height))
            return InputKind::binary_image;
    }
    if (bytes.starts_with("BM"))
        return InputKind::windows_bitmap;
    if (bytes.starts_with("\x89PNG\r\n\x1a\n"))
        return InputKind::png;
    return !bytes.empty() && is_text(bytes) ? InputKind::listing : InputKind::unknown;
}

Problem read_binary_image(std::string bytes, IndexedPicture& picture) {
    picture = IndexedPicture{};
    if (bytes.size() < kBinaryHeadSize)
        return {"a binary image is at least " + std::to_string(kBinaryHeadSize) +
                " bytes long (width, height, 256 colour words); this is " + std::to_string(bytes.size())};
    const auto* head = reinterpret_cast<const std::uint8_t*>(bytes.data());
    picture.width = std::int16_t(read_u16be(head + kBinaryWidthOffset));
    picture.height = std::int16_t(read_u16be(head + kBinaryHeightOffset));
    for (std::size_t i = 0; i < picture.palette.size(); ++i)
        picture.palette[i] = read_u16be(head + kBinaryPaletteOffset + 2 * i);
    const std::size_t expected = kBinaryHeadSize + pixel_count(picture);
    if (bytes.size() != expected)
        return {"a binary image of " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                " is " + std::to_string(expected) + " bytes long; this is " + std::to_string(bytes.size())};
    picture.bytes = std::move(bytes);
    picture.first = kBinaryHeadSize;
    return {};
}

Problem read_listing(std::string_view text, IndexedPicture& picture) {
    picture = IndexedPicture{};
    enum class Section { start, palette, texture } section = Section::start;
    std::vector<std::uint16_t> words;
    bool titled = false;
    std::size_t number = 0;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        ++number;
        const Line line = classify(text.substr(start, end - start));
        start = end + 1;
        const std::string where = "line " + std::to_string(number) + ": ";
        switch (line.kind) {
        case Line::Kind::malformed:
            return {where + "expected an empty line, a comment (' or REM) or a DATA line, with or without a line number"};
        case Line::Kind::empty:
            continue;
        case Line::Kind::comment:
            if (trimmed(line.rest) == trimmed(after_quote(kPaletteTitle))) {
                section = Section::palette;
            } else if (texture_title(trimmed(line.rest), picture.width, picture.height)) {
                if (titled)
                    return {where + "a second texture title"};
                titled = true;
                section = Section::texture;
                picture.bytes.reserve(pixel_count(picture));
            }
            continue;
        case Line::Kind::data:
            break;
        }
        if (section == Section::start)
            return {where + "DATA before the palette title (" + std::string(kPaletteTitle) + ")"};
        const std::size_t width = section == Section::palette ? 4 : 2;  // hex digits a value
        // One item, as tilvarex writes it, or several between commas.
        for (std::size_t from = 0; from <= line.rest.size();) {
            const std::size_t comma = std::min(line.rest.find(',', from), line.rest.size());
            const std::string_view item = trimmed(line.rest.substr(from, comma - from));
            from = comma + 1;
            if (item.size() % width != 0)
                return {where + "expected " + (width == 4 ? "four hex digits a colour word" : "two hex digits a pixel")};
            for (std::size_t i = 0; i < item.size(); i += width) {
                unsigned value = 0;
                for (std::size_t d = 0; d < width; ++d) {
                    const unsigned digit = hex_digit(item[i + d]);
                    if (digit > 15)
                        return {where + "expected hexadecimal digits after DATA"};
                    value = value << 4 | digit;
                }
                if (section == Section::palette)
                    words.push_back(std::uint16_t(value));
                else if (picture.bytes.size() < pixel_count(picture))
                    picture.bytes.push_back(char(value));
                else
                    return {where + "more pixels than the " + std::to_string(picture.width) + " x " +
                            std::to_string(picture.height) + " of the texture title"};
            }
        }
    }
    if (words.size() != 256)
        return {"the palette holds " + std::to_string(words.size()) + " colour words, not 256"};
    if (!titled)
        return {"no texture title (" + std::string(kTextureTitleOpen) + "width*height" + std::string(kTextureTitleClose) +
                ")"};
    if (picture.bytes.size() != pixel_count(picture))
        return {"the pixel lines hold " + std::to_string(picture.bytes.size()) + " pixels; the title's " +
                std::to_string(picture.width) + " x " + std::to_string(picture.height) + " needs " +
                std::to_string(pixel_count(picture))};
    std::copy(words.begin(), words.end(), picture.palette.begin());
    return {};
}

std::uint64_t bmp_file_size(const IndexedPicture& picture, int scale) {
    const std::uint64_t width = std::uint64_t(std::max(picture.width, 0)) * std::uint64_t(scale);
    const std::uint64_t height = std::uint64_t(std::max(picture.height, 0)) * std::uint64_t(scale);
    return 14 + 40 + 256 * 4 + ((width + 3) & ~std::uint64_t(3)) * height;
}

bool write_bmp(std::FILE* out, const IndexedPicture& picture, int scale) {
    if (bmp_file_size(picture, scale) > kLargestBmp)
        return false;
    const std::size_t width = std::size_t(std::max(picture.width, 0)) * std::size_t(scale);
    const std::size_t height = std::size_t(std::max(picture.height, 0)) * std::size_t(scale);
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
        const auto [red, green, blue] = widened_colour(picture.palette[i]);
        head[kPaletteAt + 4 * i] = blue;
        head[kPaletteAt + 4 * i + 1] = green;
        head[kPaletteAt + 4 * i + 2] = red;
    }
    if (std::fwrite(head, 1, sizeof head, out) != sizeof head)
        return false;
    // Rows bottom-up, each scaled across once and written scale times; unscaled rows are written
    // where they lie, with their filler.
    if (stride == 0)
        return true;  // rows without pixels take no bytes
    std::vector<std::uint8_t> row(stride, 0);
    const std::size_t source_width = std::size_t(std::max(picture.width, 0));
    const std::uint8_t filler[4] = {};
    for (std::size_t r = std::size_t(std::max(picture.height, 0)); r-- > 0;) {
        const std::uint8_t* source = picture.pixels() + r * source_width;
        if (scale == 1) {
            if (std::fwrite(source, 1, width, out) != width ||
                (stride > width && std::fwrite(filler, 1, stride - width, out) != stride - width))
                return false;
            continue;
        }
        scale_row(source, source_width, scale, row.data());
        for (int copy = 0; copy < scale; ++copy)
            if (std::fwrite(row.data(), 1, stride, out) != stride)
                return false;
    }
    return true;
}

bool write_png(std::FILE* out, const IndexedPicture& picture, int scale) {
    if (picture.width <= 0 || picture.height <= 0 || scale < 1)
        return false;
    Colours colours;
    for (std::size_t i = 0; i < 256; ++i)
        colours[i] = widened_colour(picture.palette[i]);
    const std::size_t width = std::size_t(picture.width) * std::size_t(scale);
    std::vector<std::uint8_t> rgb(width * 3);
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
    return write_png_rows(h.png, h.info, picture, scale, colours, rgb.data()) && !writing.failed;
}

} // namespace tilvarex::view
