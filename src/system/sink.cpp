#include "system/sink.h"

#if !defined(_WIN32)
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace tilvarex {

Sink::Sink(std::FILE* out) : out_(out) {
    ok_ = std::fflush(out) == 0;
    if (!ok_)
        error_ = errno;
#if !defined(_WIN32)
    file_ = fileno(out);
#endif
}

bool Sink::write(const void* data, std::size_t size) {
    Piece piece{static_cast<const std::uint8_t*>(data), size};
    return write(&piece, 1);
}

bool Sink::write(Piece* pieces, std::size_t count) {
    if (!ok_)
        return false;
    errno = 0;
#if !defined(_WIN32)
    if (file_ >= 0) {
        ok_ = write_gathered(pieces, count, [this](const Piece* some, std::size_t n) -> std::ptrdiff_t {
            if (n == 1)
                return ::write(file_, some->data, some->size);
            iovec vectors[kMaxPieces];
            for (std::size_t i = 0; i < n; ++i)
                vectors[i] = {const_cast<std::uint8_t*>(some[i].data), some[i].size};
            return ::writev(file_, vectors, int(n));
        });
    } else
#endif
    {
        for (std::size_t i = 0; i < count && ok_; ++i)
            ok_ = std::fwrite(pieces[i].data, 1, pieces[i].size, out_) == pieces[i].size;
    }
    if (!ok_)
        error_ = errno != 0 ? errno : EIO;  // a write that took nothing says nothing itself
    return ok_;
}

} // namespace tilvarex
