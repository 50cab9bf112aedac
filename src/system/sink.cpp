/*
 * Sends bytes straight to the stream's descriptor with gather writes, or piece by piece through
 * fwrite when there is none; the first failure keeps its error number, and every later write is
 * refused.
 */
#include "system/sink.h"

namespace tilvarex {

Sink::Sink(std::FILE* out) : out_(out) {
    // The flush puts bytes already buffered in the stream ahead of those written past it.
    ok_ = std::fflush(out) == 0;
    if (!ok_)
        error_ = errno;
    file_ = direct_descriptor(out);
}

bool Sink::write(const void* data, std::size_t size) {
    Piece piece{static_cast<const std::uint8_t*>(data), size};
    return write(&piece, 1);
}

bool Sink::write(Piece* pieces, std::size_t count) {
    if (!ok_)
        return false;
    // Cleared so that a failure that sets no errno is reported as EIO.
    errno = 0;
    if (file_ >= 0) {
        ok_ = write_gathered(pieces, count,
                             [this](const Piece* some, std::size_t n) { return write_some(file_, some, n); });
    } else {
        for (std::size_t i = 0; i < count && ok_; ++i)
            ok_ = std::fwrite(pieces[i].data, 1, pieces[i].size, out_) == pieces[i].size;
    }
    if (!ok_)
        error_ = errno != 0 ? errno : EIO;  // a write that took nothing says nothing itself
    return ok_;
}

} // namespace tilvarex
