// Palettes written as text: JASC-PAL, GIMP and lines of hex colours. Lines end in LF, CR LF or
// CR; each reader refuses the first line it does not understand, by its number (1 for the first).
#include <array>
#include <cstdint>

#include "palette_file/palette_file.h"

namespace tilvarex {
namespace {

// The lines of a text, one at a time, without their ends.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text) {}
    // An end is LF, CR, or CR LF taken as one, so "a\r\nb" gives two lines. A final end yields no
    // empty last line, and empty text yields no lines at all.
    bool next(std::string_view& line) {
        if (at_ >= text_.size())
            return false;
        std::size_t end = at_;
        while (end < text_.size() && text_[end] != '\n' && text_[end] != '\r')
            ++end;
        line = text_.substr(at_, end - at_);
        at_ = end;
        if (at_ < text_.size() && text_[at_] == '\r')
            ++at_;
        if (at_ < text_.size() && text_[at_] == '\n')
            ++at_;
        // Counted after each line is handed out, so number() is the number of the line just read,
        // with 1 for the first.
        ++number_;
        return true;
    }
    std::size_t number() const { return number_; }

private:
    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t number_ = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs are trimmed; any other character, CR included, stays.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A decimal number 0-255 at the front of s (after blanks), taken off it.
bool take_channel(std::string_view& s, std::uint8_t& value) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    std::size_t digits = 0;
    unsigned v = 0;
    // Stopping once v passes 255 keeps long digit runs from overflowing. For example, "2560" stops
    // at 256 after three digits and is then refused.
    while (digits < s.size() && s[digits] >= '0' && s[digits] <= '9' && v <= 255)
        v = v * 10 + unsigned(s[digits++] - '0');
    // A number must be followed by a blank or the end, so "12,34" is refused.
    if (digits == 0 || v > 255 || (digits < s.size() && !is_blank(s[digits])))
        return false;
    value = std::uint8_t(v);
    s.remove_prefix(digits);
    return true;
}

// "r g b" with blanks between, and, where `rest` is given, anything after a blank.
bool read_rgb(std::string_view line, std::array<std::uint8_t, 3>& rgb, bool rest) {
    for (std::uint8_t& channel : rgb)
        if (!take_channel(line, channel))
            return false;
    // Without `rest`, only blanks may follow the third number. With it, anything may follow, but
    // only after a blank, because take_channel refuses a digit followed by a non-blank.
    return rest || trimmed(line).empty();
}

PaletteRead bad_line(std::size_t number, std::string_view expected) {
    return {{}, "line " + std::to_string(number) + ": expected " + std::string(expected)};
}

// The bytes after an optional UTF-8 byte-order mark.
std::string_view without_mark(std::string_view text) {
    return text.substr(0, 3) == "\xEF\xBB\xBF" ? text.substr(3) : text;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool read_hex_colour(std::string_view s, std::array<std::uint8_t, 3>& rgb) {
    // A 7-character text without '#' fails every branch and is refused. For 8 characters, the
    // first two hex digits are dropped unchecked.
    if (s.size() == 7 && s[0] == '#')
        s.remove_prefix(1);
    else if (s.size() == 8)
        s.remove_prefix(2);
    else if (s.size() != 6)
        return false;
    for (std::size_t i = 0; i < 3; ++i) {
        const int high = hex_digit(s[2 * i]), low = hex_digit(s[2 * i + 1]);
        if (high < 0 || low < 0)
            return false;
        // For example, "1A" gives 1 * 16 + 10 = 26.
        rgb[i] = std::uint8_t(high * 16 + low);
    }
    return true;
}

std::optional<PaletteRead> read_jasc_palette(std::string_view text) {
    Lines lines(without_mark(text));
    std::string_view line;
    if (!lines.next(line) || trimmed(line) != "JASC-PAL")
        return std::nullopt;
    if (!lines.next(line) || trimmed(line) != "0100")
        return bad_line(lines.number(), "the version 0100");
    std::size_t declared = 0;
    if (!lines.next(line))
        return bad_line(lines.number(), "the number of colours");
    const std::string_view count = trimmed(line);
    for (const char c : count) {
        // Any non-digit resets the count to 0, so it is refused below. An empty count line also
        // leaves 0. The 100000 cap stops the multiply before it can overflow.
        if (c < '0' || c > '9' || declared > 100000) {
            declared = 0;
            break;
        }
        declared = declared * 10 + std::size_t(c - '0');
    }
    if (declared == 0)
        return bad_line(lines.number(), "the number of colours, 1 to 256");
    // This is refused with the size message rather than a line number, since the line itself is
    // well formed.
    if (declared > 256)
        return PaletteRead{{}, std::to_string(declared) + " colours; a palette holds 256"};
    GivenPalette palette;
    std::size_t entries = 0;
    std::array<std::uint8_t, 3> rgb{};
    while (entries < declared) {
        if (!lines.next(line))
            return bad_line(lines.number() + 1, std::to_string(declared) + " colours, found " + std::to_string(entries));
        if (!read_rgb(line, rgb, false))
            return bad_line(lines.number(), "\"r g b\", each 0 to 255");
        // declared is at most 256 here, so every entry is stored.
        add_entry(palette, entries, rgb[0], rgb[1], rgb[2]);
    }
    // Blank lines may follow the colours, but nothing else may.
    while (lines.next(line))
        if (!trimmed(line).empty())
            return bad_line(lines.number(), "the end of the file after " + std::to_string(declared) + " colours");
    return finish_entries(palette, entries);
}

std::optional<PaletteRead> read_gimp_palette(std::string_view text) {
    Lines lines(without_mark(text));
    std::string_view line;
    if (!lines.next(line) || trimmed(line) != "GIMP Palette")
        return std::nullopt;
    GivenPalette palette;
    std::size_t entries = 0;
    bool colours = false;  // "Name:" and "Columns:" come before the colours
    std::array<std::uint8_t, 3> rgb{};
    while (lines.next(line)) {
        const std::string_view item = trimmed(line);
        if (item.empty() || item.front() == '#')
            continue;
        // Once a colour has been read, a later "Name:" or "Columns:" line is no longer skipped and
        // fails as a colour.
        if (!colours && (item.substr(0, 5) == "Name:" || item.substr(0, 8) == "Columns:"))
            continue;
        if (!read_rgb(item, rgb, true))
            return bad_line(lines.number(), "\"r g b\" (each 0 to 255) and a name, or a \"#\" comment");
        colours = true;
        add_entry(palette, entries, rgb[0], rgb[1], rgb[2]);
    }
    // finish_entries refuses an empty palette and one of more than 256 entries.
    return finish_entries(palette, entries);
}

std::optional<PaletteRead> read_hex_palette(std::string_view text) {
    Lines lines(without_mark(text));
    std::string_view line;
    GivenPalette palette;
    std::size_t entries = 0;
    std::array<std::uint8_t, 3> rgb{};
    while (lines.next(line)) {
        const std::string_view item = trimmed(line);
        if (item.empty() || item.front() == ';')
            continue;
        if (!read_hex_colour(item, rgb)) {
            // A file whose first colour is no hex colour is not one of these.
            if (entries == 0)
                return std::nullopt;
            // Once a colour has been read, the file is taken as hex lines, so a bad line is
            // reported by its number.
            return bad_line(lines.number(), "\"RRGGBB\", \"#RRGGBB\" or \"AARRGGBB\", or a \";\" comment");
        }
        add_entry(palette, entries, rgb[0], rgb[1], rgb[2]);
    }
    // A text of only blanks and ';' comments is not a hex palette, so read_palette gives its own
    // message instead.
    if (entries == 0)
        return std::nullopt;
    return finish_entries(palette, entries);
}

} // namespace tilvarex
