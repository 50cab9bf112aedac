/*
 * Builds, on first call, one shared table of hostile 8-bit bitmaps, each paired with the reader
 * status and program outcome the tests expect. Every case starts from the same undescribed 5 x 3
 * bitmap and either cuts it short, lengthens it, or overwrites head fields. Later calls return the
 * same vector.
 */
#include "support/hostile_heads.h"

#include <initializer_list>
#include <utility>

namespace fixture {

const std::vector<HostileHead>& hostile_heads() {
    using tilvarex::Outcome;
    using tilvarex::ReadStatus;
    static const std::vector<HostileHead> cases = [] {
        // In the good file, 14 + 40 head bytes plus 1024 palette bytes put the pixels at 1078.
        // Three rows of 8 stored bytes make the file 1102 bytes.
        const Bytes good = undescribed(make_bitmap(5, 3, random_rows(5, 3, 9)));
        // The fields at 0, 26 and 28 (signature, planes, bits per pixel) are 16-bit, the rest 32.
        auto with = [&](std::initializer_list<std::pair<std::size_t, std::uint32_t>> fields) {
            // Each case edits its own copy of good, so no two cases share edits.
            Bytes file = good;
            for (const auto& [at, value] : fields)
                if (at == 0 || at == 26 || at == 28)
                    put_u16le(file, at, std::uint16_t(value));
                else
                    put_u32le(file, at, value);
            return file;
        };
        // size must not exceed good.size(), because only the first size bytes are kept.
        auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + std::ptrdiff_t(size)); };
        auto grown = [&](std::size_t extra) {
            Bytes file = good;
            // The extra bytes lie past the end that the file-size field, left at 1102, describes.
            file.insert(file.end(), extra, 0x5A);
            return file;
        };
        // A bitmap whose block holds exactly its rows, or one byte less than the rows need.
        auto sized = [&](std::uint32_t width, std::uint32_t height, std::size_t block) {
            // The file-size field becomes 1078 + block, and the file is padded with 0x33 or cut to
            // that length. The exact blocks assume rows rounded to 4 bytes: width 32765 gives
            // 32768 bytes, and two rows of 32767 give 65536.
            Bytes file = with({{18, width}, {22, height}, {2, std::uint32_t(1078 + block)}});
            file.resize(1078 + block, 0x33);
            return file;
        };
        // These short names keep the table rows on one line. In each case the status comes before
        // the outcome.
        constexpr auto ok = ReadStatus::ok;
        constexpr auto depth = ReadStatus::not_256_colour;
        constexpr auto negative = ReadStatus::negative_block_size;
        constexpr auto short_ = ReadStatus::data_too_short;
        constexpr auto wide = ReadStatus::width_out_of_range;
        constexpr auto cut_short = ReadStatus::truncated;
        // Sizes around 1077 and 1078 bracket the good file's pixel offset, and sizes from
        // 0x80000000 up are expected to fail like sizes below the offset. Width and height values
        // above 0xFFFF are expected to complete like the good file. Two paired cases fix the order
        // of checks: a bad depth is reported over a bad size, and a bad size over a bad width. The
        // last cases fill fields the reader is expected to ignore, including signature, offset and
        // head size.
        return std::vector<HostileHead>{
            {"well formed", good, ok, Outcome::completed},
            {"empty file", {}, depth, Outcome::not_256_colour},
            {"28 bytes", cut(28), depth, Outcome::not_256_colour},
            {"29 bytes", cut(29), cut_short, Outcome::truncated},
            {"1077 bytes", cut(1077), cut_short, Outcome::truncated},
            {"head only", cut(1078), cut_short, Outcome::truncated},
            {"file one byte short of its block", cut(good.size() - 1), cut_short, Outcome::truncated},
            {"file longer than its block", grown(9), ok, Outcome::completed},
            {"bits per pixel 0", with({{28, 0}}), depth, Outcome::not_256_colour},
            {"bits per pixel 1", with({{28, 1}}), depth, Outcome::not_256_colour},
            {"bits per pixel 4", with({{28, 4}}), depth, Outcome::not_256_colour},
            {"bits per pixel 24", with({{28, 24}}), depth, Outcome::not_256_colour},
            {"bits per pixel 0x0108", with({{28, 0x0108}}), depth, Outcome::not_256_colour},
            {"file size 0", with({{2, 0}}), negative, Outcome::out_of_memory},
            {"file size 1077", with({{2, 1077}}), negative, Outcome::out_of_memory},
            {"file size 1078 with rows", with({{2, 1078}}), short_, Outcome::data_too_short},
            {"file size 1078, no rows", with({{2, 1078}, {22, 0}}), ok, Outcome::completed},
            {"file size 0x7FFFFFFF", with({{2, 0x7FFFFFFF}}), cut_short, Outcome::truncated},
            {"file size 0x80000000", with({{2, 0x80000000}}), negative, Outcome::out_of_memory},
            {"file size 0x80000435", with({{2, 0x80000435}}), negative, Outcome::out_of_memory},
            {"file size 0x80000436", with({{2, 0x80000436}}), negative, Outcome::out_of_memory},
            {"file size 0xFFFFFFFF", with({{2, 0xFFFFFFFF}}), negative, Outcome::out_of_memory},
            {"block one byte short of its rows", with({{2, std::uint32_t(good.size() - 1)}}), short_,
             Outcome::data_too_short},
            {"width -32768", with({{18, 0x8000}}), wide, Outcome::width_out_of_range},
            {"width -4", with({{18, 0xFFFFFFFC}}), wide, Outcome::width_out_of_range},
            {"width -4, height 0", with({{18, 0xFFFFFFFC}, {22, 0}}), ok, Outcome::completed},
            {"width -3", with({{18, 0xFFFFFFFD}}), ok, Outcome::completed},
            {"width -1", with({{18, 0xFFFFFFFF}}), ok, Outcome::completed},
            {"width 0", with({{18, 0}}), ok, Outcome::completed},
            {"width 1", with({{18, 1}}), ok, Outcome::completed},
            {"width 32764, too short", with({{18, 32764}}), short_, Outcome::data_too_short},
            {"width 32765, too short", with({{18, 32765}}), short_, Outcome::data_too_short},
            {"width 32767, too short", with({{18, 32767}}), short_, Outcome::data_too_short},
            {"width 0x00010005", with({{18, 0x00010005}}), ok, Outcome::completed},
            {"width 0xFFFF0005", with({{18, 0xFFFF0005}}), ok, Outcome::completed},
            {"height -32768", with({{22, 0x8000}}), ok, Outcome::completed},
            {"height -3", with({{22, 0xFFFFFFFD}}), ok, Outcome::completed},
            {"height -1", with({{22, 0xFFFFFFFF}}), ok, Outcome::completed},
            {"height 4", with({{22, 4}}), short_, Outcome::data_too_short},
            {"height 32767", with({{22, 32767}}), short_, Outcome::data_too_short},
            {"height 0x00010003", with({{22, 0x00010003}}), ok, Outcome::completed},
            {"height 0x00020003", with({{22, 0x00020003}}), ok, Outcome::completed},
            {"width 32764, exact block", sized(32764, 1, 32764), ok, Outcome::completed},
            {"width 32764, block one short", sized(32764, 1, 32763), short_, Outcome::data_too_short},
            {"width 32765, exact block", sized(32765, 1, 32768), ok, Outcome::completed},
            {"width 32767, two rows", sized(32767, 2, 65536), ok, Outcome::completed},
            {"width 32767, block one short", sized(32767, 2, 65535), short_, Outcome::data_too_short},
            {"depth is checked before size", with({{28, 24}, {2, 0}}), depth, Outcome::not_256_colour},
            {"size is checked before width", with({{18, 0xFFFFFFFC}, {2, 0}}), negative, Outcome::out_of_memory},
            {"unread fields hostile", with({{0, 0xFFFFFFFF}, {6, 0xFFFFFFFF}, {10, 0xFFFFFFFF}, {14, 124}, {26, 9},
                                            {30, 1}, {34, 0xFFFFFFFF}, {46, 3}, {50, 0xFFFFFFFF}}),
             ok, Outcome::completed},
            {"unread fields, another signature", with({{0, 'X'}, {10, 0xFFFFFFFF}, {14, 124}, {30, 1}, {46, 3}}), ok,
             Outcome::completed},
        };
    }();
    return cases;
}

} // namespace fixture
