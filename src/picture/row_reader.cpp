#include "picture/picture.h"

#include <algorithm>
#include <cstring>

namespace tilvarex {

bool RowReader::next(RowRun& run) {
    const std::size_t rows = row_count(picture_.geometry);
    if (done_ >= rows || status_ != ReadStatus::ok)
        return false;
    if (const auto* memory = std::get_if<MemoryRows>(&picture_.rows)) {
        run = {memory->top, memory->step, rows};
        pass_on(run);
        picture_.indexMap.reset();  // the rows in memory hold the new indices from now on
        done_ = rows;
        return true;
    }
    if (auto* decoded = std::get_if<DecodedRows>(&picture_.rows)) {
        const std::size_t count = std::min(decoded->rowsPerWindow, rows - done_);
        std::uint8_t* window = picture_.block.data.get();
        status_ = decoded->source->fill(window, count, decoded->stride);
        if (status_ != ReadStatus::ok)
            return false;
        run = {window, std::ptrdiff_t(decoded->stride), count};
        pass_on(run);
        done_ += count;
        return true;
    }
    // The window of the next rows down: stored after the rows above it when the file is top-down,
    // before them when it is bottom-up. Every offset is within the rows, so below 2^30.
    const FileRows& file = std::get<FileRows>(picture_.rows);
    const std::size_t count = std::min(file.rowsPerWindow, rows - done_);
    const std::size_t first_stored = file.topDown ? done_ : rows - done_ - count;
    const std::size_t bytes = count * file.stride;
    std::uint8_t* window = picture_.block.data.get();
    if (std::fsetpos(file.in, &file.start) != 0 ||
        std::fseek(file.in, long(first_stored * file.stride), SEEK_CUR) != 0 ||
        std::fread(window, 1, bytes, file.in) != bytes) {
        status_ = short_read(file.in);
        return false;
    }
    const auto step = std::ptrdiff_t(file.stride);
    run = {file.topDown ? window : window + (std::ptrdiff_t(count) - 1) * step, file.topDown ? step : -step, count};
    pass_on(run);
    done_ += count;
    return true;
}

void RowReader::pass_on(const RowRun& run) {
    look_for_first_uses(run);
    count_pixels(run);
    map_indices(run);
}

void RowReader::count(const std::array<bool, 256>& entries) {
    if (std::find(entries.begin(), entries.end(), true) != entries.end())
        counting_ = entries;
}

void RowReader::count_pixels(const RowRun& run) {
    if (!counting_)
        return;
    const std::array<bool, 256>& marked = *counting_;
    const std::size_t width = pixels_per_row(picture_.geometry);
    for (std::size_t r = 0; r < run.count; ++r)
        for (const std::uint8_t* p = run.row(r); p != run.row(r) + width; ++p)
            counted_ += marked[*p];
}

void RowReader::map_indices(const RowRun& run) {
    if (!picture_.indexMap)
        return;
    const std::array<std::uint8_t, 256>& table = *picture_.indexMap;
    const std::size_t width = pixels_per_row(picture_.geometry);
    // Every run is rows of the picture's own block, so its pixels may be changed where they lie.
    std::uint8_t* const block = picture_.block.data.get();
    for (std::size_t r = 0; r < run.count; ++r) {
        std::uint8_t* row = block + (run.row(r) - block);
        std::size_t x = 0;
        for (; x + 4 <= width; x += 4) {
            const std::uint8_t a = table[row[x]], b = table[row[x + 1]], c = table[row[x + 2]], d = table[row[x + 3]];
            row[x] = a, row[x + 1] = b, row[x + 2] = c, row[x + 3] = d;
        }
        for (; x < width; ++x)
            row[x] = table[row[x]];
    }
}

void RowReader::watch(const std::array<bool, 256>& entries) {
    watched_ = entries;
    watchedList_.clear();
    for (std::size_t v = 0; v < entries.size(); ++v)
        if (entries[v])
            watchedList_.push_back(std::uint8_t(v));
    unseen_ = watchedList_.size();
}

void RowReader::look_for_first_uses(const RowRun& run) {
    const std::size_t width = pixels_per_row(picture_.geometry);
    // A few entries are looked for one at a time with memchr, which passes over a row many bytes
    // at a time; more of them in one pass through a table.
    constexpr std::size_t kOneAtATime = 8;
    for (std::size_t r = 0; r < run.count && unseen_ > 0; ++r) {
        const std::uint8_t* row = run.row(r);
        if (unseen_ <= kOneAtATime && watchedList_.size() <= width) {
            for (const std::uint8_t v : watchedList_) {
                if (firstUse_[v] != kNotUsed)
                    continue;
                if (const void* at = std::memchr(row, int(v), width)) {
                    firstUse_[v] = std::uint64_t(done_ + r) * width + std::size_t(static_cast<const std::uint8_t*>(at) - row);
                    --unseen_;
                }
            }
            continue;
        }
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t p = row[x];
            if (watched_[p] && firstUse_[p] == kNotUsed) {
                firstUse_[p] = std::uint64_t(done_ + r) * width + x;
                if (--unseen_ == 0)
                    return;
            }
        }
    }
}

} // namespace tilvarex
