#include "palette/palette.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace tilvarex {

PaletteBuilder::PaletteBuilder(Palette& palette, Order order) : palette_(palette), order_(order) {
    // Colour 0's key hashes to slot 0, colour 1's elsewhere: neither can be found where it stands.
    static_assert(slot_of(key_of(0)) == 0 && slot_of(key_of(1)) != 0);
    slotKeys_[0] = key_of(1);
}

std::uint8_t PaletteBuilder::add(std::uint32_t key) {
    const std::uint32_t colour = key >> 8;
    std::size_t slot = slot_of(key);
    for (; used_[slot]; slot = (slot + 1) % kSlots)
        if (slotKeys_[slot] == key)
            return slotIndices_[slot];
    if (colours_ < 256) {
        const auto index = static_cast<std::uint8_t>(colours_);
        slotKeys_[slot] = key;
        slotIndices_[slot] = index;
        used_[slot] = true;
        // A colour is its first byte, then the second, then the third, from the low bits up.
        const auto low = std::uint8_t(colour), middle = std::uint8_t(colour >> 8), high = std::uint8_t(colour >> 16);
        palette_[index] = order_ == Order::rgb ? PaletteEntry{high, middle, low} : PaletteEntry{low, middle, high};
        ++colours_;
        return index;
    }
    // Past 256 colours every colour is told apart by one bit of its own; the first 256 are in the
    // table and get their bits now.
    if (seen_.empty()) {
        seen_.assign(kCountingBytes / sizeof(std::uint64_t), 0);
        for (std::size_t s = 0; s < kSlots; ++s)
            if (used_[s])
                seen_[slotKeys_[s] >> 14] |= std::uint64_t(1) << (slotKeys_[s] >> 8 & 63);
    }
    std::uint64_t& word = seen_[colour >> 6];
    const std::uint64_t bit = std::uint64_t(1) << (colour & 63);
    if (!(word & bit)) {
        word |= bit;
        ++colours_;
    }
    return 0;
}

template <std::size_t Step>
bool PaletteBuilder::map_pixels(const std::uint8_t* pixels, std::size_t n, std::uint8_t* out) {
    try {
        // A pixel's first three bytes, from the low bits up: one load of four bytes, shifted up a
        // byte to cut the fourth off, is its key. Most pixels find their key in its own slot and
        // cost nothing more.
        // Pictures of long runs of one colour (sprite sheets, pixel art) find their pixel's key
        // in the last one's before any table: one compare.
        std::uint32_t lastKey = 0xFF;  // no colour's key: a key's low byte is 0
        std::uint8_t lastIndex = 0;
        auto index_of = [this, &lastKey, &lastIndex](const std::uint8_t* pixel) {
            std::uint32_t bytes;
            std::memcpy(&bytes, pixel, sizeof bytes);
            if constexpr (std::endian::native == std::endian::big)
                bytes = (bytes >> 24 & 0xFF) | (bytes >> 8 & 0xFF00) | (bytes << 8 & 0xFF0000);
            const std::uint32_t key = bytes << 8;
            if (key == lastKey)
                return lastIndex;
            const std::size_t slot = slot_of(key);
            lastIndex = slotKeys_[slot] == key ? slotIndices_[slot] : add(key);
            lastKey = key;
            return lastIndex;
        };
        std::size_t i = 0;
        for (; i + 4 <= n; i += 4) {
            out[i] = index_of(pixels + Step * i);
            out[i + 1] = index_of(pixels + Step * (i + 1));
            out[i + 2] = index_of(pixels + Step * (i + 2));
            out[i + 3] = index_of(pixels + Step * (i + 3));
        }
        for (; i < n; ++i)
            out[i] = index_of(pixels + Step * i);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool PaletteBuilder::map(const std::uint8_t* pixels, std::size_t n, std::uint8_t* out) {
    return map_pixels<3>(pixels, n, out);
}

bool PaletteBuilder::map4(const std::uint8_t* pixels, std::size_t n, std::uint8_t* out) {
    return map_pixels<4>(pixels, n, out);
}

void number_in_order_of_appearance(std::uint8_t* pixels, std::size_t width, std::size_t height, Palette& palette,
                                  std::size_t used) {
    std::array<int, 256> renumbered;
    renumbered.fill(-1);
    int next = 0;
    const std::size_t count = width * height;
    // The first pixel of each used colour, in order; the search ends once every one is found.
    for (std::size_t i = 0; i < count && std::size_t(next) < used; ++i)
        if (renumbered[pixels[i]] < 0)
            renumbered[pixels[i]] = next++;
    for (int& n : renumbered)
        if (n < 0)
            n = next++;
    bool same = true;
    std::array<std::uint8_t, 256> table;
    Palette reordered;
    for (std::size_t old = 0; old < 256; ++old) {
        table[old] = std::uint8_t(renumbered[old]);
        reordered[std::size_t(renumbered[old])] = palette[old];
        same = same && renumbered[old] == int(old);
    }
    if (same)
        return;
    palette = reordered;
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = table[pixels[i]];
}

} // namespace tilvarex
