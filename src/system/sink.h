// Where a form's bytes go: the caller makes one Sink for an output stream and hands it to the
// writers. A sink writes straight to the stream's file with the system's own write calls, past the
// stream's buffer (flushed first): large pieces go out without a copy, and the rows of a picture
// go out with one gather write per window of rows. Where the stream has no file behind it (a
// memory stream), or the system has no gather write, the stream takes the bytes.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace tilvarex {

// A stretch of bytes to write. No default values: arrays of pieces are filled before they are used.
struct Piece {
    const std::uint8_t* data;
    std::size_t size;
};

// The most pieces one gather write takes (the smallest IOV_MAX of the systems the program runs on).
inline constexpr std::size_t kMaxPieces = 1024;

// Writes every byte of count pieces, which it uses up, through write_some: a gather write of at
// most kMaxPieces pieces that answers how many bytes it took, possibly fewer than it was given,
// or -1 with errno set. An interrupted call (EINTR) is made again; any other failure, or a call
// that takes nothing, ends the writing with false.
template <class WriteSome>
bool write_gathered(Piece* pieces, std::size_t count, WriteSome&& write_some) {
    for (;;) {
        while (count > 0 && pieces->size == 0) {
            ++pieces;
            --count;
        }
        if (count == 0)
            return true;
        const std::ptrdiff_t wrote = write_some(static_cast<const Piece*>(pieces), std::min(count, kMaxPieces));
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        for (auto left = std::size_t(wrote); left > 0 && count > 0;) {
            const std::size_t taken = std::min(left, pieces->size);
            pieces->data += taken;
            pieces->size -= taken;
            left -= taken;
            if (pieces->size == 0) {
                ++pieces;
                --count;
            }
        }
    }
}

class Sink {
public:
    explicit Sink(std::FILE* out);
    Sink(const Sink&) = delete;
    Sink& operator=(const Sink&) = delete;

    // Each answers false when a write failed; the sink then takes nothing more.
    bool write(const void* data, std::size_t size);
    bool write(Piece* pieces, std::size_t count);  // uses the pieces up
    // The system's error number for the write that failed; 0 while none has.
    int error() const { return error_; }

private:
    // Each system's own (system_posix.cpp, system_windows.cpp): the descriptor to write directly,
    // or -1 to write through the stream; and one gather write of at most kMaxPieces pieces.
    static int direct_descriptor(std::FILE* out);
    static std::ptrdiff_t write_some(int file, const Piece* pieces, std::size_t count);

    std::FILE* out_;
    int file_ = -1;  // the descriptor written directly, or -1 to write through the stream
    bool ok_ = true;
    int error_ = 0;
};

} // namespace tilvarex
