// Palettes in fixed binary layouts: RIFF PAL and Adobe ACT.
#include <cstdint>

#include "format/byte_order.h"
#include "palette_file/palette_file.h"

namespace tilvarex {
namespace {

const std::uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

} // namespace

// "RIFF", the size of what follows, "PAL ", then chunks; the "data" chunk holds the version
// 0x0300, the count, and count x (red, green, blue, flags).
std::optional<PaletteRead> read_riff_palette(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "PAL ")
        return std::nullopt;
    std::size_t at = 12;
    while (at + 8 <= bytes.size()) {
        const std::string_view id = bytes.substr(at, 4);
        const std::uint64_t size = read_u32le(bytes_of(bytes) + at + 4);
        at += 8;
        if (size > bytes.size() - at)
            return PaletteRead{{}, "the RIFF chunk \"" + std::string(id) + "\" runs past the end of the file"};
        if (id != "data") {
            at += std::size_t(size) + (size & 1);
            continue;
        }
        if (size < 4)
            return PaletteRead{{}, "the RIFF \"data\" chunk is too short for its version and count"};
        const std::uint8_t* data = bytes_of(bytes) + at;
        if (read_u16le(data) != 0x0300)
            return PaletteRead{{}, "the RIFF palette's version is not 0x0300"};
        const std::size_t count = read_u16le(data + 2);
        if (count > 256)
            return PaletteRead{{}, std::to_string(count) + " colours; a palette holds 256"};
        if (4 + std::uint64_t(count) * 4 > size)
            return PaletteRead{{}, "the RIFF \"data\" chunk holds fewer than its " + std::to_string(count) + " colours"};
        GivenPalette palette;
        std::size_t entries = 0;
        for (std::size_t i = 0; i < count; ++i)
            add_entry(palette, entries, data[4 + 4 * i], data[5 + 4 * i], data[6 + 4 * i]);
        return finish_entries(palette, entries);
    }
    return PaletteRead{{}, "a RIFF palette without a \"data\" chunk"};
}

// 256 x (red, green, blue), and in a 772-byte file a big-endian count at byte 768 (the two bytes
// after it, the transparent entry, are not used).
std::optional<PaletteRead> read_act_palette(std::string_view bytes) {
    if (bytes.size() != 768 && bytes.size() != 772)
        return std::nullopt;
    std::size_t count = 256;
    if (bytes.size() == 772) {
        count = read_u16be(bytes_of(bytes) + 768);
        if (count == 0 || count > 256)
            return PaletteRead{{}, "the ACT palette's count is " + std::to_string(count) + "; 1 to 256 are read"};
    }
    GivenPalette palette;
    std::size_t entries = 0;
    for (std::size_t i = 0; i < count; ++i)
        add_entry(palette, entries, bytes_of(bytes)[3 * i], bytes_of(bytes)[3 * i + 1], bytes_of(bytes)[3 * i + 2]);
    return finish_entries(palette, entries);
}

} // namespace tilvarex
