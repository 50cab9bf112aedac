#include "bitmap/run_length.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace tilvarex {
namespace {

// Hands the stream out byte by byte from a buffer of reads.
class Reader {
public:
    explicit Reader(ByteSource& source) : source_(source) {}

    // The next byte, or -1 at the end of the input.
    int next() {
        if (at_ == end_ && !refill())
            return -1;
        return buffer_[at_++];
    }
    // Exactly n bytes, or false at the end of the input.
    bool take(std::uint8_t* to, std::size_t n) {
        while (n > 0) {
            if (at_ == end_ && !refill())
                return false;
            const std::size_t part = std::min(n, end_ - at_);
            std::memcpy(to, buffer_.data() + at_, part);
            at_ += part;
            to += part;
            n -= part;
        }
        return true;
    }
    bool failed() const { return source_.failed(); }

private:
    bool refill() {
        at_ = 0;
        end_ = source_.read(buffer_.data(), buffer_.size());
        return end_ > 0;
    }

    ByteSource& source_;
    std::array<std::uint8_t, 1 << 16> buffer_;
    std::size_t at_ = 0, end_ = 0;
};

// n pixels of an RLE4 run from x on, the two nibbles of value in turn, clipped at the width.
void fill_nibbles(std::uint8_t* row, std::size_t x, std::size_t n, std::size_t width, unsigned value) {
    const auto high = std::uint8_t(value >> 4), low = std::uint8_t(value & 15);
    const std::size_t shown = x < width ? std::min(n, width - x) : 0;
    if (high == low) {
        std::memset(row + x, high, shown);
        return;
    }
    for (std::size_t i = 0; i < shown; ++i)
        row[x + i] = (i & 1) ? low : high;
}

} // namespace

BitmapStatus decode_run_length(ByteSource& source, Compression compression, std::size_t width, std::size_t height,
                               std::size_t storedRowPixels, std::uint8_t* pixels) {
    const bool rle4 = compression == Compression::rle4;
    Reader in(source);
    std::size_t x = 0, y = 0;  // y counts stored rows: 0 is the bottom row of the picture
    std::array<std::uint8_t, 256> absolute;
    auto row = [&] { return pixels + (height - 1 - y) * width; };
    // Whether every row is there: then the end of the input is as good as an end of bitmap.
    auto ended = [&] {
        if (in.failed())
            return BitmapStatus::read_error;
        const bool complete = y >= height || (y + 1 == height && x >= width);
        return complete ? BitmapStatus::ok : BitmapStatus::truncated;
    };

    for (;;) {
        const int count = in.next();
        const int value = count < 0 ? -1 : in.next();
        if (value < 0)
            return ended();
        if (count > 0) {  // an encoded run
            const auto n = std::size_t(count);
            if (y >= height || n > storedRowPixels - x)
                return BitmapStatus::data_corrupt;
            if (pixels != nullptr) {
                if (rle4)
                    fill_nibbles(row(), x, n, width, unsigned(value));
                else if (x < width)
                    std::memset(row() + x, value, std::min(n, width - x));
            }
            x += n;
            continue;
        }
        switch (value) {
        case 0:  // end of line; one past the last row writes nothing more
            x = 0;
            y = std::min(y + 1, height);
            break;
        case 1:  // end of bitmap
            return BitmapStatus::ok;
        case 2: {  // delta; it may move to the very end of the picture, not past it
            const int dx = in.next();
            const int dy = dx < 0 ? -1 : in.next();
            if (dy < 0)
                return ended();
            if (std::size_t(dx) > storedRowPixels - x || std::size_t(dy) > height - y ||
                (y + std::size_t(dy) == height && x + std::size_t(dx) > 0))
                return BitmapStatus::data_corrupt;
            x += std::size_t(dx);
            y += std::size_t(dy);
            break;
        }
        default: {  // an absolute run, padded to a 16-bit boundary
            const auto n = std::size_t(value);
            const std::size_t bytes = rle4 ? (n + 1) / 2 : n;
            if (y >= height || n > storedRowPixels - x)
                return BitmapStatus::data_corrupt;
            if (!in.take(absolute.data(), bytes + (bytes & 1)))
                return ended();
            if (pixels != nullptr && x < width) {
                const std::size_t shown = std::min(n, width - x);
                if (rle4)
                    widen_row(absolute.data(), 4, shown, row() + x);
                else
                    std::memcpy(row() + x, absolute.data(), shown);
            }
            x += n;
            break;
        }
        }
    }
}

} // namespace tilvarex
