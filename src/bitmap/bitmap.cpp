#include "bitmap/bitmap.h"

#include <algorithm>

namespace tilvarex {
namespace {

std::uint16_t read_u16le(const BitmapHeader& h, std::size_t at) {
    return static_cast<std::uint16_t>(h.bytes[at] | h.bytes[at + 1] << 8);
}

std::uint32_t read_u32le(const BitmapHeader& h, std::size_t at) {
    return std::uint32_t(read_u16le(h, at)) | std::uint32_t(read_u16le(h, at + 2)) << 16;
}

// How many bytes the stream holds from here to its end, or -1 when it cannot tell (a pipe, a
// FIFO, a file too large for ftell on the platform). The position is left where it was.
long bytes_left(std::FILE* in) {
    const long here = std::ftell(in);
    if (here < 0 || std::fseek(in, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(in);
    if (std::fseek(in, here, SEEK_SET) != 0)
        return -1;  // cannot go back: let the read that follows find the fault
    return end >= here ? end - here : -1;
}

} // namespace

std::size_t read_bitmap_header(std::FILE* in, BitmapHeader& header) {
    header = BitmapHeader{};
    return std::fread(header.bytes.data(), 1, header.bytes.size(), in);
}

bool is_256_colour(const BitmapHeader& header) {
    return read_u16le(header, kBitsPerPixelOffset) == 8;
}

std::int64_t pixel_block_size(const BitmapHeader& header) {
    const auto field = static_cast<std::int32_t>(read_u32le(header, kFileSizeOffset));
    return std::int64_t(field) - std::int64_t(kHeadSize);
}

ImageGeometry image_geometry(const BitmapHeader& header) {
    ImageGeometry g;
    g.width = static_cast<std::int16_t>(read_u16le(header, kWidthOffset));
    g.height = static_cast<std::int16_t>(read_u16le(header, kHeightOffset));
    g.stride = static_cast<std::uint16_t>((g.width + 3) & 0xFFFC);
    return g;
}

BitmapStatus read_pixel_block(std::FILE* in, std::size_t size, PixelBlock& block) {
    block = PixelBlock{};
    // Trust the file's own length for the first allocation only when it holds the whole block;
    // otherwise grow step by step, so that memory follows what the reads deliver.
    constexpr std::size_t kFirstStep = std::size_t(1) << 20;
    const long left = bytes_left(in);
    std::size_t capacity = (left >= 0 && std::uint64_t(left) >= size) ? size : std::min(size, kFirstStep);

    std::size_t filled = 0;
    for (;;) {
        // Never ask malloc for 0 bytes: it may answer with a null pointer.
        auto* grown = static_cast<std::uint8_t*>(std::realloc(block.data.get(), std::max<std::size_t>(capacity, 1)));
        if (grown == nullptr)
            return BitmapStatus::out_of_memory;
        block.data.release();
        block.data.reset(grown);

        const std::size_t wanted = capacity - filled;
        const std::size_t got = wanted == 0 ? 0 : std::fread(grown + filled, 1, wanted, in);
        filled += got;
        if (got < wanted)
            return std::ferror(in) ? BitmapStatus::read_error : BitmapStatus::truncated;
        if (filled == size)
            break;
        capacity = size - capacity > capacity ? 2 * capacity : size;
    }
    block.size = size;
    return BitmapStatus::ok;
}

BitmapStatus load_bitmap(std::FILE* in, Bitmap& bitmap) {
    const std::size_t delivered = read_bitmap_header(in, bitmap.header);
    if (std::ferror(in))
        return BitmapStatus::read_error;
    if (!is_256_colour(bitmap.header))
        return BitmapStatus::not_256_colour;

    const std::int64_t block_size = pixel_block_size(bitmap.header);
    if (block_size < 0)
        return BitmapStatus::negative_block_size;

    const ImageGeometry g = image_geometry(bitmap.header);
    if (g.height > 0 && g.width <= -4)
        return BitmapStatus::width_out_of_range;
    if (std::uint64_t(row_count(g)) * g.stride > std::uint64_t(block_size))
        return BitmapStatus::data_too_short;
    if (delivered < kHeadSize)
        return BitmapStatus::truncated;

    const BitmapStatus read = read_pixel_block(in, std::size_t(block_size), bitmap.block);
    if (read != BitmapStatus::ok)
        return read;
    bitmap.geometry = g;
    return BitmapStatus::ok;
}

} // namespace tilvarex
