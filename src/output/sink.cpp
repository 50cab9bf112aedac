/*
 * Writes bytes to a stdio file and keeps the first failure, so every later write returns false.
 * Where a descriptor exists the pieces go out with write() or writev(), else through fwrite.
 * WriteBehind hands one batch at a time to a background thread writing into a Sink. The data a
 * batch points to must stay valid until the next write() or finish() returns. Its mutex guards
 * pieces_, pending_, ok_ and stop_.
 */
#include "output/sink.h"

#include <system_error>

#if !defined(_WIN32)
#include <sys/uio.h>
#include <unistd.h>
#endif

namespace tilvarex {

Sink::Sink(std::FILE* out) : out_(out) {
    // The flush puts anything already buffered in the FILE ahead of the descriptor writes, which
    // bypass that buffer; a failed flush fails the sink from the start.
    ok_ = std::fflush(out) == 0;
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
#if !defined(_WIN32)
    if (file_ >= 0) {
        ok_ = write_gathered(pieces, count, [this](const Piece* some, std::size_t n) -> std::ptrdiff_t {
            if (n == 1)
                return ::write(file_, some->data, some->size);
            // vectors holds kMaxPieces entries, so one call must not pass more pieces than that.
            iovec vectors[kMaxPieces];
            for (std::size_t i = 0; i < n; ++i)
                vectors[i] = {const_cast<std::uint8_t*>(some[i].data), some[i].size};
            return ::writev(file_, vectors, int(n));
        });
        return ok_;
    }
#endif
    for (std::size_t i = 0; i < count && ok_; ++i)
        ok_ = std::fwrite(pieces[i].data, 1, pieces[i].size, out_) == pieces[i].size;
    return ok_;
}

WriteBehind::WriteBehind(Sink& sink, bool background) : sink_(sink) {
    pieces_.reserve(kMaxPieces);
    if (!background)
        return;
    try {
        thread_ = std::thread(&WriteBehind::work, this);
    } catch (const std::system_error&) {
        // No thread to be had: every write is made in the caller's thread.
    }
}

WriteBehind::~WriteBehind() {
    if (!thread_.joinable())
        return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void WriteBehind::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        // A batch still pending when stop_ is set is written first: the loop returns only once
        // nothing is pending.
        changed_.wait(lock, [this] { return pending_ || stop_; });
        if (!pending_)
            return;
        // While a write is pending, the pieces and the sink are this thread's alone.
        lock.unlock();
        const bool wrote = sink_.write(pieces_.data(), pieces_.size());
        lock.lock();
        ok_ = ok_ && wrote;
        pending_ = false;
        changed_.notify_all();
    }
}

bool WriteBehind::write(const Piece* pieces, std::size_t count) {
    // Without a thread the batch is written at once.
    if (!thread_.joinable()) {
        pieces_.assign(pieces, pieces + count);
        ok_ = ok_ && sink_.write(pieces_.data(), pieces_.size());
        return ok_;
    }
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The worker reads pieces_ while a batch is pending, so the next batch waits for it.
        changed_.wait(lock, [this] { return !pending_; });
        // After a failed write no further batch is taken.
        if (!ok_)
            return false;
        pieces_.assign(pieces, pieces + count);
        pending_ = true;
    }
    changed_.notify_all();
    return true;
}

bool WriteBehind::write(const void* data, std::size_t size) {
    const Piece piece{static_cast<const std::uint8_t*>(data), size};
    return write(&piece, 1);
}

bool WriteBehind::finish() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return !pending_; });
    return ok_;
}

} // namespace tilvarex
