#include "format/form_reader.h"

#include <algorithm>
#include <utility>

#include "format/byte_order.h"

namespace tilvarex {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view without_mark(std::string_view bytes) {
    return bytes.starts_with(kByteOrderMark) ? bytes.substr(kByteOrderMark.size()) : bytes;
}

// Each byte's value as a hexadecimal digit; 16 for a byte that is none.
constexpr std::array<std::uint8_t, 256> kHexDigits = [] {
    std::array<std::uint8_t, 256> digits{};
    for (unsigned c = 0; c < 256; ++c)
        digits[c] = c >= '0' && c <= '9'   ? std::uint8_t(c - '0')
                    : c >= 'A' && c <= 'F' ? std::uint8_t(c - 'A' + 10)
                    : c >= 'a' && c <= 'f' ? std::uint8_t(c - 'a' + 10)
                                           : 16;
    return digits;
}();

unsigned hex_digit(char c) { return kHexDigits[static_cast<unsigned char>(c)]; }

// One line of a listing, its number taken off.
struct Line {
    enum class Kind { empty, comment, data, malformed } kind = Kind::malformed;
    std::string_view rest;  // the comment after "'" or "REM", or the items after "DATA"
};

constexpr bool blank(char c) { return c == ' ' || c == '\t'; }

constexpr std::string_view trimmed(std::string_view text) {
    std::size_t first = 0, end = text.size();
    while (first < end && blank(text[first]))
        ++first;
    while (end > first && blank(text[end - 1]))
        --end;
    return text.substr(first, end - first);
}

// Whether text starts with the keyword, in any case.
bool starts_with_keyword(std::string_view text, std::string_view keyword) {
    if (text.size() < keyword.size())
        return false;
    for (std::size_t i = 0; i < keyword.size(); ++i)
        if ((text[i] | 0x20) != (keyword[i] | 0x20))
            return false;
    return true;
}

// A line as a BASIC interpreter reads it: blanks and tabs around anything, an optional line
// number, then nothing, a comment ("'" or REM) or DATA, its keywords in any case.
Line classify(std::string_view line) {
    line = trimmed(line);
    const std::size_t digits_end = std::min(line.find_first_not_of("0123456789"), line.size());
    line = trimmed(line.substr(digits_end));
    if (line.empty())
        return {Line::Kind::empty, {}};
    if (line.front() == '\'')
        return {Line::Kind::comment, line.substr(1)};
    if (starts_with_keyword(line, "REM"))
        return {Line::Kind::comment, line.substr(3)};
    if (starts_with_keyword(line, trimmed(kDataKeyword)))
        return {Line::Kind::data, trimmed(line.substr(trimmed(kDataKeyword).size()))};
    return {};
}


// A comment line's text after its "'".
constexpr std::string_view after_quote(std::string_view title) { return title.substr(kCommentLine.size()); }

// "W*H" from the texture title, as signed numbers; width and height are set only when the whole
// title reads.
bool texture_title(std::string_view comment, int& width, int& height) {
    const std::string_view kOpen = trimmed(after_quote(kTextureTitleOpen)), kClose = kTextureTitleClose;
    if (!comment.starts_with(kOpen) || !comment.ends_with(kClose))
        return false;
    comment = comment.substr(kOpen.size(), comment.size() - kOpen.size() - kClose.size());
    const std::size_t star = comment.find('*');
    if (star == std::string_view::npos)
        return false;
    auto number = [](std::string_view text, int& value) {
        const bool negative = text.starts_with('-');
        if (negative)
            text.remove_prefix(1);
        if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string_view::npos)
            return false;
        value = 0;
        for (const char c : text)
            value = value * 10 + (c - '0');
        value = negative ? -value : value;
        return value >= -32768 && value <= 32767;
    };
    int w = 0, h = 0;
    if (!number(comment.substr(0, star), w) || !number(comment.substr(star + 1), h))
        return false;
    width = w;
    height = h;
    return true;
}

} // namespace

std::size_t pixel_count(int width, int height) {
    return std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0));
}

std::uint64_t binary_image_length(std::string_view head) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(head.data());
    const int width = std::int16_t(read_u16be(bytes + kBinaryWidthOffset));
    const int height = std::int16_t(read_u16be(bytes + kBinaryHeightOffset));
    return kBinaryHeadSize + pixel_count(width, height);
}

bool is_text(std::string_view bytes, bool atStart) {
    if (atStart)
        bytes = without_mark(bytes);
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b >= 0x20 && b < 0x7F) || b == '\n' || b == '\r' || b == '\t';
    });
}

IndexedPicture read_binary_head(std::string_view head) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(head.data());
    IndexedPicture picture;
    picture.width = std::int16_t(read_u16be(bytes + kBinaryWidthOffset));
    picture.height = std::int16_t(read_u16be(bytes + kBinaryHeightOffset));
    for (std::size_t i = 0; i < picture.palette.size(); ++i)
        picture.palette[i] = read_u16be(bytes + kBinaryPaletteOffset + 2 * i);
    return picture;
}

Problem read_binary_image(std::string bytes, IndexedPicture& picture) {
    picture = IndexedPicture{};
    if (bytes.size() < kBinaryHeadSize)
        return {"a binary image is at least " + std::to_string(kBinaryHeadSize) +
                " bytes long (width, height, 256 colour words); this is " + std::to_string(bytes.size())};
    picture = read_binary_head(bytes);
    const std::size_t expected = kBinaryHeadSize + pixel_count(picture.width, picture.height);
    if (bytes.size() != expected)
        return {"a binary image of " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                " is " + std::to_string(expected) + " bytes long; this is " + std::to_string(bytes.size())};
    picture.bytes = std::move(bytes);
    picture.first = kBinaryHeadSize;
    return {};
}

bool ListingReader::fail(std::string what) {
    problem_.what = std::move(what);
    return false;
}

// One line, without its end; `rest` is how much of the text is known to follow it.
bool ListingReader::line(std::string_view text, std::size_t rest) {
    ++number_;
    const Line read = classify(text);
    const auto where = [this] { return "line " + std::to_string(number_) + ": "; };
    switch (read.kind) {
    case Line::Kind::malformed:
        return fail(where() + "expected an empty line, a comment (' or REM) or a DATA line, with or without a line number");
    case Line::Kind::empty:
        return true;
    case Line::Kind::comment:
        if (trimmed(read.rest) == trimmed(after_quote(kPaletteTitle))) {
            section_ = Section::palette;
        } else if (texture_title(trimmed(read.rest), width_, height_)) {
            if (titled_)
                return fail(where() + "a second texture title");
            titled_ = true;
            section_ = Section::texture;
            needed_ = pixel_count(width_, height_);
            // Two digits a pixel: never more memory than the rest of the text can fill.
            if (keep_)
                pixels_.reserve(std::min(needed_, rest / 2));
        }
        return true;
    case Line::Kind::data:
        break;
    }
    if (section_ == Section::start)
        return fail(where() + "DATA before the palette title (" + std::string(kPaletteTitle) + ")");
    // One item, as tilvarex writes it, or several between commas.
    for (std::size_t from = 0; from <= read.rest.size();) {
        std::size_t comma = from;
        while (comma < read.rest.size() && read.rest[comma] != ',')
            ++comma;
        const std::string_view item = trimmed(read.rest.substr(from, comma - from));
        from = comma + 1;
        if (!(section_ == Section::palette ? word_item(item) : pixel_item(item)))
            return fail(where() + problem_.what);
    }
    return true;
}

// An item of colour words, four digits each; the first 256 are kept. False, and what is wrong in
// problem_, when it does not read.
bool ListingReader::word_item(std::string_view item) {
    if (item.size() % 4 != 0)
        return fail("expected four hex digits a colour word");
    for (std::size_t i = 0; i < item.size(); i += 4) {
        unsigned value = 0;
        for (std::size_t d = 0; d < 4; ++d) {
            const unsigned digit = hex_digit(item[i + d]);
            if (digit > 15)
                return fail("expected hexadecimal digits after DATA");
            value = value << 4 | digit;
        }
        if (words_ < palette_.size())
            palette_[words_] = ColourWord(value);
        ++words_;
    }
    return true;
}

// An item of pixels, two digits each, as many as the texture title leaves room for.
bool ListingReader::pixel_item(std::string_view item) {
    if (item.size() % 2 != 0)
        return fail("expected two hex digits a pixel");
    const std::size_t count = item.size() / 2, fit = std::min(count, needed_ - got_);
    const std::size_t before = pixels_.size();
    if (keep_)
        pixels_.resize(before + fit);
    for (std::size_t i = 0; i <= fit && i < count; ++i) {
        const unsigned high = hex_digit(item[2 * i]), low = hex_digit(item[2 * i + 1]);
        if ((high | low) > 15 || i == fit) {
            got_ += i;
            if (keep_)
                pixels_.resize(before + i);
            return fail((high | low) > 15 ? "expected hexadecimal digits after DATA"
                                          : "more pixels than the " + std::to_string(width_) + " x " +
                                                std::to_string(height_) + " of the texture title");
        }
        if (keep_)
            pixels_[before + i] = char(high << 4 | low);
    }
    got_ += fit;
    return true;
}

// The lines that end in these bytes; what follows the last line end waits for the next piece.
bool ListingReader::lines(std::string_view bytes) {
    for (std::size_t start = 0; start < bytes.size();) {
        if (afterCr_) {
            afterCr_ = false;
            if (bytes[start] == '\n') {
                ++start;
                continue;
            }
        }
        // A line ends at LF, CR LF or CR.
        std::size_t end = start;
        while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
            ++end;
        if (end == bytes.size()) {
            carry_.append(bytes.substr(start));
            return true;
        }
        afterCr_ = bytes[end] == '\r';
        const std::string_view text = bytes.substr(start, end - start);
        const std::size_t rest = bytes.size() - end - 1;
        if (carry_.empty()) {
            if (!line(text, rest))
                return false;
        } else {
            carry_.append(text);
            if (!line(carry_, rest))
                return false;
            carry_.clear();
        }
        start = end + 1;
    }
    return true;
}

bool ListingReader::feed(std::string_view piece) {
    if (problem_)
        return false;
    if (!started_) {
        // A byte-order mark can be told once its three bytes are here.
        const std::size_t taken = std::min(piece.size(), kByteOrderMark.size() - opening_.size());
        opening_.append(piece.substr(0, taken));
        piece.remove_prefix(taken);
        if (opening_.size() < kByteOrderMark.size())
            return true;
        started_ = true;
        if (!lines(without_mark(opening_)))
            return false;
    }
    return lines(piece);
}

Problem ListingReader::finish() {
    if (!started_) {
        started_ = true;
        lines(without_mark(opening_));
    }
    // The text after the last line end is a line too, if only an empty one.
    if (!problem_ && line(carry_, 0))
        carry_.clear();
    if (problem_)
        return problem_;
    if (words_ != palette_.size())
        return {"the palette holds " + std::to_string(words_) + " colour words, not 256"};
    if (!titled_)
        return {"no texture title (" + std::string(kTextureTitleOpen) + "width*height" + std::string(kTextureTitleClose) +
                ")"};
    if (got_ != needed_)
        return {"the pixel lines hold " + std::to_string(got_) + " pixels; the title's " + std::to_string(width_) +
                " x " + std::to_string(height_) + " needs " + std::to_string(needed_)};
    return {};
}

Problem read_listing(std::string_view text, IndexedPicture& picture) {
    picture = IndexedPicture{};
    ListingReader reader;
    reader.feed(text);
    Problem problem = reader.finish();
    picture.width = reader.width();
    picture.height = reader.height();
    if (!problem) {
        picture.palette = reader.palette();
        picture.bytes = std::move(reader.pixels());
    }
    return problem;
}

bool written_by_tilvarex(std::string_view head, std::uint64_t size) {
    if (size == 0)
        return true;
    if (size >= kBinaryHeadSize && head.size() >= 4 && binary_image_length(head) == size)
        return true;
    // "\n", then three lines, each with or without its number field ("%5d ").
    if (!head.starts_with('\n'))
        return false;
    head.remove_prefix(1);
    for (const std::string_view comment : {kCommentLine, kPaletteTitle, kCommentLine}) {
        const std::size_t end = head.find('\n');
        if (end == std::string_view::npos)
            return false;
        std::string_view line = head.substr(0, end);
        head.remove_prefix(end + 1);
        if (line.size() > 6 && line[5] == ' ' && line[4] >= '0' && line[4] <= '9' &&
            line.substr(0, 5).find_first_not_of(" 0123456789") == std::string_view::npos)
            line.remove_prefix(6);
        if (line != comment)
            return false;
    }
    return true;
}

FormKind read_form(std::string bytes, IndexedPicture& picture, Problem& problem) {
    problem = {};
    const bool text = is_text(bytes);
    Problem as_listing;
    if (text) {
        as_listing = read_listing(bytes, picture);
        if (!as_listing)
            return FormKind::listing;
    }
    // The length rule; where it fails, what a binary image of its head would need says why.
    const Problem as_binary = read_binary_image(std::move(bytes), picture);
    if (!as_binary)
        return FormKind::binary_image;
    problem.what = text ? "as a listing: " + as_listing.what + "; as a binary image: " + as_binary.what
                        : "as a binary image: " + as_binary.what + "; and it is not text, so no listing";
    return FormKind::neither;
}

} // namespace tilvarex
