/*
 * Builds PNG files in memory from PngImage descriptions using libpng. Each row's samples are first
 * packed into PNG row bytes. libpng then receives the header, an optional PLTE, an optional tRNS,
 * a fixed tEXt chunk and the row pointers. Its output is appended to a Bytes buffer through a
 * custom write callback. A libpng error long-jumps back into write_png, which returns false, and
 * png_file turns that false into an exception.
 */
#include "support/png_writer.h"

#include <csetjmp>
#include <stdexcept>

namespace fixture {

namespace {

// libpng calls this for each piece of output. The io pointer is the Bytes given to
// png_set_write_fn, so the pieces accumulate in file order.
extern "C" void append(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}
// The output lives in memory, so there is nothing to flush.
extern "C" void flush_nothing(png_structp) {}

} // namespace

// Grey, palette and any unrecognised colour type count as one channel.
int channels_of(int colourType) {
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// The rows packed as the PNG stores them (high bits first, 16-bit samples big-endian).
namespace {

std::vector<Bytes> packed_rows(const PngImage& s) {
    std::vector<Bytes> rows;
    const int channels = channels_of(s.colourType);
    for (const auto& row : s.samples) {
        // Row length in bytes is rounded up. Width 5 RGB at depth 8 gives (120 + 7) / 8 = 15, and
        // width 5 palette at depth 1 gives (5 + 7) / 8 = 1.
        Bytes packed((std::size_t(s.width) * channels * s.depth + 7) / 8, 0);
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (s.depth == 16) {
                packed[2 * i] = std::uint8_t(row[i] >> 8);
                packed[2 * i + 1] = std::uint8_t(row[i]);
            } else {
                // Sub-byte samples fill each byte from its high bits. At depth 2, sample 1 starts
                // at bit 2 and is shifted by 8 - 2 - 2 = 4. At depth 8 the shift is 0.
                const std::size_t bit = i * std::size_t(s.depth);
                packed[bit / 8] = std::uint8_t(packed[bit / 8] | row[i] << (8 - s.depth - bit % 8));
            }
        }
        rows.push_back(packed);
    }
    return rows;
}

} // namespace

bool write_png(const PngImage& s, Bytes& out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The packed rows and the pointers must stay alive until png_write_png, because png_set_rows
    // keeps only the pointers.
    std::vector<Bytes> rows = packed_rows(s);
    std::vector<png_bytep> pointers;
    for (Bytes& row : rows)
        pointers.push_back(row.data());
    std::vector<png_color> plte;
    for (const Colour& c : s.plte)
        plte.push_back({c.red, c.green, c.blue});
    // Any libpng error jumps back here. The structs are freed and false is returned, though out
    // may already hold a partial file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, append, flush_nothing);
    png_set_check_for_invalid_index(png, 0);  // indices past PLTE are written on purpose
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.depth, s.colourType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // An empty plte writes no PLTE chunk.
    if (!plte.empty())
        png_set_PLTE(png, info, plte.data(), int(plte.size()));
    // Per-entry alpha wins when both tRNS forms are set. A one-value trnsColour is a grey key,
    // otherwise its first three values are red, green and blue.
    if (!s.trnsAlpha.empty()) {
        png_set_tRNS(png, info, s.trnsAlpha.data(), int(s.trnsAlpha.size()), nullptr);
    } else if (!s.trnsColour.empty()) {
        png_color_16 colour{};
        if (s.trnsColour.size() == 1)
            colour.gray = s.trnsColour[0];
        else
            colour.red = s.trnsColour[0], colour.green = s.trnsColour[1], colour.blue = s.trnsColour[2];
        png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    // The key and text arrays are locals that png_write_png reads before this function returns.
    png_text text{};
    char key[] = "Comment", value[] = "an ancillary chunk";
    text.compression = PNG_TEXT_COMPRESSION_NONE;
    text.key = key;
    text.text = value;
    png_set_text(png, info, &text, 1);
    png_set_rows(png, info, pointers.data());
    // PNG_TRANSFORM_IDENTITY writes the rows exactly as packed.
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Used where a refusal can only mean a broken test, so it throws std::runtime_error instead of
// returning false.
Bytes png_file(const PngImage& s) {
    Bytes out;
    if (!write_png(s, out))
        throw std::runtime_error("png_file: libpng refused the picture");
    return out;
}


} // namespace fixture
