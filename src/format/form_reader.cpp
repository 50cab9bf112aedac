#include "format/form_reader.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "format/byte_order.h"

namespace tilvarex {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view without_mark(std::string_view bytes) {
    return bytes.starts_with(kByteOrderMark) ? bytes.substr(kByteOrderMark.size()) : bytes;
}

unsigned hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return unsigned(c - '0');
    if (c >= 'A' && c <= 'F')
        return unsigned(c - 'A' + 10);
    if (c >= 'a' && c <= 'f')
        return unsigned(c - 'a' + 10);
    return 16;
}

// One line of a listing, its number taken off.
struct Line {
    enum class Kind { empty, comment, data, malformed } kind = Kind::malformed;
    std::string_view rest;  // the comment after "'" or "REM", or the items after "DATA"
};

constexpr std::string_view kBlanks = " \t";

std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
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

bool is_text(std::string_view bytes) {
    bytes = without_mark(bytes);
    return std::all_of(bytes.begin(), bytes.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b >= 0x20 && b < 0x7F) || b == '\n' || b == '\r' || b == '\t';
    });
}

Problem read_binary_image(std::string bytes, IndexedPicture& picture) {
    picture = IndexedPicture{};
    if (bytes.size() < kBinaryHeadSize)
        return {"a binary image is at least " + std::to_string(kBinaryHeadSize) +
                " bytes long (width, height, 256 colour words); this is " + std::to_string(bytes.size())};
    const auto* head = reinterpret_cast<const std::uint8_t*>(bytes.data());
    picture.width = std::int16_t(read_u16be(head + kBinaryWidthOffset));
    picture.height = std::int16_t(read_u16be(head + kBinaryHeightOffset));
    for (std::size_t i = 0; i < picture.palette.size(); ++i)
        picture.palette[i] = read_u16be(head + kBinaryPaletteOffset + 2 * i);
    const std::size_t expected = kBinaryHeadSize + pixel_count(picture.width, picture.height);
    if (bytes.size() != expected)
        return {"a binary image of " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
                " is " + std::to_string(expected) + " bytes long; this is " + std::to_string(bytes.size())};
    picture.bytes = std::move(bytes);
    picture.first = kBinaryHeadSize;
    return {};
}

Problem read_listing(std::string_view text, IndexedPicture& picture) {
    picture = IndexedPicture{};
    text = without_mark(text);
    enum class Section { start, palette, texture } section = Section::start;
    std::vector<std::uint16_t> words;
    bool titled = false;
    std::size_t number = 0;
    std::size_t needed = 0;  // the pixels the texture title asks for
    for (std::size_t start = 0; start <= text.size();) {
        // A line ends at LF, CR LF or CR.
        std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        const std::size_t next = end + (end < text.size() && text[end] == '\r' && end + 1 < text.size() &&
                                                text[end + 1] == '\n'
                                            ? 2
                                            : 1);
        ++number;
        const Line line = classify(text.substr(start, end - start));
        const std::size_t rest = text.size() - std::min(text.size(), next);
        start = next;
        const std::string where = "line " + std::to_string(number) + ": ";
        switch (line.kind) {
        case Line::Kind::malformed:
            return {where + "expected an empty line, a comment (' or REM) or a DATA line, with or without a line number"};
        case Line::Kind::empty:
            continue;
        case Line::Kind::comment:
            if (trimmed(line.rest) == trimmed(after_quote(kPaletteTitle))) {
                section = Section::palette;
            } else if (texture_title(trimmed(line.rest), picture.width, picture.height)) {
                if (titled)
                    return {where + "a second texture title"};
                titled = true;
                section = Section::texture;
                needed = pixel_count(picture.width, picture.height);
                // Two digits a pixel: never more memory than the rest of the text can fill.
                picture.bytes.reserve(std::min(needed, rest / 2));
            }
            continue;
        case Line::Kind::data:
            break;
        }
        if (section == Section::start)
            return {where + "DATA before the palette title (" + std::string(kPaletteTitle) + ")"};
        const std::size_t width = section == Section::palette ? 4 : 2;  // hex digits a value
        // One item, as tilvarex writes it, or several between commas.
        for (std::size_t from = 0; from <= line.rest.size();) {
            const std::size_t comma = std::min(line.rest.find(',', from), line.rest.size());
            const std::string_view item = trimmed(line.rest.substr(from, comma - from));
            from = comma + 1;
            if (item.size() % width != 0)
                return {where + "expected " + (width == 4 ? "four hex digits a colour word" : "two hex digits a pixel")};
            for (std::size_t i = 0; i < item.size(); i += width) {
                unsigned value = 0;
                for (std::size_t d = 0; d < width; ++d) {
                    const unsigned digit = hex_digit(item[i + d]);
                    if (digit > 15)
                        return {where + "expected hexadecimal digits after DATA"};
                    value = value << 4 | digit;
                }
                if (section == Section::palette)
                    words.push_back(std::uint16_t(value));
                else if (picture.bytes.size() < needed)
                    picture.bytes.push_back(char(value));
                else
                    return {where + "more pixels than the " + std::to_string(picture.width) + " x " +
                            std::to_string(picture.height) + " of the texture title"};
            }
        }
    }
    if (words.size() != 256)
        return {"the palette holds " + std::to_string(words.size()) + " colour words, not 256"};
    if (!titled)
        return {"no texture title (" + std::string(kTextureTitleOpen) + "width*height" + std::string(kTextureTitleClose) +
                ")"};
    if (picture.bytes.size() != needed)
        return {"the pixel lines hold " + std::to_string(picture.bytes.size()) + " pixels; the title's " +
                std::to_string(picture.width) + " x " + std::to_string(picture.height) + " needs " +
                std::to_string(needed)};
    std::copy(words.begin(), words.end(), picture.palette.begin());
    return {};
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
