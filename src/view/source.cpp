#include "view/source.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <utility>

#include "system/system.h"

namespace tilvarex::view {
namespace {

// A listing is read in pieces of this size.
constexpr std::size_t kPieceBytes = std::size_t(1) << 16;

std::string changed_or(std::FILE* in) {
    return std::ferror(in) ? error_text(errno != 0 ? errno : EIO) : "the file changed while it was read";
}

// A binary image's rows, read from where they lie in the file: any rows, in any order.
class BinaryFileRows final : public Rows {
public:
    BinaryFileRows(std::FILE* in, const std::fpos_t& pixels, int width, int height,
                   const std::array<ColourWord, 256>& palette)
        : Rows(width, height, palette), in_(in), pixels_(pixels) {}

    const std::uint8_t* get(std::size_t first, std::size_t count) override {
        const std::size_t row = std::size_t(std::max(width(), 0)), bytes = count * row;
        if (first != next_ && !seek_from(in_, pixels_, std::uint64_t(first) * row)) {
            failure_ = changed_or(in_);
            return nullptr;
        }
        // Never zero-filled: every byte of the window is read before it is given.
        if (bytes > held_) {
            window_.reset(new std::uint8_t[bytes]);
            held_ = bytes;
        }
        if (std::fread(window_.get(), 1, bytes, in_) != bytes) {
            failure_ = changed_or(in_);
            next_ = std::size_t(-1);
            return nullptr;
        }
        next_ = first + count;
        return window_.get();
    }
    bool in_order() const override { return false; }
    std::string failure() const override { return failure_; }

private:
    std::FILE* in_;
    std::fpos_t pixels_;
    std::unique_ptr<std::uint8_t[]> window_;
    std::size_t held_ = 0;
    std::size_t next_ = 0;  // the row the stream is at
    std::string failure_;
};

// A listing's rows, read again from the start of its file, which has been read through once
// already: in order, the pixels kept only from the first row asked for on.
class ListingFileRows final : public Rows {
public:
    ListingFileRows(std::FILE* in, int width, int height, const std::array<ColourWord, 256>& palette)
        : Rows(width, height, palette), in_(in), piece_(new char[kPieceBytes]) {}

    const std::uint8_t* get(std::size_t first, std::size_t count) override {
        const std::size_t row = std::size_t(std::max(width(), 0));
        const std::size_t from = first * row, to = (first + count) * row;
        std::string& pixels = reader_.pixels();
        for (;;) {
            // The pixels before the rows asked for are no longer wanted.
            if (from > base_) {
                const std::size_t passed = std::min(from - base_, pixels.size());
                pixels.erase(0, passed);
                base_ += passed;
            }
            if (base_ == from && pixels.capacity() < to - from)
                pixels.reserve(to - from);
            if (base_ + pixels.size() >= to || !read_piece())
                break;
        }
        if (from < base_ || base_ + pixels.size() < to) {
            if (failure_.empty())
                failure_ = "the file changed while it was read";
            return nullptr;
        }
        return reinterpret_cast<const std::uint8_t*>(pixels.data()) + (from - base_);
    }
    bool in_order() const override { return true; }
    std::string failure() const override { return failure_; }

private:
    // One more piece of the text through the reader; false at the end, or when the text no
    // longer reads as it did.
    bool read_piece() {
        if (ended_)
            return false;
        const std::size_t got = std::fread(piece_.get(), 1, kPieceBytes, in_);
        if (got > 0)
            return reader_.feed(std::string_view(piece_.get(), got)) || fail(reader_.finish().what);
        ended_ = true;
        if (std::ferror(in_))
            return fail(error_text(errno != 0 ? errno : EIO));
        if (reader_.finish() || reader_.width() != width() || reader_.height() != height() ||
            reader_.palette() != palette())
            return fail("the file changed while it was read");
        return false;
    }
    bool fail(const std::string& why) {
        ended_ = true;
        failure_ = why.empty() ? "the file changed while it was read" : why;
        return false;
    }

    std::FILE* in_;
    std::unique_ptr<char[]> piece_;
    ListingReader reader_;
    std::size_t base_ = 0;  // the pixel that reader_.pixels() starts with
    bool ended_ = false;
    std::string failure_;
};

// The listing's dimensions and palette, when the whole text reads as one; `in` is read to its end.
bool check_listing(std::FILE* in, ListingReader& reader) {
    std::unique_ptr<char[]> piece(new char[kPieceBytes]);
    bool start = true;
    for (std::size_t got; (got = std::fread(piece.get(), 1, kPieceBytes, in)) > 0; start = false) {
        const std::string_view bytes(piece.get(), got);
        if (!is_text(bytes, start) || !reader.feed(bytes))
            return false;
    }
    return !std::ferror(in) && !reader.finish();
}

} // namespace

std::unique_ptr<Rows> open_rows(std::FILE* in, std::uint64_t size) {
    std::fpos_t start;
    if (std::fgetpos(in, &start) != 0)
        return nullptr;
    char head[kBinaryHeadSize];
    const std::size_t got = std::fread(head, 1, std::size_t(std::min<std::uint64_t>(size, sizeof head)), in);
    const std::string_view bytes(head, got);
    if (!is_text(bytes)) {
        // Not text, so no listing: a binary image, when its length is the one its head gives.
        std::fpos_t pixels;
        if (got == kBinaryHeadSize && size == binary_image_length(bytes) && std::fgetpos(in, &pixels) == 0) {
            const IndexedPicture read = read_binary_head(bytes);
            return std::make_unique<BinaryFileRows>(in, pixels, read.width, read.height, read.palette);
        }
    } else if (ListingReader reader(false); std::fsetpos(in, &start) == 0 && check_listing(in, reader) &&
                                            std::fsetpos(in, &start) == 0) {
        return std::make_unique<ListingFileRows>(in, reader.width(), reader.height(), reader.palette());
    }
    std::clearerr(in);
    std::fsetpos(in, &start);
    return nullptr;
}

} // namespace tilvarex::view
