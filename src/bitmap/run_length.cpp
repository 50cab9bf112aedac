#include "bitmap/run_length.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tilvarex {
namespace {

constexpr std::size_t kWide = 16;  // pixels a short run or short copy writes at once

// What is left of the stream in the buffer: [at, end).
struct Window {
    const std::uint8_t* at;
    const std::uint8_t* end;
    std::size_t left() const { return std::size_t(end - at); }
};

// Hands out the stream from a buffer of reads, with the few bytes of any one code side by side.
class Reader {
public:
    explicit Reader(ByteSource& source) : source_(source) {}

    Window start() const { return {buffer_.data(), buffer_.data()}; }
    // Moves what is left to the front and reads until n bytes (n <= 260) are there or the input
    // ends. kWide bytes past the end of a window may be read: they are junk, never used.
    Window refill(Window w, std::size_t n) {
        const std::size_t kept = w.left();
        std::memmove(buffer_.data(), w.at, kept);
        std::size_t have = kept;
        while (have < n && !ended_) {
            const std::size_t got = source_.read(buffer_.data() + have, kBytes - have);
            ended_ = got == 0;
            have += got;
        }
        return {buffer_.data(), buffer_.data() + have};
    }
    bool failed() const { return source_.failed(); }

private:
    static constexpr std::size_t kBytes = std::size_t(1) << 16;
    ByteSource& source_;
    std::array<std::uint8_t, kBytes + kWide> buffer_{};
    bool ended_ = false;
};

// kWide pixels holding a pattern of 8 bytes.
void put_wide(std::uint8_t* at, std::uint64_t pattern) {
    std::memcpy(at, &pattern, 8);
    std::memcpy(at + 8, &pattern, 8);
}

// Write false: only check the stream.
template <bool Rle4, bool Write>
ReadStatus decode(ByteSource& source, std::size_t width, std::size_t height, std::size_t storedRowPixels,
                    std::uint8_t* pixels) {
    const std::size_t pitch = width + kRunLengthRowSlack;
    Reader in(source);
    Window w = in.start();
    // y counts stored rows, 0 being the bottom row of the picture. What a wide write puts past its
    // run lies in the kWide pixels from x on: every later write starts at x and covers that much
    // (or runs to the width), so the skipped pixels there are all that ever needs zeroing.
    std::size_t x = 0, y = 0;
    std::uint8_t* row = Write && height > 0 ? pixels + (height - 1) * pitch : nullptr;
    // How far a run may reach in this row (nothing past the last row), and how far it is shown.
    std::size_t limit = height > 0 ? storedRowPixels : 0;

    // The stream skips from x to `to` in this row: those pixels are 0.
    auto skip_to = [&](std::size_t to) {
        const std::size_t end = std::min({to, x + kWide, width});
        if (row != nullptr && end > x)
            std::memset(row + x, 0, end - x);
    };
    auto next_rows = [&](std::size_t down) {
        skip_to(width);
        y += down;
        row = row != nullptr && y < height ? row - down * pitch : nullptr;
        limit = y < height ? storedRowPixels : 0;
    };
    // The end of the input: as good as an end of bitmap once every row is there.
    auto ended = [&] {
        if (in.failed())
            return ReadStatus::read_error;
        if (y < height)
            skip_to(width);
        const bool complete = y >= height || (y + 1 == height && x >= width);
        return complete ? ReadStatus::ok : ReadStatus::truncated;
    };
    auto have = [&](std::size_t n) {
        if (w.left() < n)
            w = in.refill(w, n);
        return w.left() >= n;
    };

    for (;;) {
        if (!have(2))
            return ended();
        const std::size_t count = w.at[0], value = w.at[1];
        if (count > 0) {  // an encoded run
            if (count > limit - x)
                return ReadStatus::data_corrupt;
            if constexpr (Write) {
                // One index, or the two nibbles in turn. A run that passes the limit check is in a
                // row of the picture; a short one may start in the filler, which the slack takes.
                const std::uint64_t pattern = Rle4 ? ((value >> 4) | (value & 15) << 8) * 0x0001000100010001ULL
                                                   : value * 0x0101010101010101ULL;
                if (count <= kWide) {
                    put_wide(row + x, pattern);
                } else if (x < width) {
                    const std::size_t shown = std::min(count, width - x);
                    for (std::size_t i = 0; i < shown; i += 8)
                        std::memcpy(row + x + i, &pattern, 8);  // the row's slack takes what passes shown
                }
            }
            x += count;
            w.at += 2;
            continue;
        }
        switch (value) {
        case 0:  // end of line; one past the last row writes nothing more
            w.at += 2;
            if (y < height)
                next_rows(1);
            x = 0;
            break;
        case 1:  // end of bitmap
            if (y < height)
                skip_to(width);
            return ReadStatus::ok;
        case 2: {  // delta; it may move to the very end of the picture, not past it
            if (!have(4))
                return ended();
            const std::size_t dx = w.at[2], dy = w.at[3];
            if (dx > storedRowPixels - x || dy > height - y || (y + dy == height && x + dx > 0))
                return ReadStatus::data_corrupt;
            if (dy > 0)
                next_rows(dy);
            else
                skip_to(x + dx);
            x += dx;
            w.at += 4;
            break;
        }
        default: {  // an absolute run, padded to a 16-bit boundary
            const std::size_t n = value, bytes = Rle4 ? (n + 1) / 2 : n, padded = bytes + (bytes & 1);
            if (n > limit - x)
                return ReadStatus::data_corrupt;
            if (!have(2 + padded))
                return ended();
            const std::uint8_t* run = w.at + 2;
            if constexpr (Write) {
                if (!Rle4 && n <= kWide)
                    std::memcpy(row + x, run, kWide);
                else if (x < width)
                    Rle4 ? widen_row(run, 4, std::min(n, width - x), row + x)
                         : void(std::memcpy(row + x, run, std::min(n, width - x)));
            }
            x += n;
            w.at += 2 + padded;
            break;
        }
        }
    }
}

} // namespace

ReadStatus decode_run_length(ByteSource& source, Compression compression, std::size_t width, std::size_t height,
                               std::size_t storedRowPixels, std::uint8_t* pixels) {
    const bool rle4 = compression == Compression::rle4;
    if (pixels == nullptr)
        return rle4 ? decode<true, false>(source, width, height, storedRowPixels, pixels)
                    : decode<false, false>(source, width, height, storedRowPixels, pixels);
    return rle4 ? decode<true, true>(source, width, height, storedRowPixels, pixels)
                : decode<false, true>(source, width, height, storedRowPixels, pixels);
}

} // namespace tilvarex
