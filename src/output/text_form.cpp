#include "output/text_form.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "format/format.h"
#include "output/hex.h"

namespace tilvarex {
namespace {

char* put_text(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

bool write_all(Sink& out, const char* begin, const char* end) {
    return out.write(begin, std::size_t(end - begin));
}

// The three comment lines around a section title.
char* put_title(char* at, std::string_view title, Numbering& numbering) {
    at = put_text(begin_line(at, numbering), kCommentLine);
    at = put_text(begin_line(at, numbering), title);
    return put_text(begin_line(at, numbering), kCommentLine);
}

// The start of a DATA line, kept ready to copy: "\n", the number field while numbering lasts, and
// "DATA ". With the usual step of 10 the next number is most often the same text with one more
// in the tens digit; only a carry, the first numbers, the end of numbering and other steps format
// the field again.
class DataLineStart {
public:
    explicit DataLineStart(Numbering numbering) : numbering_(numbering) { format(); }

    // Writes the start at `at`, which has room for 16 bytes, and moves on to the next number.
    char* put(char* at) {
        std::memcpy(at, text_.data(), text_.size());
        at += size_;
        if (numbering_.lineNo > 0) {
            numbering_.lineNo = static_cast<std::int16_t>(static_cast<std::uint16_t>(numbering_.lineNo + numbering_.step));
            if (numbering_.step == 10 && numbering_.lineNo > 0 && unsigned(text_[4] - '0') < 9)
                ++text_[4];
            else
                format();
        }
        return at;
    }
    std::int16_t line_number() const { return numbering_.lineNo; }

private:
    void format() {
        Numbering shown = numbering_;
        size_ = std::size_t(put_text(begin_line(text_.data(), shown), kDataKeyword) - text_.data());
    }

    std::array<char, 16> text_{};
    std::size_t size_ = 0;
    Numbering numbering_;
};

} // namespace

char* begin_line(char* at, Numbering& numbering) {
    *at++ = '\n';
    if (numbering.lineNo > 0) {
        // "%5d ": a positive 16-bit number has at most five digits, so it always fills the field.
        char field[6] = {' ', ' ', ' ', ' ', ' ', ' '};
        for (unsigned v = unsigned(numbering.lineNo), i = 4; v != 0; v /= 10, --i)
            field[i] = char('0' + v % 10);
        at = put_text(at, {field, sizeof field});
        numbering.lineNo = static_cast<std::int16_t>(static_cast<std::uint16_t>(numbering.lineNo + numbering.step));
    }
    return at;
}

bool write_listing_palette_section(Sink& out, const std::array<ColourWord, 256>& words, Numbering& numbering) {
    std::array<char, (kTitleLines + kPaletteLines) * kMaxLineBytes> text;
    char* at = put_title(text.data(), kPaletteTitle, numbering);
    for (unsigned i = 0; i < words.size(); ++i) {
        if (i % kWordsPerLine == 0)
            at = put_text(begin_line(at, numbering), kDataKeyword);
        const ColourWord word = words[i];
        at = put_hex(put_hex(at, std::uint8_t(word >> 8)), std::uint8_t(word));
    }
    return write_all(out, text.data(), at);
}

bool write_listing_texture_section(Sink& out, RowReader& rows, Numbering& numbering) {
    const ImageGeometry& geometry = rows.geometry();
    const std::size_t width = pixels_per_row(geometry);
    // Every row starts its own lines: one per 16 columns of the stride, filler included, though
    // filler writes nothing. With stride = width rounded up to 4, every such line has a pixel.
    const std::size_t lines_per_row = listing_lines_per_row(geometry.stride);
    const std::size_t row_bytes = lines_per_row * kMaxLineBytes;

    // Rows are assembled here and written out in large pieces; the buffer always holds one row.
    std::vector<char> text(std::max<std::size_t>(row_bytes, std::size_t(1) << 18));
    std::string title(kTextureTitleOpen);
    title += std::to_string(geometry.width) + "*" + std::to_string(geometry.height);
    title += kTextureTitleClose;
    char* at = put_title(text.data(), title, numbering);

    // A row is its full lines of 16 pixels, then at most one line of the rest (never empty, as
    // the stride is the width rounded up to 4).
    const std::size_t full_lines = width / kPixelsPerLine, rest = lines_per_row - full_lines;
    DataLineStart start(numbering);
    for (RowRun run; rows.next(run);) {
        for (std::size_t r = 0; r < run.count; ++r) {
            if (std::size_t(text.data() + text.size() - at) <= row_bytes) {  // room for a row and the last newline
                if (!write_all(out, text.data(), at))
                    return false;
                at = text.data();
            }
            const std::uint8_t* pixel = run.row(r);
            for (std::size_t line = 0; line < full_lines; ++line, pixel += kPixelsPerLine)
                at = put_hex16(start.put(at), pixel);
            if (rest > 0)
                at = put_hex_run(start.put(at), pixel, width % kPixelsPerLine);
        }
    }
    numbering.lineNo = start.line_number();
    if (rows.status() != ReadStatus::ok)
        return false;
    *at++ = '\n';
    return write_all(out, text.data(), at);
}

} // namespace tilvarex
