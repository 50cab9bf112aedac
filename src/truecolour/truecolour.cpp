#include "truecolour/truecolour.h"

#include <algorithm>
#include <new>

namespace tilvarex {

std::uint8_t PaletteBuilder::add(std::uint32_t colour) {
    const std::uint32_t key = colour + 1;
    std::size_t slot = slot_of(key);
    for (;; slot = (slot + 1) % kSlots) {
        if (keys_[slot] == key)
            return indices_[slot];
        if (keys_[slot] == 0)
            break;
    }
    if (colours_ < 256) {
        const auto index = static_cast<std::uint8_t>(colours_);
        keys_[slot] = key;
        indices_[slot] = index;
        palette_[index] = {std::uint8_t(colour >> 16), std::uint8_t(colour >> 8), std::uint8_t(colour)};  // blue, green, red
        ++colours_;
        return index;
    }
    // Past 256 colours every colour is told apart by one bit of its own; the first 256 are in the
    // table and get their bits now.
    if (seen_.empty()) {
        seen_.assign(kCountingBytes / sizeof(std::uint64_t), 0);
        for (const std::uint32_t k : keys_)
            if (k != 0)
                seen_[(k - 1) >> 6] |= std::uint64_t(1) << ((k - 1) & 63);
    }
    std::uint64_t& word = seen_[colour >> 6];
    const std::uint64_t bit = std::uint64_t(1) << (colour & 63);
    if (!(word & bit)) {
        word |= bit;
        ++colours_;
    }
    return 0;
}

bool PaletteBuilder::map(const std::uint8_t* rgb, std::size_t n, std::uint8_t* out) {
    // The last colour and its index are kept in locals; a colour found in its first slot (most
    // are, the table being at most a quarter full) costs no call.
    std::uint32_t lastKey = lastKey_;
    std::uint8_t lastIndex = lastIndex_;
    try {
        for (std::size_t i = 0; i < n; ++i, rgb += 3) {
            // Colours as blue << 16 | green << 8 | red, plus one; a run of one colour costs one compare.
            const std::uint32_t key = (std::uint32_t(rgb[2]) << 16 | std::uint32_t(rgb[1]) << 8 | rgb[0]) + 1;
            if (key != lastKey) {
                const std::size_t slot = slot_of(key);
                if (keys_[slot] == key) {
                    lastIndex = indices_[slot];
                    lastKey = key;
                } else {
                    lastIndex = add(key - 1);
                    lastKey = colours_ <= 256 ? key : 0;  // past 256 colours every pixel is counted
                }
            }
            out[i] = lastIndex;
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    lastKey_ = lastKey;
    lastIndex_ = lastIndex;
    return true;
}

void number_in_order_of_appearance(std::uint8_t* pixels, std::size_t width, std::size_t height, Palette& palette) {
    std::array<int, 256> renumbered;
    renumbered.fill(-1);
    int next = 0;
    const std::size_t count = width * height;
    for (std::size_t i = 0; i < count && next < 256; ++i)
        if (renumbered[pixels[i]] < 0)
            renumbered[pixels[i]] = next++;
    for (int& n : renumbered)
        if (n < 0)
            n = next++;
    std::array<std::uint8_t, 256> table;
    Palette reordered;
    for (std::size_t old = 0; old < 256; ++old) {
        table[old] = std::uint8_t(renumbered[old]);
        reordered[std::size_t(renumbered[old])] = palette[old];
    }
    palette = reordered;
    for (std::size_t i = 0; i < count; ++i)
        pixels[i] = table[pixels[i]];
}

} // namespace tilvarex
