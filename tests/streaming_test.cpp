// Rows left in the file and read a window at a time, and the sink's gather writes: the picture a
// window reader hands out must be the one a whole read gives, in every layout whose rows can stay
// in the file, whatever the window; a file that ends inside its rows is refused before any output;
// a file that shrinks afterwards fails the writing rather than writing a wrong byte.

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#if defined(__unix__)
#include <unistd.h>
#endif

#include "bitmap/bitmap.h"
#include "input/input.h"
#include "system/sink.h"
#include "support/bitmap_fixture.h"
#include "support/forms.h"

namespace {

using fixture::Bytes;
using fixture::File;
using fixture::Layout;
using tilvarex::ReadStatus;

struct Outputs {
    Bytes binary, listing;
};

// Both forms of a loaded picture, the listing written second from the same picture, so a window
// reader must be able to go through the rows again.
Outputs write_forms(tilvarex::Picture& picture) {
    Outputs o;
    File binary(std::tmpfile()), listing(std::tmpfile());
    EXPECT_TRUE(fixture::write_binary(binary.get(), picture));
    std::int16_t lineNo = 100;
    EXPECT_TRUE(fixture::write_listing(listing.get(), picture, lineNo));
    o.binary = fixture::contents_of(binary.get());
    o.listing = fixture::contents_of(listing.get());
    return o;
}

Outputs convert(const Bytes& file, std::size_t windowBytes) {
    File in(fixture::stream_of(file));
    tilvarex::Picture picture;
    EXPECT_EQ(tilvarex::load_picture(in.get(), picture, nullptr, {windowBytes}), ReadStatus::ok);
    if (windowBytes > 0) {
        // Only the window is held, never the picture.
        const auto* file = std::get_if<tilvarex::FileRows>(&picture.rows);
        EXPECT_NE(file, nullptr);
        if (file != nullptr) {
            EXPECT_EQ(picture.block.size, file->rowsPerWindow * file->stride);
            EXPECT_LE(picture.block.size, std::max<std::size_t>(windowBytes, file->stride));
        }
    }
    return write_forms(picture);
}

// Every layout whose rows can stay in the file, at widths with and without filler (one of them
// wider than a window), and windows of one row, of a number of rows that does not divide the
// height, and larger than the picture.
TEST(Streaming, WindowsGiveTheSamePictureAsAWholeRead) {
    Layout gap;
    gap.gap = 37;
    Layout top_down;
    top_down.topDown = true;
    Layout short_palette;  // the rows start inside the bytes read with the head
    short_palette.entries = 2;
    Layout os2 = short_palette;
    os2.infoSize = 12;
    os2.topDown = false;
    const struct {
        const char* name;
        Layout layout;
        bool fixedReading;
    } layouts[] = {
        {"fixed reading, surplus before the rows", gap, true},
        {"described, bottom-up, gap", gap, false},
        {"described, top-down", top_down, false},
        {"described, rows inside the head's bytes", short_palette, false},
        {"12-byte head, rows inside the head's bytes", os2, false},
    };
    for (const auto& [name, layout, fixedReading] : layouts) {
        for (const auto& [width, height] : {std::pair{13, 7}, {16, 5}, {1030, 9}, {1, 33}}) {
            const fixture::Rows rows = fixture::random_rows(width, height, unsigned(width * 7 + height));
            fixture::Palette palette = fixture::distinct_palette();
            if (layout.entries)
                for (std::size_t i = *layout.entries; i < 256; ++i)
                    palette[i] = {0, 0, 0, 0};
            Bytes file = fixture::make_bitmap(width, height, rows, palette, layout);
            if (fixedReading)
                file = fixture::undescribed(file);
            const Outputs whole = convert(file, 0);
            EXPECT_EQ(whole.binary, fixture::binary_image(width, height, rows, palette)) << name;
            const std::size_t stride = (std::size_t(width) + 3) & ~std::size_t(3);
            for (const std::size_t window : {std::size_t(1), 2 * stride + 1, std::size_t(1) << 20}) {
                SCOPED_TRACE(std::string(name) + ", " + std::to_string(width) + " x " + std::to_string(height) +
                             ", window of " + std::to_string(window) + " bytes");
                const Outputs streamed = convert(file, window);
                EXPECT_EQ(streamed.binary, whole.binary);
                EXPECT_EQ(streamed.listing, whole.listing);
            }
        }
    }
}

// Whether the rows are all there is known before any output: a file that ends one byte inside its
// rows is refused when it is loaded; the whole file is not.
TEST(Streaming, FileEndingInsideTheRowsIsRefusedAtLoad) {
    const fixture::Rows rows = fixture::random_rows(30, 40, 5);
    Layout top_down;
    top_down.topDown = true;
    for (const Bytes& whole : {fixture::undescribed(fixture::make_bitmap(30, 40, rows)),
                               fixture::make_bitmap(30, 40, rows), fixture::make_bitmap(30, 40, rows, {}, top_down)}) {
        for (const std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(32 * 40 - 1)}) {
            SCOPED_TRACE(cut);
            const Bytes file(whole.begin(), whole.end() - std::ptrdiff_t(cut));
            File in(fixture::stream_of(file));
            tilvarex::Picture picture;
            EXPECT_EQ(tilvarex::load_picture(in.get(), picture, nullptr, {64}),
                      cut == 0 ? ReadStatus::ok : ReadStatus::truncated);
            EXPECT_EQ(picture.block.size, cut == 0 ? 64u : 0u);
        }
    }
}

#if defined(__unix__)
// A file cut short after it was checked: the form that reads it fails, and the reader says the
// input was at fault, not the output. (The picture is larger than the stream's buffer, whose bytes
// were read before the cut.)
TEST(Streaming, FileThatShrinksWhileWrittenFailsTheForm) {
    const Bytes file = fixture::make_bitmap(400, 50, fixture::random_rows(400, 50, 6));
    for (const bool listing : {false, true}) {
        SCOPED_TRACE(listing ? "listing" : "binary form");
        File in(fixture::stream_of(file));
        tilvarex::Picture picture;
        ASSERT_EQ(tilvarex::load_picture(in.get(), picture, nullptr, {4000}), ReadStatus::ok);
        ASSERT_EQ(ftruncate(fileno(in.get()), off_t(file.size() - 400 * 25)), 0);
        File out(std::tmpfile());
        tilvarex::Sink sink(out.get());
        tilvarex::RowReader rows(picture);
        tilvarex::Numbering numbering;
        EXPECT_FALSE(listing ? tilvarex::write_listing_texture_section(sink, rows, numbering)
                             : tilvarex::write_binary_texture_section(sink, rows));
        EXPECT_EQ(rows.status(), ReadStatus::truncated);
    }
}
#endif

// A stand-in for the system's gather write that takes at most `most` bytes a call and is
// interrupted every third call, recording what it took.
struct ShortWrites {
    std::size_t most;
    Bytes taken;
    int calls = 0;
    std::size_t widest = 0;

    std::ptrdiff_t operator()(const tilvarex::Piece* pieces, std::size_t count) {
        widest = std::max(widest, count);
        if (++calls % 3 == 0) {
            errno = EINTR;
            return -1;
        }
        std::size_t room = most;
        for (std::size_t i = 0; i < count && room > 0; ++i) {
            const std::size_t n = std::min(room, pieces[i].size);
            taken.insert(taken.end(), pieces[i].data, pieces[i].data + n);
            room -= n;
        }
        return std::ptrdiff_t(most - room);
    }
};

TEST(Sink, GatherWritesGoOnAfterShortAndInterruptedCalls) {
    // More pieces than one call may take, of every size from empty to longer than a call.
    const Bytes data = fixture::flatten(fixture::random_rows(97, 310, 8));
    std::vector<tilvarex::Piece> pieces;
    Bytes expected;
    for (std::size_t at = 0, size = 0; at < data.size(); at += size) {
        size = std::min(data.size() - at, pieces.size() % 5 == 0 ? 0 : pieces.size() % 29);
        pieces.push_back({data.data() + at, size});
        expected.insert(expected.end(), data.begin() + std::ptrdiff_t(at), data.begin() + std::ptrdiff_t(at + size));
    }
    ASSERT_GT(pieces.size(), tilvarex::kMaxPieces);
    for (const std::size_t most : {std::size_t(1), std::size_t(7), std::size_t(1000), data.size()}) {
        SCOPED_TRACE(most);
        std::vector<tilvarex::Piece> copy = pieces;
        ShortWrites writes{most, {}};
        EXPECT_TRUE(tilvarex::write_gathered(copy.data(), copy.size(), writes));
        EXPECT_EQ(writes.taken, expected);
        EXPECT_LE(writes.widest, tilvarex::kMaxPieces);
    }
}

TEST(Sink, GatherWriteThatFailsOrTakesNothingEndsTheWriting) {
    const Bytes data(100, 7);
    for (const int errno_value : {ENOSPC, EFBIG, 0}) {
        SCOPED_TRACE(errno_value);
        tilvarex::Piece piece{data.data(), data.size()};
        int calls = 0;
        const bool ok = tilvarex::write_gathered(&piece, 1, [&](const tilvarex::Piece*, std::size_t) -> std::ptrdiff_t {
            errno = errno_value;
            return ++calls == 1 ? 60 : (errno_value == 0 ? 0 : -1);  // a short write, then the failure
        });
        EXPECT_FALSE(ok);
        EXPECT_EQ(calls, 2);
    }
}

} // namespace
