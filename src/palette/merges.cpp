/*
 * Answers colour-word questions about a finished 256-entry palette and the indices its pixels use:
 * which entries share a word with a different colour, which used colours merge, how entries map
 * onto a given palette, how transparent entries move to index 0, and which missing colours the
 * picture shows. The functions share no state. merged_colours builds on colour_merges.
 * move_transparent_to_zero takes per-entry counts of the kind entry_counts returns, and
 * missing_colours takes missing flags like map_to_given's together with first uses.
 */
#include "palette/palette.h"

#include <algorithm>

namespace tilvarex {
namespace {

// Compares all three channels at 8 bits, so two entries of one word can still differ here.
bool same_colour(const PaletteEntry& a, const PaletteEntry& b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

} // namespace

std::array<bool, 256> merge_candidates(const Palette& palette) {
    // The entries sorted by colour word: entries of one word stand together, and an entry is a
    // candidate when its word's group holds another colour (then every entry of the group is).
    std::array<std::uint32_t, 256> keyed;
    // The word sits above the low byte and the index in it, so sorting groups entries by word and
    // then by index: the word 0x0421 at index 7 keys as 0x042107.
    for (std::size_t i = 0; i < palette.size(); ++i)
        keyed[i] = std::uint32_t(colour_word(palette[i])) << 8 | std::uint32_t(i);
    std::sort(keyed.begin(), keyed.end());
    std::array<bool, 256> candidates{};
    for (std::size_t start = 0, end = 0; start < keyed.size(); start = end) {
        bool mixed = false;
        // Each later entry of a group is compared with the group's first. A group of one entry, or
        // of entries all the same colour, is never mixed and marks nothing.
        for (end = start + 1; end < keyed.size() && keyed[end] >> 8 == keyed[start] >> 8; ++end)
            mixed = mixed || !same_colour(palette[keyed[end] & 0xFF], palette[keyed[start] & 0xFF]);
        for (std::size_t k = start; mixed && k < end; ++k)
            candidates[keyed[k] & 0xFF] = true;
    }
    return candidates;
}

std::vector<ColourMerge> colour_merges(const Palette& palette, const FirstUses& firstUse) {
    // The used entries in the order the picture first shows them.
    std::vector<std::uint8_t> order;
    for (std::size_t i = 0; i < palette.size(); ++i)
        if (firstUse[i] != kNotUsed)
            order.push_back(std::uint8_t(i));
    std::sort(order.begin(), order.end(), [&](std::uint8_t a, std::uint8_t b) { return firstUse[a] < firstUse[b]; });

    std::vector<ColourMerge> merges;
    std::vector<std::uint8_t> seen;  // the distinct colours so far, first of each word first
    // With one word's distinct colours A, B and C first used in that order, the pairs are (A, B)
    // and (A, C), because each later colour pairs with the earliest seen entry of its word.
    for (const std::uint8_t i : order) {
        const ColourWord word = colour_word(palette[i]);
        const std::uint8_t* first = nullptr;
        bool again = false;
        for (const std::uint8_t& s : seen) {
            if (colour_word(palette[s]) != word)
                continue;
            first = first ? first : &s;
            again = again || same_colour(palette[s], palette[i]);
        }
        // This entry repeats a colour already seen, so it is neither paired nor added to seen.
        if (again)
            continue;
        if (first != nullptr)
            merges.push_back({*first, i});
        seen.push_back(i);
    }
    return merges;
}

std::vector<MergedColours> merged_colours(const Palette& palette, const FirstUses& firstUse) {
    std::vector<MergedColours> merged;
    for (const ColourMerge& m : colour_merges(palette, firstUse)) {
        const PaletteEntry &a = palette[m.first], &b = palette[m.later];
        merged.push_back({{a.red, a.green, a.blue, firstUse[m.first]}, {b.red, b.green, b.blue, firstUse[m.later]}});
    }
    return merged;
}

GivenMapping map_to_given(const Palette& own, const GivenPalette& given, const std::array<bool, 256>* transparent) {
    const std::size_t first = transparent != nullptr ? 1 : 0;
    std::array<int, 32768> lowest;
    lowest.fill(-1);
    // Going from the last entry down lets the lowest entry of each word win. Entry 0 is left out
    // under transparency, and words of 32768 or more are skipped.
    for (std::size_t i = std::min<std::size_t>(given.count, 256); i-- > first;)
        if (given.words[i] < lowest.size())
            lowest[given.words[i]] = int(i);
    GivenMapping mapping;
    // The order matters: transparency comes first, then keeping the same index, then the lowest
    // entry of the word. A missing entry's table value stays 0.
    for (std::size_t i = 0; i < own.size(); ++i) {
        const ColourWord word = colour_word(own[i]);
        if (transparent != nullptr && (*transparent)[i]) {
            mapping.table[i] = 0;
        } else if (i >= first && i < given.count && given.words[i] == word) {
            mapping.table[i] = std::uint8_t(i);
        } else if (lowest[word] >= 0) {
            mapping.table[i] = std::uint8_t(lowest[word]);
        } else {
            mapping.missing[i] = true;
        }
    }
    return mapping;
}

TransparentMove move_transparent_to_zero(Palette& palette, const std::array<bool, 256>& transparent,
                                         const std::array<std::uint64_t, 256>& counts) {
    TransparentMove move;
    // Transparent entries 3 and 9 both in use give t = 3: entries 0 and 3 swap, and the table
    // sends 0 to 3 and both 3 and 9 to 0.
    int t = -1;
    for (std::size_t i = 0; i < 256 && t < 0; ++i)
        if (transparent[i] && counts[i] > 0)
            t = int(i);
    for (std::size_t i = 0; i < 256 && t < 0; ++i)
        if (counts[i] == 0)
            t = int(i);
    // When no entry can be chosen, the palette is returned untouched.
    if (t < 0) {
        move.fits = false;
        return move;
    }
    for (std::size_t i = 0; i < 256; ++i)
        move.table[i] = std::uint8_t(i);
    move.table[std::size_t(t)] = 0;
    move.table[0] = std::uint8_t(t);
    std::swap(palette[0], palette[std::size_t(t)]);
    // Applied after the swap, so every used transparent entry ends at 0. When t came from the
    // unused search, no entry is both transparent and used.
    for (std::size_t i = 0; i < 256; ++i)
        if (transparent[i] && counts[i] > 0)
            move.table[i] = 0;
    return move;
}

std::array<std::uint64_t, 256> entry_counts(Picture& picture) {
    std::array<std::uint64_t, 256> counts{};
    RowReader rows(picture);
    const std::size_t width = pixels_per_row(picture.geometry);
    // Only the first width pixels of each row are counted, so stride filler is never read.
    for (RowRun run; rows.next(run);)
        for (std::size_t r = 0; r < run.count; ++r)
            for (const std::uint8_t* p = run.row(r); p != run.row(r) + width; ++p)
                ++counts[*p];
    return counts;
}

MissingColours missing_colours(const Palette& own, const std::array<bool, 256>& missing, const FirstUses& firstUse) {
    std::vector<ColourAt> used;
    for (std::size_t i = 0; i < own.size(); ++i)
        if (missing[i] && firstUse[i] != kNotUsed)
            used.push_back({own[i].red, own[i].green, own[i].blue, firstUse[i]});
    std::sort(used.begin(), used.end(), first_pixel_before);
    MissingColours found;
    // Entries are sorted by first pixel, so a colour is counted at its earliest use, and only the
    // first kShown colours are kept.
    for (std::size_t i = 0; i < used.size(); ++i) {
        const bool again = std::any_of(used.begin(), used.begin() + std::ptrdiff_t(i), [&](const ColourAt& c) {
            return c.red == used[i].red && c.green == used[i].green && c.blue == used[i].blue;
        });
        if (again)
            continue;
        ++found.count;
        if (found.first.size() < MissingColours::kShown)
            found.first.push_back(used[i]);
    }
    return found;
}

} // namespace tilvarex
