#include "png/png_reader.h"

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string_view>
#include <vector>

#include <png.h>

#include "picture/byte_source.h"
#include "format/byte_order.h"
#include "palette/palette.h"

namespace tilvarex {
namespace {

constexpr std::uint32_t kLargest = 32767;

// What libpng reads from, and what its callbacks found. Plain data only: libpng leaves a fault by
// longjmp, past any destructor, so the frames it leaves own no memory (the decoder does).
struct Reading {
    ByteSource source;             // the lead first, then the stream
    bool ended = false;            // the file ended before libpng had what it asked for
    bool corruptData = false;      // the pixel stream had a fault libpng let pass (a benign error)
    bool outOfMemory = false;      // an allocation of libpng's failed: outOfMemory and its size
    std::size_t asked = 0;
};

extern "C" void read_bytes(png_structp png, png_bytep to, png_size_t n) {
    auto* r = static_cast<Reading*>(png_get_io_ptr(png));
    if (r->source.read(to, n) != n) {
        r->ended = !r->source.failed();
        png_error(png, "the file ends here");
    }
}

extern "C" void on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// libpng's allocations, so that one that fails is told from a fault of the file.
extern "C" png_voidp allocate(png_structp png, png_alloc_size_t size) {
    void* memory = std::malloc(size);
    if (memory == nullptr) {
        auto* r = static_cast<Reading*>(png_get_mem_ptr(png));
        r->outOfMemory = true;
        r->asked = size;
    }
    return memory;
}

extern "C" void release(png_structp, png_voidp memory) { std::free(memory); }

// libpng's benign errors and warnings. One about the image data (a wrong Adler-32 after the last
// row, say) means the pixels cannot be trusted; one about an ancillary chunk is nothing to us.
extern "C" void on_warning(png_structp png, png_const_charp message) {
    if (std::string_view(message).starts_with("IDAT"))
        static_cast<Reading*>(png_get_io_ptr(png))->corruptData = true;
}

// What the file's own palette or its grey levels give.
struct Layout {
    std::uint32_t width = 0, height = 0;
    int colourType = 0, depth = 0;
    bool interlaced = false;
    std::size_t channels = 1;       // bytes a pixel after the transforms: 1; 3 for truecolour, 4 with alpha
    std::size_t entries = 0;        // PLTE's entries, of an indexed picture
    std::array<std::uint8_t, 256> entryAlpha{};  // tRNS for indices and greys of 1 to 8 bits
};

// The seven passes of Adam7 (or the one pass of a plain image): where each starts and how far
// apart its pixels are.
struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
constexpr Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                            {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
constexpr Pass kWhole = {0, 0, 1, 1};

std::uint32_t pass_size(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
    return size > start ? (size - start + step - 1) / step : 0;
}

// Reads IHDR and sets the transforms: one byte a pixel (indices or greys as stored, 16-bit
// samples cut to their high byte), or red, green and blue for truecolour, with alpha where the
// file gives it (an alpha channel, or a tRNS colour). Grey with alpha drops its alpha, unless
// alpha makes pixels transparent: then it, and 16-bit grey with a tRNS grey, become red, green,
// blue and alpha. tRNS for indices and 1- to 8-bit greys is each entry's alpha. Plain data only
// in this frame and in decode_rows(), for libpng's longjmp.
bool read_head(png_structp png, png_infop info, Layout& layout, Palette& palette, Transparency transparency) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_info(png, info);
    layout.width = png_get_image_width(png, info);
    layout.height = png_get_image_height(png, info);
    layout.colourType = png_get_color_type(png, info);
    layout.depth = png_get_bit_depth(png, info);
    layout.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
    if (layout.depth < 8)
        png_set_packing(png);
    if (layout.depth == 16)
        png_set_strip_16(png);
    layout.entryAlpha.fill(255);
    const bool trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    const bool grey = (layout.colourType & PNG_COLOR_MASK_COLOR) == 0;
    const bool greyAsColour = grey && transparency == Transparency::alpha &&
                              ((layout.colourType & PNG_COLOR_MASK_ALPHA) || (trns && layout.depth == 16));
    if (layout.colourType == PNG_COLOR_TYPE_PALETTE || (grey && !greyAsColour)) {
        if (layout.colourType & PNG_COLOR_MASK_ALPHA)
            png_set_strip_alpha(png);
        png_bytep alpha = nullptr;
        int count = 0;
        png_color_16p colour = nullptr;
        if (trns && png_get_tRNS(png, info, &alpha, &count, &colour) != 0) {
            if (layout.colourType == PNG_COLOR_TYPE_PALETTE && alpha != nullptr)
                for (int i = 0; i < count && i < 256; ++i)
                    layout.entryAlpha[std::size_t(i)] = alpha[i];
            else if (grey && layout.depth <= 8 && colour != nullptr && colour->gray < 256)
                layout.entryAlpha[colour->gray] = 0;
        }
        layout.channels = 1;
    } else {
        if (greyAsColour)
            png_set_gray_to_rgb(png);
        if (trns)
            png_set_tRNS_to_alpha(png);
        layout.channels = (layout.colourType & PNG_COLOR_MASK_ALPHA) || trns ? 4 : 3;
    }
    png_read_update_info(png, info);

    if (layout.colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) != 0) {
            layout.entries = std::size_t(std::clamp(count, 0, 256));
            for (std::size_t i = 0; i < layout.entries; ++i)
                palette[i] = {entries[i].blue, entries[i].green, entries[i].red};
        }
    } else if (layout.channels == 1) {
        const unsigned top = layout.depth >= 8 ? 255 : (1u << layout.depth) - 1;
        for (unsigned v = 0; v <= top; ++v) {
            const auto grey = std::uint8_t(v * 255 / top);
            palette[v] = {grey, grey, grey};
        }
    }
    return true;
}

// Decodes every row of every pass into `row` and from there to its place in the picture (one
// byte a pixel, top row first): indices and greys as they are, truecolour through the builder.
// With no pixels (nullptr) the rows are only decoded. Counts the rows read, so that a fault after
// the last one can be told from one before.
bool decode_rows(png_structp png, const Layout& layout, std::uint8_t* pixels, std::uint8_t* row,
                 std::uint8_t* indices, PaletteBuilder& builder, std::size_t& rowsRead, bool& outOfMemory) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    const int passes = layout.interlaced ? 7 : 1;
    for (int p = 0; p < passes; ++p) {
        const Pass pass = layout.interlaced ? kAdam7[p] : kWhole;
        const std::uint32_t columns = pass_size(layout.width, pass.x0, pass.dx);
        const std::uint32_t rows = pass_size(layout.height, pass.y0, pass.dy);
        if (columns == 0)
            continue;
        for (std::uint32_t i = 0; i < rows; ++i) {
            std::uint8_t* target = pixels ? pixels + std::size_t(pass.y0 + i * pass.dy) * layout.width : nullptr;
            // A whole row of one byte a pixel goes straight to its place.
            const bool whole = target != nullptr && pass.dx == 1;
            png_read_row(png, whole && layout.channels == 1 ? target : row, nullptr);
            ++rowsRead;
            if (target == nullptr || (whole && layout.channels == 1))
                continue;
            const std::uint8_t* from = row;
            if (layout.channels >= 3) {
                const std::uint64_t at = std::uint64_t(pass.y0 + i * pass.dy) * layout.width + pass.x0;
                std::uint8_t* const out = whole ? target : indices;
                if (!(layout.channels == 4 ? builder.map_rgba(row, columns, out, at, pass.dx)
                                           : builder.map(row, columns, out, at, pass.dx))) {
                    outOfMemory = true;
                    return false;
                }
                if (whole)
                    continue;
                from = indices;
            }
            for (std::uint32_t x = 0; x < columns; ++x)
                target[pass.x0 + x * pass.dx] = from[x];
        }
    }
    return true;
}

// What remains after the rows: the end of the pixel stream (its Adler-32) and the chunks up to
// IEND. False on any fault, an early end of the file included.
bool read_end(png_structp png) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_read_end(png, nullptr);
    return true;
}

std::size_t rows_to_read(const Layout& layout) {
    if (!layout.interlaced)
        return layout.height;
    std::size_t rows = 0;
    for (const Pass& pass : kAdam7)
        if (pass_size(layout.width, pass.x0, pass.dx) > 0)
            rows += pass_size(layout.height, pass.y0, pass.dy);
    return rows;
}

// Decodes up to `count` plain rows of one byte a pixel straight into `rows`, `stride` apart.
// Plain data in this frame, for libpng's longjmp.
bool decode_plain_rows(png_structp png, std::uint8_t* rows, std::size_t count, std::size_t stride,
                       std::size_t& rowsRead) {
    if (setjmp(png_jmpbuf(png)))
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        png_read_row(png, rows + i * stride, nullptr);
        ++rowsRead;
    }
    return true;
}

// One PNG being read: libpng's state, what it reads from, and the layout its head gave. It stays
// at one address (libpng holds pointers to `reading_`), and it outlives load_png() when the rows
// are decoded as they are written.
class PngDecoder final : public RowSource {
public:
    PngDecoder(std::FILE* in, const Lead& lead) : lead_(lead), reading_{ByteSource(in, lead_.bytes.data(), lead_.size)} {}
    PngDecoder(const PngDecoder&) = delete;
    PngDecoder& operator=(const PngDecoder&) = delete;
    ~PngDecoder() override { png_destroy_read_struct(&png_, info_ ? &info_ : nullptr, nullptr); }

    // Reads the head, then the rows: all of them now, or (with a window, for rows of one byte a
    // pixel stored top row first) none yet, handing `self` to the picture as its rows' source.
    ReadStatus read(Picture& picture, ReadFacts& facts, const LoadOptions& options,
                      std::unique_ptr<PngDecoder>& self);
    ReadStatus fill(std::uint8_t* rows, std::size_t count, std::size_t stride) override;

private:
    // Why the reading stopped, from what the callbacks found.
    ReadStatus fault(ReadFacts* facts) const {
        if (reading_.outOfMemory) {
            if (facts != nullptr)
                facts->bytesAsked = reading_.asked;
            return ReadStatus::out_of_memory;
        }
        if (reading_.source.failed())
            return ReadStatus::read_error;
        return reading_.ended ? ReadStatus::truncated : ReadStatus::data_corrupt;
    }
    // After the last row: the end of the pixel stream (its Adler-32) and the chunks up to IEND;
    // only an end of the file may stand in for the rest.
    ReadStatus check_end() {
        if ((!read_end(png_) && !reading_.ended) || reading_.corruptData)
            return reading_.outOfMemory          ? fault(nullptr)
                   : reading_.source.failed() ? ReadStatus::read_error
                                              : ReadStatus::data_corrupt;
        return ReadStatus::ok;
    }

    Lead lead_;  // the bytes read before libpng started
    Reading reading_;
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
    Layout layout_;
    std::size_t rowsRead_ = 0;
};

ReadStatus PngDecoder::fill(std::uint8_t* rows, std::size_t count, std::size_t stride) {
    if (!decode_plain_rows(png_, rows, count, stride, rowsRead_))
        return fault(nullptr);
    return rowsRead_ == layout_.height ? check_end() : ReadStatus::ok;
}

ReadStatus PngDecoder::read(Picture& picture, ReadFacts& facts, const LoadOptions& options,
                              std::unique_ptr<PngDecoder>& self) {
    // The size is looked at before libpng reads anything: IHDR is the first chunk, and its width
    // and height are the first 8 bytes of its data.
    constexpr std::size_t kIhdrFields = 8 + 8 + 8;
    const std::uint8_t* read = lead_.bytes.data();
    if (lead_.size < kIhdrFields)
        return reading_.source.shortfall();
    if (std::memcmp(read + 12, "IHDR", 4) == 0) {
        const std::uint32_t width = std::uint32_t(read_u16be(read + 16)) << 16 | read_u16be(read + 18);
        const std::uint32_t height = std::uint32_t(read_u16be(read + 20)) << 16 | read_u16be(read + 22);
        if (width == 0 || width > kLargest || height == 0 || height > kLargest)
            return ReadStatus::size_out_of_range;
    }

    png_ = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &reading_, on_error, on_warning, &reading_, allocate,
                                    release);
    if (png_ == nullptr)
        return ReadStatus::out_of_memory;
    info_ = png_create_info_struct(png_);
    if (info_ == nullptr)
        return ReadStatus::out_of_memory;
    png_set_read_fn(png_, &reading_, read_bytes);
    png_set_crc_action(png_, PNG_CRC_DEFAULT, PNG_CRC_WARN_DISCARD);
    png_set_user_limits(png_, kLargest, kLargest);
    png_set_check_for_invalid_index(png_, 0);  // an index past PLTE is kept: its entry is black
    // Ancillary chunks but tRNS (the alpha of entries or a colour) change nothing here, so libpng
    // passes over them as it does over unknown
    // ones, reading them through without keeping them: a chunk whose length claims gigabytes
    // costs no memory, and the file's end comes where the chunk says it is.
    static constexpr png_byte kAncillary[] = "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0"
                                             "sBIT\0sCAL\0sPLT\0sRGB\0sTER\0tEXt\0tIME\0zTXt";
    png_set_keep_unknown_chunks(png_, PNG_HANDLE_CHUNK_NEVER, kAncillary, int(sizeof kAncillary / 5));
    png_set_chunk_malloc_max(png_, std::size_t(1) << 20);

    if (!read_head(png_, info_, layout_, picture.palette, options.transparency))
        return fault(&facts);
    facts.depth = unsigned(layout_.depth * (layout_.channels >= 3 ? 3 : 1));
    facts.paletteEntries = layout_.entries;
    facts.entryAlpha = layout_.entryAlpha;
    const std::size_t width = layout_.width, height = layout_.height;
    picture.geometry = geometry_of(std::int16_t(width), std::int16_t(height));

    // Rows of one byte a pixel stored top row first go out as they are decoded, a window at a
    // time; their faults then end the reading of the rows.
    if (options.windowBytes > 0 && layout_.channels == 1 && !layout_.interlaced) {
        const std::size_t rowsPerWindow = std::clamp<std::size_t>(options.windowBytes / width, 1, height);
        if (!allocate_block(picture.block, rowsPerWindow * width, false, facts.bytesAsked))
            return ReadStatus::out_of_memory;
        picture.rows = DecodedRows{std::move(self), width, rowsPerWindow};
        return ReadStatus::ok;
    }

    // zlib inflates one byte to at most 1032, and a pixel takes at least one bit of the inflated
    // rows: a picture larger than 8 x 1032 times what is left of the file cannot all be there. Its
    // rows are then only decoded, never kept, and the decoder finds what is wrong, so a small file
    // that claims a large picture costs no large allocation.
    const std::int64_t left = reading_.source.left();
    const bool possible = left < 0 || std::uint64_t(width) * height <= 8 * 1032 * std::uint64_t(left);
    if (possible && !allocate_block(picture.block, width * height, false, facts.bytesAsked))
        return ReadStatus::out_of_memory;
    std::vector<std::uint8_t> row, indices;
    try {
        row.resize(width * 4 + PaletteBuilder::kSlack);
        indices.resize(width);
    } catch (const std::bad_alloc&) {
        facts.bytesAsked = width * 4;
        return ReadStatus::out_of_memory;
    }
    // Only truecolour is numbered by the builder, which takes entry 0 for transparent pixels.
    PaletteBuilder builder(picture.palette, PaletteBuilder::Order::rgb,
                           layout_.channels >= 3 ? palette_choice(options) : PaletteChoice());
    if (layout_.interlaced)
        builder.out_of_order();
    bool outOfMemory = false;
    const bool decoded = decode_rows(png_, layout_, picture.block.data.get(), row.data(), indices.data(), builder,
                                     rowsRead_, outOfMemory);
    if (outOfMemory) {
        facts.bytesAsked = PaletteBuilder::kCountingBytes;
        return ReadStatus::out_of_memory;
    }
    if (!decoded)
        return fault(&facts);
    if (const ReadStatus end = check_end(); end != ReadStatus::ok)
        return end;
    if (rows_to_read(layout_) != rowsRead_ || !possible)
        return ReadStatus::data_corrupt;

    if (layout_.channels >= 3) {
        facts.colours = builder.colours();
        facts.words = builder.words();
        facts.built = true;
        facts.alphaChannel = layout_.channels == 4;
        facts.transparentPixels = builder.transparent_pixels();
        facts.partlyTransparentPixels = builder.partly_transparent_pixels();
        if (!builder.fits())
            return ReadStatus::too_many_colours;
        if (options.byWords || options.given != nullptr) {
            facts.merges = builder.merges();
            facts.missing = builder.missing();
            facts.truecolourMapped = true;
        }
        if (layout_.interlaced && options.given == nullptr)
            number_in_order_of_appearance(picture.block.data.get(), width, height, picture.palette,
                                          options.byWords ? builder.words() : builder.colours(),
                                          options.transparency != Transparency::none);
    }
    picture.rows = MemoryRows{picture.block.data.get(), std::ptrdiff_t(width)};
    return ReadStatus::ok;
}

} // namespace

bool is_png(const Lead& lead) {
    return lead.size >= sizeof kPngSignature && std::memcmp(lead.bytes.data(), kPngSignature, sizeof kPngSignature) == 0;
}

ReadStatus load_png(std::FILE* in, const Lead& lead, Picture& picture, ReadFacts& facts,
                    const LoadOptions& options) {
    try {
        auto decoder = std::make_unique<PngDecoder>(in, lead);
        PngDecoder& reading = *decoder;
        return reading.read(picture, facts, options, decoder);
    } catch (const std::bad_alloc&) {
        facts.bytesAsked = sizeof(PngDecoder);
        return ReadStatus::out_of_memory;
    }
}

} // namespace tilvarex
