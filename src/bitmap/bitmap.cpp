#include "bitmap/bitmap.h"

#include <algorithm>
#include <vector>

#include "bitmap/head.h"
#include "bitmap/rows.h"
#include "bitmap/run_length.h"
#include "palette/palette.h"
#include "system/system.h"

namespace tilvarex {
namespace {

// The fixed reading: the checks in their order, then the block; rows are found from its end.
ReadStatus load_fixed(std::FILE* in, const BitmapHeader& header, std::size_t delivered,
                        const LoadOptions& options, Picture& picture, ReadFacts& facts) {
    facts.depth = read_u16le(&header.bytes[kBitsPerPixelOffset]);
    if (!is_256_colour(header))
        return ReadStatus::not_256_colour;
    const std::int64_t block_size = pixel_block_size(header);
    if (block_size < 0)
        return ReadStatus::negative_block_size;
    const ImageGeometry g = image_geometry(header);
    if (g.height > 0 && g.width <= -4)
        return ReadStatus::width_out_of_range;
    const std::uint64_t rows_bytes = std::uint64_t(row_count(g)) * g.stride;
    if (rows_bytes > std::uint64_t(block_size))
        return ReadStatus::data_too_short;
    if (delivered < kHeadSize)
        return ReadStatus::truncated;

    // The top row is stored last, so the rows are the end of the block. The surplus before them is
    // never visited: it is passed over (a seek on a file) rather than read, so a file-size field
    // larger than the picture costs neither memory nor reading, and a file that does not hold the
    // whole block is still found truncated.
    ByteSource source(in, nullptr, 0);
    if (!source.skip(std::uint64_t(block_size) - rows_bytes))
        return source.shortfall();
    if (const ReadStatus read =
            place_rows(source, g.stride, row_count(g), false, options.windowBytes, picture, facts.bytesAsked);
        read != ReadStatus::ok)
        return read;
    picture.geometry = g;
    picture.palette = fixed_palette(header);
    facts.paletteEntries = 256;
    return ReadStatus::ok;
}

// Truecolour rows, each turned into red, green and blue and given the index of its colour as it
// is read, into a picture of one byte a pixel; the palette is the colours in the order they first
// appear, top row first. More than 256 colours are counted and refused.
ReadStatus read_truecolour_rows(ByteSource& source, const DescribedLayout& layout, const LoadOptions& options,
                                  Picture& picture, ReadFacts& facts) {
    const std::size_t width = layout.width, height = layout.height;
    const std::int64_t left = source.left();
    if (left >= 0 && std::uint64_t(left) < std::uint64_t(layout.storedRowBytes) * height)
        return ReadStatus::truncated;
    if (!allocate_block(picture.block, width * height, false, facts.bytesAsked))
        return ReadStatus::out_of_memory;
    const TruecolourRows rows(layout.masks, layout.depth);
    // Plain blue, green, red rows are mapped where they are read; others through red, green, blue.
    // Rows with an alpha mask go through red, green, blue and alpha.
    const bool plain = rows.plain() && !rows.has_alpha();
    // Bottom-up rows of a file are read top row first, a window of rows at a time from the end of
    // the pixels back, so that the colours are numbered as they first appear in one pass; rows
    // that cannot be sought (a pipe) are read bottom row first and numbered again afterwards.
    const std::size_t rowBytes = layout.storedRowBytes;
    std::fpos_t start{};
    const bool topFirst = layout.topDown || (left >= 0 && source.position(start));
    const std::size_t rowsPerWindow =
        layout.topDown || !topFirst
            ? 1
            : std::clamp<std::size_t>(kRowWindowBytes / std::max<std::size_t>(rowBytes, 1), 1, std::max<std::size_t>(height, 1));
    std::vector<std::uint8_t> stored(rowsPerWindow * rowBytes + PaletteBuilder::kSlack),
        rgb(plain ? 0 : width * 4 + PaletteBuilder::kSlack);
    PaletteBuilder builder(picture.palette, plain ? PaletteBuilder::Order::bgr : PaletteBuilder::Order::rgb,
                           palette_choice(options));
    if (!topFirst)
        builder.out_of_order();
    std::size_t windowFirst = 0, windowCount = 0;  // the rows, top first, that the window holds
    for (std::size_t i = 0; i < height; ++i) {
        const std::uint8_t* row = stored.data();
        if (layout.topDown || !topFirst) {
            if (source.read(stored.data(), rowBytes) != rowBytes)
                return source.shortfall();
        } else {
            if (i >= windowFirst + windowCount) {
                windowFirst = i;
                windowCount = std::min(rowsPerWindow, height - i);
                // The window's rows are stored bottom row first, after the rows below them.
                if (!seek_from(source.stream(), start, std::uint64_t(height - i - windowCount) * rowBytes) ||
                    std::fread(stored.data(), 1, windowCount * rowBytes, source.stream()) != windowCount * rowBytes)
                    return source.shortfall();
            }
            row = stored.data() + (windowCount - 1 - (i - windowFirst)) * rowBytes;
        }
        const std::size_t r = topFirst ? i : height - 1 - i;
        std::uint8_t* out = picture.block.data.get() + r * width;
        bool mapped = false;
        if (rows.rgba_as_stored()) {
            mapped = builder.map_rgba(row, width, out, std::uint64_t(r) * width);
        } else if (rows.has_alpha()) {
            rows.to_rgba(row, width, rgb.data());
            mapped = builder.map_rgba(rgb.data(), width, out, std::uint64_t(r) * width);
        } else if (!plain) {
            rows.to_rgb(row, width, rgb.data());
            mapped = builder.map(rgb.data(), width, out, std::uint64_t(r) * width);
        } else {
            mapped = layout.depth == 24 ? builder.map(row, width, out, std::uint64_t(r) * width)
                                        : builder.map4(row, width, out, std::uint64_t(r) * width);
        }
        if (!mapped) {
            facts.bytesAsked = PaletteBuilder::kCountingBytes;
            return ReadStatus::out_of_memory;
        }
    }
    facts.colours = builder.colours();
    facts.words = builder.words();
    facts.built = true;
    facts.alphaChannel = rows.has_alpha();
    facts.transparentPixels = builder.transparent_pixels();
    facts.partlyTransparentPixels = builder.partly_transparent_pixels();
    if (!builder.fits())
        return ReadStatus::too_many_colours;
    if (options.byWords || options.given != nullptr) {
        facts.merges = builder.merges();
        facts.missing = builder.missing();
        facts.truecolourMapped = true;
    }
    // Rows read bottom row first were numbered from the bottom: number them from the top (a given
    // palette numbers them itself).
    if (!topFirst && options.given == nullptr)
        number_in_order_of_appearance(picture.block.data.get(), width, height, picture.palette,
                                      options.byWords ? builder.words() : builder.colours(),
                                      options.transparency != Transparency::none);
    if (width > 0)
        picture.rows = MemoryRows{picture.block.data.get(), std::ptrdiff_t(width)};
    return ReadStatus::ok;
}

// A head that describes itself: depth, compression, size range, palette and pixels present,
// run-length stream, allocation, in that order.
ReadStatus load_described(std::FILE* in, const BitmapHeader& header, std::size_t delivered,
                            const LoadOptions& options, Picture& picture, ReadFacts& facts) {
    const DescribedHead head = read_described_head(header);
    facts.depth = head.depth;
    DescribedLayout layout;
    if (const ReadStatus checked = check_described_head(head, header, layout); checked != ReadStatus::ok)
        return checked;

    // What was read with the head, and the rest of a palette that reaches past it.
    std::vector<std::uint8_t> front(header.bytes.begin(), header.bytes.begin() + std::ptrdiff_t(delivered));
    const std::size_t paletteEnd = std::max(layout.paletteStart + layout.entries * layout.entrySize, layout.masksEnd);
    if (paletteEnd > front.size()) {
        if (delivered < kHeadSize)
            return ReadStatus::truncated;
        front.resize(paletteEnd);
        const std::size_t more = paletteEnd - delivered;
        if (std::fread(front.data() + delivered, 1, more, in) != more)
            return short_read(in);
    }
    if (!is_truecolour(layout.depth))
        facts.paletteEntries = layout.entries;
    for (std::size_t i = 0; i < layout.entries; ++i) {
        const std::uint8_t* entry = &front[layout.paletteStart + i * layout.entrySize];
        picture.palette[i] = {entry[0], entry[1], entry[2]};
    }

    // The pixels: part of what was already read, or further on in the input.
    const bool pending = layout.pixelStart < front.size();
    ByteSource source(in, pending ? front.data() + layout.pixelStart : nullptr,
                      pending ? front.size() - layout.pixelStart : 0);
    if (!pending && !source.skip(layout.pixelStart - front.size()))
        return source.shortfall();

    const std::size_t width = layout.width, height = layout.height;
    picture.geometry = geometry_of(std::int16_t(width), std::int16_t(height));
    if (options.tableOnly)
        return ReadStatus::ok;  // no rows: run-length data may claim any picture from a few bytes
    if (is_truecolour(layout.depth))
        return read_truecolour_rows(source, layout, options, picture, facts);
    // 8-bit rows are used where they lie, filler and all.
    if (layout.compression == Compression::none && layout.depth == 8)
        return place_rows(source, layout.storedRowBytes, height, layout.topDown, options.windowBytes, picture,
                          facts.bytesAsked);

    // Everything else is decoded into rows of its own, top row first.
    ReadStatus status;
    std::size_t pitch = width;
    if (layout.compression != Compression::none) {
        // Run-length data may decode to any picture. It starts as zeros, since what the stream
        // skips is index 0.
        pitch = width + kRunLengthRowSlack;
        const bool allocated = allocate_block(picture.block, pitch * height, true, facts.bytesAsked);
        status = decode_run_length(source, layout.compression, width, height, layout.storedRowPixels,
                                   picture.block.data.get());
        if (status == ReadStatus::ok && !allocated)
            status = ReadStatus::out_of_memory;  // the stream was checked all the same
    } else {
        status = read_packed_rows(source, layout.depth, width, height, layout.storedRowBytes, layout.topDown,
                                  picture.block, facts.bytesAsked);
    }
    if (status == ReadStatus::ok && width > 0)
        picture.rows = MemoryRows{picture.block.data.get(), std::ptrdiff_t(pitch)};
    return status;
}

} // namespace

bool is_described_bitmap(const Lead& lead) { return describes_itself(BitmapHeader{lead.bytes}); }

ReadStatus load_bitmap(std::FILE* in, const Lead& lead, Picture& picture, ReadFacts& facts,
                       const LoadOptions& options) {
    const BitmapHeader header{lead.bytes};
    facts.fileSizeField = std::int32_t(read_u32le(&header.bytes[kFileSizeOffset]));
    facts.fixedLayout = !describes_itself(header);
    return facts.fixedLayout ? load_fixed(in, header, lead.size, options, picture, facts)
                             : load_described(in, header, lead.size, options, picture, facts);
}

} // namespace tilvarex
